#include "platform/socket_array.h"

#include <QHostAddress>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <arpa/inet.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/privileged_port.h"

namespace {
constexpr int kNotLoaded = 340;    // control array element does not exist
constexpr int kAlreadyLoaded = 360;
constexpr int kWrongState = 40006;
constexpr int kLingerMs = 10000;   // how long a released socket may take to flush
// Outgoing bytes are handed to the socket a slice at a time as it drains, so a big
// message is neither copied whole into its buffer nor, with TLS, encrypted whole ahead.
constexpr qsizetype kSlice = 256 * 1024;
// What a fast client sends is taken this much at a time, never heaped up ahead of the relay.
constexpr qsizetype kReadSlice = 256 * 1024;
// Out of descriptors, the listener stops accepting; it tries again this often.
constexpr int kAcceptRetryMs = 200;

// A listening server that hands each new connection's descriptor to a callback
// instead of wrapping it itself, so the array can accept it on any element.
class Listener : public QTcpServer {
public:
    std::function<void(qintptr)> onIncoming;

protected:
    void incomingConnection(qintptr descriptor) override { onIncoming(descriptor); }
};

// A server that writes with Nagle's rule holds each small record until the one before it
// is acknowledged (its TLS 1.3 session tickets come as two): our acknowledgement must not
// be delayed. Linux delays it again after each exchange, so it is asked for after each write.
void ackAtOnce(QTcpSocket* s) {
    const int fd = static_cast<int>(s->socketDescriptor());
    const int one = 1;
    if (fd >= 0) ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
}

// The address of the peer behind a connection that is not accepted yet.
std::pair<QHostAddress, quint16> peerOf(qintptr descriptor) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(static_cast<int>(descriptor), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return {};
    QHostAddress host(reinterpret_cast<sockaddr*>(&addr));
    quint16 port = 0;
    if (addr.ss_family == AF_INET) port = ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    if (addr.ss_family == AF_INET6) port = ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    return {host, port};
}
}  // namespace

struct SocketArray::Dispatch {
    explicit Dispatch(SocketArray& a) : array(a) { ++array.dispatchDepth_; }
    ~Dispatch() {
        if (--array.dispatchDepth_ == 0 && !array.retired_.isEmpty())
            QTimer::singleShot(0, &array, &SocketArray::reap);
    }
    SocketArray& array;
};

struct SocketArray::Element {
    std::unique_ptr<Listener> server;
    QPointer<QTcpSocket> socket;
    bool listening = false;
    int state = Closed;
    quint16 localPort = 0;
    QString remoteHost;
    quint16 remotePort = 0;
    std::pair<QHostAddress, quint16> requester;  // of the request being delivered
    bool handshaking = false;
    bool outgoing = false;       // a connection we made: let go of, it is cut, never flushed
    QByteArray saida;            // bytes given to sendData and not yet handed to the socket
    qsizetype entregue = 0;      // how much of saida the socket has
    QList<QSslError> sslErrors;  // of the handshake under way
};

int winsockNumber(int qtSocketError) {
    switch (static_cast<QAbstractSocket::SocketError>(qtSocketError)) {
    case QAbstractSocket::ConnectionRefusedError: return 10061;
    case QAbstractSocket::RemoteHostClosedError: return 10054;
    case QAbstractSocket::HostNotFoundError: return 11001;
    case QAbstractSocket::SocketAccessError: return 10013;
    case QAbstractSocket::SocketResourceError: return 10055;
    case QAbstractSocket::SocketTimeoutError: return 10060;
    case QAbstractSocket::NetworkError: return 10051;
    case QAbstractSocket::AddressInUseError: return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError: return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError: return 10045;
    default: return 10050;
    }
}

SocketArray::SocketArray(QObject* parent) : QObject(parent) { load(0); }

SocketArray::~SocketArray() {
    for (auto& [index, e] : elements_) release(*e);
}

SocketArray::Element& SocketArray::element(int index) {
    auto it = elements_.find(index);
    if (it == elements_.end())
        throw RunError{kNotLoaded, QStringLiteral("Control array element '%1' doesn't exist").arg(index)};
    return *it->second;
}

const SocketArray::Element& SocketArray::element(int index) const {
    return const_cast<SocketArray*>(this)->element(index);
}

