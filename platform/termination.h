#pragma once
// Turns SIGTERM and SIGINT into a Qt signal delivered on the event loop, so the
// program ends the orderly way instead of dying mid-write.
#include <QObject>

class QSocketNotifier;

class Termination : public QObject {
    Q_OBJECT
public:
    explicit Termination(QObject* parent = nullptr);
    ~Termination() override;

signals:
    void requested(int signalNumber);

private:
    QSocketNotifier* notifier_ = nullptr;
};
