/*
 * Lets a second start reach the running program: the running instance listens on a per-user local
 * socket, and pedirParaMostrar connects, writes a request and waits for it to be sent.
 */
#include "platform/instance_channel.h"

#include <QDir>
#include <QLocalSocket>

#include "platform/paths.h"

namespace {
QString caminho() { return Paths::userConfigFolder() + QStringLiteral("/zarpp.socket"); }
}  // namespace

CanalInstancia::CanalInstancia(QObject* parent) : QObject(parent) {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_.nextPendingConnection()) {
            // Any read that contains "mostrar" emits mostrarPedido; the connection is closed after
            // that first read whatever it held, and is deleted once disconnected.
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                if (s->readAll().contains("mostrar")) emit mostrarPedido();
                s->disconnectFromServer();
            });
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

// Only the instance that holds the lock calls this, so a socket left behind is stale.
bool CanalInstancia::escutar() {
    QDir().mkpath(Paths::userConfigFolder());
    // Removing the old socket first lets listen succeed over a socket file left by a process that
    // ended without cleaning up.
    QLocalServer::removeServer(caminho());
    // Only the current user may connect.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    return server_.listen(caminho());
}

bool pedirParaMostrar() {
    QLocalSocket s;
    s.connectToServer(caminho());
    // Two seconds each for connecting and for writing; no running instance, or one that does not
    // accept in time, gives false.
    if (!s.waitForConnected(2000)) return false;
    s.write("mostrar\n");
    return s.waitForBytesWritten(2000);
}
