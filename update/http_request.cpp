/*
 * Builds the requests to the update server. The address comes from the machine-wide setting, the
 * TLS roots from confiancaServidores, and each redirect needs consent from seguirSoHttps.
 */
#include "update/http_request.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QSslConfiguration>

#include "platform/tls_check.h"
#include "settings/registo.h"

namespace {
constexpr int kMaxRedireccoes = 5;
const QString kServidorOmissao = QStringLiteral("https://actualizacoes.zarp.ostraline.pt");
}  // namespace

QUrl enderecoActualizacao() {
    const QString v = lerValor(Hive::LocalMachine, kChaveZarp, QStringLiteral("Endereco Actualizacao"), kServidorOmissao);
    // An empty stored value also falls back to the built-in address.
    return QUrl(v.isEmpty() ? kServidorOmissao : v);
}

QNetworkRequest pedidoActualizacao(const QUrl& url) {
    QNetworkRequest pedido(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(confiancaServidores());
    pedido.setSslConfiguration(tls);
    // With this policy, every redirect waits for redirectAllowed, which only seguirSoHttps emits,
    // and only for https targets.
    pedido.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    pedido.setMaximumRedirectsAllowed(kMaxRedireccoes);
    return pedido;
}

void seguirSoHttps(QNetworkReply* r) {
    QObject::connect(r, &QNetworkReply::redirected, r, [r](const QUrl& destino) {
        if (destino.scheme() == QStringLiteral("https")) emit r->redirectAllowed();
        else r->abort();
    });
}

bool esquemaAceite(const QUrl& url) {
    return url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http");
}

QString carimbo() {
    const QDateTime agora = QDateTime::currentDateTime();
    // Eight date digits are followed directly by the time with its colons, with no separator
    // between them.
    return agora.toString(QStringLiteral("yyyyMMdd")) + agora.toString(QStringLiteral("HH:mm:ss"));
}

QUrl enderecoServidor(const QString& caminho) {
    // Stripping the trailing slash keeps a path starting with "/" from doubling it.
    return QUrl(enderecoActualizacao().toString(QUrl::StripTrailingSlash) + caminho + carimbo());
}
