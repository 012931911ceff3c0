#pragma once
// A control array of TCP sockets addressed by element number, driven by the event loop.
// Element 0 exists from the start; others are loaded and unloaded at run time. Failures
// raise RunError with Winsock-style numbers so that the relay's error texts apply.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <map>
#include <memory>

#include "platform/run_error.h"

class QTcpServer;
class QTcpSocket;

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
    void setLocalPort(int index, quint16 port);
    void setRemote(int index, const QString& host, quint16 port);
    void connectToRemote(int index);
    void sendData(int index, const QByteArray& data);
    QByteArray getData(int index);

    QString localIP(int index) const;
    quint16 localPort(int index) const;
    QString remoteHostIP(int index) const;
    quint16 remotePort(int index) const;

signals:
    void connectionRequest(int index, qintptr request);
    void dataArrival(int index, qint64 bytes);
    void closed(int index);
    void error(int index, int number, const QString& description, int scode);

private:
    struct Element;
    Element& element(int index);
    const Element& element(int index) const;
    void onIncoming(int index, qintptr descriptor);
    void watch(int index, QTcpSocket* socket);
    void release(Element& e);
    void retire(QTcpSocket* s);
    void reap();

    struct Dispatch;  // marks that a socket's signal is being delivered

    std::map<int, std::unique_ptr<Element>> elements_;
    QSet<qintptr> accepted_;
    // Sockets let go of while one of their signals may still be on the stack (a question
    // opened from a data event runs a nested event loop): deleted once no delivery runs.
    QList<QTcpSocket*> retired_;
    int dispatchDepth_ = 0;
};

// The Winsock number for a failure of a Qt socket.
int winsockNumber(int qtSocketError);