void SocketArray::load(int index) {
    if (isLoaded(index)) throw RunError{kAlreadyLoaded, QStringLiteral("Object already loaded")};
    elements_[index] = std::make_unique<Element>();
}

void SocketArray::unload(int index) {
    release(element(index));
    elements_.erase(index);
}

// Lets go of an element's socket; data still queued for the peer is delivered first.
void SocketArray::release(Element& e) {
    if (e.server) {
        e.server->close();
        e.server.reset();
    }
    e.listening = false;
    e.state = Closed;
    QTcpSocket* s = e.socket.data();
    e.socket.clear();
    if (!s) return;
    // The rest of a message must not reach a server once the session is given up.
    const bool flush = !e.outgoing && s->state() == QAbstractSocket::ConnectedState;
    if (flush && e.entregue < e.saida.size()) s->write(e.saida.constData() + e.entregue, e.saida.size() - e.entregue);
    e.saida.clear();
    e.entregue = 0;
    e.outgoing = false;
    s->disconnect(this);
    if (flush && s->bytesToWrite() > 0) {
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QTimer::singleShot(kLingerMs, s, [s] { s->abort(); s->deleteLater(); });
        s->disconnectFromHost();
        return;
    }
    s->abort();
    retire(s);
}

void SocketArray::retire(QTcpSocket* s) {
    retired_.append(s);
    if (retired_.size() == 1 && dispatchDepth_ == 0) QTimer::singleShot(0, this, &SocketArray::reap);
}

// Runs when no delivery is under way; one still running reaps when it ends.
void SocketArray::reap() {
    if (dispatchDepth_ > 0) return;
    const QList<QTcpSocket*> dead = std::exchange(retired_, {});
    qDeleteAll(dead);
}

int SocketArray::state(int index) const {
    const Element& e = element(index);
    if (e.socket && e.socket->state() == QAbstractSocket::UnconnectedState && e.state == Connected)
        return Closing;
    return e.state;
}

void SocketArray::close(int index) { release(element(index)); }

void SocketArray::bind(int index, quint16 port, const QString& address) {
    Element& e = element(index);
    release(e);
    e.server = std::make_unique<Listener>();
    e.server->onIncoming = [this, index](qintptr d) { onIncoming(index, d); };
    // Qt stops accepting for good when a connection cannot be taken for lack of descriptors;
    // the next client is served once some are free again.
    Listener* server = e.server.get();
    connect(server, &QTcpServer::acceptError, server, [server](QAbstractSocket::SocketError) {
        QTimer::singleShot(kAcceptRetryMs, server, [server] { server->resumeAccepting(); });
    });
    const int reservado = descritorReservado(port);
    const bool ok = reservado >= 0 ? e.server->setSocketDescriptor(reservado) : e.server->listen(QHostAddress(address), port);
    if (!ok) {
        const int number = winsockNumber(e.server->serverError());
        const QString text = e.server->errorString();
        e.server.reset();
        throw RunError{number, text};
    }
    e.localPort = e.server->serverPort();
    e.state = Open;
}

void SocketArray::listen(int index) {
    Element& e = element(index);
    if (!e.server) throw RunError{kWrongState, QStringLiteral("Socket is not bound")};
    e.listening = true;
    e.state = Listening;
}

// A request that nobody accepted during the event is closed, never left hanging.
void SocketArray::onIncoming(int index, qintptr descriptor) {
    const bool deliver = isLoaded(index) && element(index).listening;
    // A box opened during the event may deliver another request meanwhile.
    const qintptr outer = std::exchange(delivering_, descriptor);
    const bool outerTaken = std::exchange(taken_, false);
    if (deliver) {
        Dispatch d(*this);
        element(index).requester = peerOf(descriptor);
        emit connectionRequest(index, descriptor);
    }
    if (!taken_) ::close(static_cast<int>(descriptor));
    delivering_ = outer;
    taken_ = outerTaken;
}

void SocketArray::hold(qintptr request) {
    if (request == delivering_) taken_ = true;
}

void SocketArray::discard(qintptr request) {
    if (request == delivering_) taken_ = false;
    else ::close(static_cast<int>(request));
}

