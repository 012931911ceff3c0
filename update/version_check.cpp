/*
 * Asks the update server for its version and decides what to offer. verificaVersao downloads the
 * version file into the program folder, parses it with lerVersao and compares it with the built-in
 * version through maisRecente. Depending on the result, it shows a notice, points packaged
 * installs to their package manager, or calls abrirActual. descarregaFicheiro is the plain
 * whole-body download also used for the signature file.
 */
#include "update/version_check.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "platform/paths.h"
#include "relay/user_interface.h"
#include "settings/registo.h"
#include "update/http_request.h"
#include "update/updater_signature.h"

namespace {
constexpr int kTempoLimiteMs = 60000;

std::optional<int> numero(const QByteArray& t, int limite) {
    bool ok = false;
    const int n = t.trimmed().toInt(&ok);
    // Rejects text that is not a whole number, and values outside 0..limite.
    return ok && n >= 0 && n <= limite ? std::optional<int>(n) : std::nullopt;
}

void aviso(UserInterface& ui, const QString& label, const QString& texto, int botoes) {
    ui.ask({label, texto, QStringLiteral("Actualização"), botoes, 12});
}
}  // namespace

std::optional<Versao> lerVersao(QByteArray texto) {
    texto.replace("\r\n", "\n");
    const qsizetype lf = texto.indexOf('\n');
    // The first line must be "major.minor" and the rest is the revision: "3.2\r\n15" gives {3, 2,
    // 15}. Text with no line break fails.
    const QList<QByteArray> partes = texto.left(lf < 0 ? texto.size() : lf).split('.');
    if (lf < 0 || partes.size() != 2) return std::nullopt;
    const auto major = numero(partes[0], 1000000);
    const auto minor = numero(partes[1], 32767);
    // The revision is everything after the first line break, trimmed in numero. A trailing newline
    // passes, but a third line of digits fails.
    const auto revision = numero(texto.mid(lf + 1), 1000000);
    if (!major || !minor || !revision) return std::nullopt;
    return Versao{*major, *minor, *revision};
}

// Compares major, then minor, then revision; equal versions are not newer.
bool maisRecente(const Versao& s, const Versao& p) {
    if (s.major != p.major) return s.major > p.major;
    if (s.minor != p.minor) return s.minor > p.minor;
    return s.revision > p.revision;
}

Versao versaoPrograma() { return {ZARP_VERSION_MAJOR, ZARP_VERSION_MINOR, ZARP_VERSION_REVISION}; }

QString caminhoActualizador(const Versao& p) {
    // Programs at 1.0 fetch one updater path; every other version fetches the other.
    return p.major == 1 && p.minor == 0 ? QStringLiteral("/zarp/updater.exe?") : QStringLiteral("/zarp/updater.11?");
}

QString pastaPrograma() {
    const QString propria = QCoreApplication::applicationDirPath();
    // Uses the program's own folder when it can be written to; otherwise the user data folder,
    // created if absent.
    if (QFileInfo(propria).isWritable()) return propria;
    QDir().mkpath(Paths::userDataFolder());
    return Paths::userDataFolder();
}

bool descarregaFicheiro(const QUrl& url, const QString& ficheiro) {
    if (!esquemaAceite(url)) return false;
    QNetworkAccessManager rede;
    QNetworkRequest pedido = pedidoActualizacao(url);
    pedido.setTransferTimeout(kTempoLimiteMs);
    QNetworkReply* r = rede.get(pedido);
    seguirSoHttps(r);
    QEventLoop espera;
    QObject::connect(r, &QNetworkReply::finished, &espera, &QEventLoop::quit);
    // Blocks in a local event loop until the reply finishes; the transfer timeout ends a stalled
    // transfer.
    espera.exec();
    const int estado = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray corpo = r->readAll();
    // Anything but a 200 without a network error writes nothing.
    const bool ok = r->error() == QNetworkReply::NoError && estado == 200;
    r->deleteLater();
    if (!ok) return false;
    QFile f(ficheiro);
    // The body is held in memory and written in one go; a short write reports failure.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(corpo) == corpo.size();
}

QByteArray lerFicheiro(const QString& ficheiro) {
    QFile f(ficheiro);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool instaladoPeloPacote() {
#ifdef ZARP_PACKAGED
    // Decided at build time by ZARP_PACKAGED.
    return true;
#else
    return false;
#endif
}

void verificaVersao(UserInterface& ui, const std::function<void()>& abrirActual, const std::function<void(const QString&)>& nota,
                    bool pacote) {
    // Any earlier version file is removed first, so what is parsed below is only what this request
    // wrote.
    const QString caminho = pastaPrograma() + QStringLiteral("/temp.ver");
    QFile::remove(caminho);
    const QUrl base = enderecoActualizacao();
    // Warnings about an http server or unsigned updates go through nota and do not stop the check.
    if (base.scheme() == QStringLiteral("http"))
        nota(QStringLiteral("\r\nAtenção: o servidor de actualizações definido pelo administrador não usa HTTPS: ") + base.toString());
    if (chaveActualizacao().isEmpty())
        nota(QStringLiteral("\r\nAtenção: as actualizações não são assinadas (\"Chave Actualizacao\" não está definida): "
                            "nada prova que o programa de actualização é o do serviço."));
    if (!descarregaFicheiro(enderecoServidor(QStringLiteral("/zarp/zarp.ver?")), caminho))
        return aviso(ui, QStringLiteral("Não foi possivel efectuar o Update."), QStringLiteral("Erro ao contactar o servidor!"), 4);
    const auto servidor = lerVersao(lerFicheiro(caminho));
    if (!servidor)
        return aviso(ui, QStringLiteral("Não foi possivel efectuar o Update."), QStringLiteral("Resposta do servidor inválida."), 4);
    // On a packaged install, a newer version only produces a message pointing to the package
    // manager; abrirActual is not called.
    if (maisRecente(*servidor, versaoPrograma()) && pacote)
        return ui.messageBox({kTitulo,
                              QStringLiteral("Está disponível a versão %1.%2.%3. Actualize o ZARP Plug-in pelo gestor de pacotes do sistema.")
                                  .arg(servidor->major).arg(servidor->minor).arg(servidor->revision),
                              Icone::Informacao});
    if (maisRecente(*servidor, versaoPrograma())) return abrirActual();
    // An equal or older server version ends here.
    aviso(ui, QStringLiteral("Estado da actualização:"), QStringLiteral("\r\n\r\nEsta versão ainda está actualizada."), 3);
}
