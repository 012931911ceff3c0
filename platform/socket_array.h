#pragma once
// A control array of TCP sockets addressed by element number, driven by the event loop.
// Element 0 exists from the start; others are loaded and unloaded at run time. Failures
// raise RunError with Winsock-style numbers so that the relay's error texts apply.
// Outgoing connections can be encrypted from the first byte or switched to TLS later;
// the peer's certificate is always checked against the trust given.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <map>
#include <memory>

#include <QSslCertificate>

#include "platform/run_error.h"
#include "platform/tls_check.h"

class QTcpServer;
class QTcpSocket;
class QSslSocket;

class SocketArray : public QObject {
    Q_OBJECT
public:
    enum State {
        Closed = 0, Open = 1, Listening = 2, ConnectionPending = 3, ResolvingHost = 4,
        HostResolved = 5, Connecting = 6, Connected = 7, Closing = 8, Error = 9
    };

    explicit SocketArray(QObject* parent = nullptr);
    ~SocketArray() override;

    int count() const { return static_cast<int>(elements_.size()); }
    bool isLoaded(int index) const { return elements_.count(index) != 0; }
    void load(int index);
    void unload(int index);

    int state(int index) const;
    void close(int index);
    void bind(int index, quint16 port, const QString& address);
    void listen(int index);
    void accept(int index, qintptr request);
    // Keeps a connection request open after its event, to accept or refuse it later.
    void hold(qintptr request);
    void discard(qintptr request);
    void setLocalPort(int index, quint16 port);
    void setRemote(int index, const QString& host, quint16 port);
    // tls: the handshake comes first and data flows only once the server is verified.
    void connectToRemote(int index, bool tls = false);
    // The roots an upstream server's chain must reach, for the connections made from now on.
    void setTrust(const QList<QSslCertificate>& roots) { trust_ = roots; }
    // Switches a connected element to TLS (after the server agreed to STARTTLS).
    void startTls(int index);
    // The protocol and the verified server, for the trace; empty when not encrypted.
    QString tlsSummary(int index) const;
    bool handshaking(int index) const;
    void sendData(int index, const QByteArray& data);
    // Hands what was given to sendData to the system now, ahead of a close that would drop it.
    void flush(int index);
    // At most max bytes of what arrived; the rest waits in the socket, and the socket reads
    // no more from the peer than a bounded buffer holds.
    QByteArray getData(int index, qint64 max = -1);
    // The peer has closed its side, even if the close event has not been delivered yet.
    bool peerClosed(int index) const;
    // Bytes written that the peer has not acknowledged yet, ours and the system's.
    qint64 bytesPending(int index) const;

    QString localIP(int index) const;
    quint16 localPort(int index) const;
    QString remoteHostIP(int index) const;
    quint16 remotePort(int index) const;

signals:
    void connectionRequest(int index, qintptr request);
    void dataArrival(int index, qint64 bytes);
    void closed(int index);
    void error(int index, int number, const QString& description, int scode);
    void encrypted(int index);
    // The handshake failed or the certificate was refused; nothing was sent over it.
    void tlsFailed(int index, const ResultadoTls& result);

private:
    struct Element;
    Element& element(int index);
    const Element& element(int index) const;
    void onIncoming(int index, qintptr descriptor);
    void watch(int index, QTcpSocket* socket);
    void watchTls(int index, QSslSocket* socket);
    bool handshakeFailed(int index, const QString& why);
    void release(Element& e);
    void pump(Element& e);
    void retire(QTcpSocket* s);
    void reap();

    struct Dispatch;  // marks that a socket's signal is being delivered

    std::map<int, std::unique_ptr<Element>> elements_;
    qintptr delivering_ = -1;  // the request whose event is running
    bool taken_ = false;       // it was accepted or held during the event
    QList<QSslCertificate> trust_;
    // Sockets let go of while one of their signals may still be on the stack (a question
    // opened from a data event runs a nested event loop): deleted once no delivery runs.
    QList<QTcpSocket*> retired_;
    int dispatchDepth_ = 0;
};

// The Winsock number for a failure of a Qt socket.
int winsockNumber(int qtSocketError);
