#pragma once
// The running relay listens on a per-user local socket; a second start asks it to
// bring its window forward instead of ending silently.
#include <QLocalServer>
#include <QObject>

class CanalInstancia : public QObject {
    Q_OBJECT
public:
    explicit CanalInstancia(QObject* parent = nullptr);
    bool escutar();

signals:
    void mostrarPedido();

private:
    QLocalServer server_;
};

// Tells the running relay to show itself; false when none answered.
bool pedirParaMostrar();
