/*
 * Writes an Evolution source through the running source registry over D-Bus. It opens its own
 * session-bus connection and asks the registry's ObjectManager for every managed object. It then
 * finds the one whose Source interface has the wanted UID and calls Write on it with the whole
 * text. Each call blocks for at most kPrazoMs.
 */
#include "config/evolution_registry.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

namespace {
const QString kServico = QStringLiteral("org.gnome.evolution.dataserver.Sources5");
const QString kGestor = QStringLiteral("/org/gnome/evolution/dataserver/SourceManager");
const QString kFonte = QStringLiteral("org.gnome.evolution.dataserver.Source");
constexpr int kPrazoMs = 5000;

// The object of the source with this UID among those the registry manages.
std::optional<QString> objectoDe(QDBusConnection& bus, const QString& uid, QString& motivo) {
    const QDBusMessage r = bus.call(QDBusMessage::createMethodCall(kServico, kGestor, QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                                    QStringLiteral("GetManagedObjects")),
                                    QDBus::Block, kPrazoMs);
    // An error reply or an empty one fills motivo, and the caller returns that reason.
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) {
        motivo = QStringLiteral("O registo de fontes do Evolution não respondeu: ") + r.errorMessage();
        return std::nullopt;
    }
    const QDBusArgument arg = r.arguments().first().value<QDBusArgument>();
    std::optional<QString> achado;
    // Every begin has its end, or the reading state is never let go.
    arg.beginMap();
    // Stops at the first object whose UID matches, then still closes the map.
    while (!arg.atEnd() && !achado) {
        QDBusObjectPath caminho;
        QMap<QString, QVariantMap> interfaces;
        arg.beginMapEntry();
        arg >> caminho >> interfaces;
        arg.endMapEntry();
        if (interfaces.value(kFonte).value(QStringLiteral("UID")).toString() == uid) achado = caminho.path();
    }
    arg.endMap();
    if (!achado) motivo = QStringLiteral("O registo de fontes do Evolution não conhece a fonte ") + uid;
    return achado;
}

// The session bus as the environment names it now (the D-Bus library keeps the first address it saw).
QString enderecoSessao() {
    const QString e = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!e.isEmpty()) return e;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Example: with only XDG_RUNTIME_DIR=/run/user/1000 set, the address is
    // unix:path=/run/user/1000/bus. With neither variable set, it is empty.
    return runtime.isEmpty() ? QString() : QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
}

// connectToBus returns an existing connection under the same name, so the destructor drops it.
// Each call then reads the address afresh, and every return path closes the connection.
struct Ligacao {
    QDBusConnection bus = QDBusConnection::connectToBus(enderecoSessao(), QStringLiteral("zarp-config-registo"));
    ~Ligacao() { QDBusConnection::disconnectFromBus(bus.name()); }
};
}  // namespace

std::optional<QString> escreverNoRegisto(const QString& uid, const QByteArray& texto) {
    Ligacao ligacao;
    QDBusConnection& bus = ligacao.bus;
    // nullopt only when the bus or the registry service is absent; any later failure returns a
    // reason.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kServico)) return std::nullopt;
    QString motivo;
    const std::optional<QString> caminho = objectoDe(bus, uid, motivo);
    if (!caminho) return motivo;
    QDBusMessage w = QDBusMessage::createMethodCall(kServico, *caminho, kFonte + QStringLiteral(".Writable"), QStringLiteral("Write"));
    w << QString::fromUtf8(texto);
    const QDBusMessage r = bus.call(w, QDBus::Block, kPrazoMs);
    if (r.type() != QDBusMessage::ReplyMessage)
        return QStringLiteral("O registo de fontes do Evolution recusou a alteração: ") + r.errorMessage();
    return QString();
}