void SocketArray::accept(int index, qintptr request) {
    Element& e = element(index);
    release(e);
    auto* s = new QTcpSocket(this);
    if (!s->setSocketDescriptor(request)) {
        delete s;
        if (request != delivering_) ::close(static_cast<int>(request));  // a held request is ours to close
        throw RunError{kWrongState, QStringLiteral("The connection request could not be accepted")};
    }
    if (request == delivering_) taken_ = true;
    // Replies are small and each waits on the last: none may sit out a delayed acknowledgement.
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    s->setReadBufferSize(kReadSlice);
    e.socket = s;
    e.state = Connected;
    watch(index, s);
}

void SocketArray::setLocalPort(int index, quint16 port) { element(index).localPort = port; }

void SocketArray::setRemote(int index, const QString& host, quint16 port) {
    Element& e = element(index);
    e.remoteHost = host;
    e.remotePort = port;
}

void SocketArray::connectToRemote(int index, bool tls) {
    Element& e = element(index);
    release(e);
    auto* s = new QSslSocket(this);
    QSslConfiguration conf = s->sslConfiguration();
    conf.setCaCertificates(trust_);
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    s->setSslConfiguration(conf);
    e.socket = s;
    e.state = Connecting;
    watch(index, s);
    watchTls(index, s);
    // A failure before the TCP connection is a plain socket error, not a refused server.
    connect(s, &QTcpSocket::connected, this, [this, index, tls, s] {
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (!isLoaded(index)) return;
        element(index).state = Connected;
        element(index).handshaking = tls;
    });
    if (e.localPort) s->bind(QHostAddress::Any, e.localPort);
    e.outgoing = true;
    if (tls) s->connectToHostEncrypted(e.remoteHost, e.remotePort);
    else s->connectToHost(e.remoteHost, e.remotePort);
}

void SocketArray::startTls(int index) {
    Element& e = element(index);
    auto* s = qobject_cast<QSslSocket*>(e.socket.data());
    if (!s || s->state() != QAbstractSocket::ConnectedState)
        throw RunError{kWrongState, QStringLiteral("Wrong protocol or connection state for the requested transaction or request")};
    e.handshaking = true;
    e.sslErrors.clear();
    QSslConfiguration conf = s->sslConfiguration();
    conf.setCaCertificates(trust_);
    s->setSslConfiguration(conf);
    s->startClientEncryption();
}

QString SocketArray::tlsSummary(int index) const {
    const auto* s = qobject_cast<const QSslSocket*>(element(index).socket.data());
    if (!s || !s->isEncrypted()) return {};
    QString protocolo;
    switch (s->sessionProtocol()) {
    case QSsl::TlsV1_3: protocolo = QStringLiteral("TLS 1.3"); break;
    case QSsl::TlsV1_2: protocolo = QStringLiteral("TLS 1.2"); break;
    default: protocolo = QStringLiteral("TLS"); break;
    }
    const QStringList cn = s->peerCertificate().subjectInfo(QSslCertificate::CommonName);
    return protocolo + QStringLiteral(" ") + s->sessionCipher().name() + QStringLiteral(", servidor verificado: CN=") +
           cn.join(QStringLiteral(", CN="));
}

// The handshake's outcome becomes the array's own events; a failed one never shows as data.
void SocketArray::watchTls(int index, QSslSocket* s) {
    connect(s, &QSslSocket::sslErrors, this, [this, index](const QList<QSslError>& errors) {
        if (isLoaded(index)) element(index).sslErrors += errors;
    });
    connect(s, &QSslSocket::encryptedBytesWritten, this, [this, index, s] {
        ackAtOnce(s);  // the server's answer, and its records before it, are acknowledged at once
        if (isLoaded(index) && element(index).socket == s) pump(element(index));
    });
    connect(s, &QSslSocket::encrypted, this, [this, index] {
        Dispatch d(*this);
        if (!isLoaded(index)) return;
        element(index).handshaking = false;
        emit encrypted(index);
    });
}

bool SocketArray::handshaking(int index) const { return isLoaded(index) && element(index).handshaking; }

bool SocketArray::handshakeFailed(int index, const QString& why) {
    if (!isLoaded(index) || !element(index).handshaking) return false;
    Element& e = element(index);
    e.handshaking = false;
    e.state = Error;
    emit tlsFailed(index, {classificar(e.sslErrors), why});
    return true;
}

