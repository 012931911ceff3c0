#pragma once
// frmDisplay: the notice in the corner of the screen above the task bar. It fades in
// when a client connects, shows each step of the message, and fades out after the end.
#include <QTimer>
#include <QWidget>

class QLabel;

// The window's transparency in per cent (100 invisible, 0 opaque): 0 done, 1 out of range.
qint16 definirTransparencia(QWidget* window, int nivel);

class Notice : public QWidget {
    Q_OBJECT
public:
    explicit Notice(QWidget* parent = nullptr);
    void inicio();
    void fim();
    void setCaption(const QString& strCap);

    QLabel* Label1;
    QLabel* Image1;
    QTimer Timer1;
    int nivel = 100;
    bool aAparecer = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tick();
};