// Turns a socket's Qt signals into the array's events for element index.
void SocketArray::watch(int index, QTcpSocket* s) {
    connect(s, &QTcpSocket::readyRead, this, [this, index, s] {
        Dispatch d(*this);
        if (s->bytesAvailable() > 0) emit dataArrival(index, s->bytesAvailable());
    });
    connect(s, &QTcpSocket::bytesWritten, this, [this, index, s] {
        if (isLoaded(index) && element(index).socket == s) pump(element(index));
    });
    connect(s, &QTcpSocket::disconnected, this, [this, index] {
        Dispatch d(*this);
        if (handshakeFailed(index, QStringLiteral("The server closed the connection during the TLS handshake"))) return;
        if (!isLoaded(index)) return;
        element(index).state = Closing;
        emit closed(index);
    });
    connect(s, &QTcpSocket::errorOccurred, this, [this, index, s](QAbstractSocket::SocketError err) {
        // A peer that hangs up shows as the close event alone.
        Dispatch d(*this);
        if (!isLoaded(index) || element(index).socket != s) return;
        if (err != QAbstractSocket::RemoteHostClosedError && handshakeFailed(index, s->errorString())) return;
        if (err == QAbstractSocket::RemoteHostClosedError) return;
        element(index).state = Error;
        const int number = winsockNumber(err);
        emit error(index, number, s->errorString(), number);
    });
}

void SocketArray::sendData(int index, const QByteArray& data) {
    Element& e = element(index);
    if (!e.socket || e.socket->state() != QAbstractSocket::ConnectedState)
        throw RunError{kWrongState, QStringLiteral("Wrong protocol or connection state for the requested transaction or request")};
    if (e.entregue == e.saida.size()) {
        e.saida = data;  // shared, not copied
        e.entregue = 0;
    } else {
        e.saida.append(data);
    }
    pump(e);
}

void SocketArray::pump(Element& e) {
    QTcpSocket* s = e.socket.data();
    if (!s) return;
    const auto* ssl = qobject_cast<const QSslSocket*>(s);
    auto buffered = [s, ssl] { return s->bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0); };
    while (e.entregue < e.saida.size() && buffered() < kSlice) {
        const qsizetype n = std::min(kSlice, e.saida.size() - e.entregue);
        s->write(e.saida.constData() + e.entregue, n);
        e.entregue += n;
    }
    if (e.entregue == e.saida.size()) {
        e.saida.clear();
        e.entregue = 0;
    }
}

void SocketArray::flush(int index) {
    Element& e = element(index);
    pump(e);
    if (e.socket) e.socket->flush();
}

QByteArray SocketArray::getData(int index, qint64 max) {
    Element& e = element(index);
    if (!e.socket) return {};
    return max < 0 ? e.socket->readAll() : e.socket->read(max);
}

bool SocketArray::peerClosed(int index) const {
    const Element& e = element(index);
    if (!e.socket || e.socket->state() != QAbstractSocket::ConnectedState) return true;
    pollfd p{static_cast<int>(e.socket->socketDescriptor()), POLLRDHUP, 0};
    return p.fd >= 0 && ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

qint64 SocketArray::bytesPending(int index) const {
    const Element& e = element(index);
    if (!e.socket) return 0;
    qint64 n = e.socket->bytesToWrite() + (e.saida.size() - e.entregue);
    if (const auto* s = qobject_cast<const QSslSocket*>(e.socket.data())) n += s->encryptedBytesToWrite();
    int queued = 0;
    if (e.socket->socketDescriptor() >= 0 && ::ioctl(static_cast<int>(e.socket->socketDescriptor()), SIOCOUTQ, &queued) == 0)
        n += queued;
    return n;
}

QString SocketArray::localIP(int index) const {
    const Element& e = element(index);
    if (e.server) return e.server->serverAddress().toString();
    return e.socket ? e.socket->localAddress().toString() : QString();
}

quint16 SocketArray::localPort(int index) const {
    const Element& e = element(index);
    if (e.server) return e.server->serverPort();
    return e.socket ? e.socket->localPort() : e.localPort;
}

QString SocketArray::remoteHostIP(int index) const {
    const Element& e = element(index);
    if (e.server) return e.requester.first.toString();
    return e.socket ? e.socket->peerAddress().toString() : QString();
}

quint16 SocketArray::remotePort(int index) const {
    const Element& e = element(index);
    if (e.server) return e.requester.second;
    return e.socket ? e.socket->peerPort() : e.remotePort;
}
