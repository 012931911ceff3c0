// TLS toward the upstream server: STARTTLS before anything of the message goes out,
// the outcome in the trace, and a refused server ending the message.
#include "relay/relay_engine.h"
#include "relay/respostas.h"
#include "relay/smtp_reply.h"
#include "relay/tls_words.h"

namespace {
const QByteArray kFalhaTls = "451 4.7.0 Ligacao segura ao servidor falhou\r\n";

}  // namespace

ModoTls modoTls(const QString& seguranca, quint16 port) {
    if (seguranca == QStringLiteral("STARTTLS")) return ModoTls::Obrigatorio;
    if (seguranca == QStringLiteral("SSL/TLS")) return ModoTls::Imediato;
    if (seguranca == QStringLiteral("Nenhuma")) return ModoTls::Nenhum;
    return port == 465 ? ModoTls::Imediato : ModoTls::SeOferecido;
}

// The client's own EHLO line, or one of ours when it said HELO or nothing at all.
static QByteArray linhaEhlo(const QList<QByteArray>& comandos) {
    const QByteArray primeira = comandos.value(0);
    return primeira.left(4).toUpper() == "EHLO" ? primeira : ehloProprio();
}

void RelayEngine::ehloTls() {
    const QByteArray ehlo = linhaEhlo(s_.comandos);
    s_.faseTls = FaseTls::Ehlo;
    txtOut_.append(QStringLiteral("\r\nP2S:\t") + QString::fromLatin1(ehlo));
    sendUpstream(ehlo, options_.upstreamTimeoutMs);
}

// The replies to our EHLO and to STARTTLS; false when the reply is the replay's again.
bool RelayEngine::passoTls(int k, const QByteArray& reply) {
    txtOut_.append(QStringLiteral("\r\nS2C: ") + QString::fromLatin1(reply));
    if (s_.faseTls == FaseTls::StartTls) {
        if (!reply.startsWith("220")) {
            falhaTls(QStringLiteral("O servidor recusou o STARTTLS: ") + QString::fromLatin1(reply.trimmed()));
            return true;
        }
        // Anything sent in clear behind the 220 would be taken for the encrypted server's words.
        if (!s_.respostaServidor.isEmpty()) {
            falhaTls(QStringLiteral("O servidor enviou dados fora da negociação TLS."));
            return true;
        }
        s_.faseTls = FaseTls::Negociacao;
        soc_.setTrust(confiancaServidores());
        soc_.startTls(k);
        vigiar(options_.upstreamTimeoutMs);
        return true;
    }
    const bool oferece = reply.startsWith("250") && ofereceExtensao(reply, "STARTTLS");
    if (oferece) {
        s_.faseTls = FaseTls::StartTls;
        txtOut_.append(QStringLiteral("\r\nP2S:\tSTARTTLS"));
        sendUpstream("STARTTLS\r\n", options_.upstreamTimeoutMs);
        return true;
    }
    if (s_.modoTls == ModoTls::Obrigatorio) {
        falhaTls(QStringLiteral("O servidor não oferece STARTTLS."));
        return true;
    }
    // Plain SMTP: the reply answers the client's greeting, which is not sent again.
    s_.faseTls = FaseTls::Nenhuma;
    if (!reply.startsWith("250")) {
        s_.replayPos = 0;
        s_.ultimaEnviada.clear();
        if (!enviaComando(k)) Reiniciar();
        return true;
    }
    s_.ultimaEnviada = linhaEhlo(s_.comandos);
    s_.replayPos = eSaudacao(s_.comandos.value(0)) ? 0 : -1;
    return false;
}

void RelayEngine::onEncrypted(int k) {
    if (k != s_.indiceCliente + 1 || s_.indiceServidor == 0) return;
    s_.respostaServidor.clear();
    txtOut_.append(kCrLf + soc_.tlsSummary(k));
    if (s_.faseTls != FaseTls::Negociacao) return;  // TLS from the first byte: the greeting comes next
    s_.faseTls = FaseTls::Nenhuma;
    const QByteArray ehlo = linhaEhlo(s_.comandos);
    s_.ultimaEnviada = ehlo;
    s_.replayPos = eSaudacao(s_.comandos.value(0)) ? 0 : -1;
    txtOut_.append(QStringLiteral("\r\nP2S:\t") + QString::fromLatin1(ehlo));
    try {
        sendUpstream(ehlo, options_.upstreamTimeoutMs);
    } catch (const RunError& e) {
        onError(k, static_cast<int>(e.number), e.description, static_cast<int>(e.number));
    }
}

void RelayEngine::onTlsFailed(int k, const ResultadoTls& r) {
    if (k != s_.indiceCliente + 1 || s_.indiceServidor == 0) return;
    QStringList motivos = motivosTls(r);
    if (motivos.isEmpty()) motivos << QStringLiteral("A negociação TLS falhou.");
    falhaTls(motivos.join(kCrLf) + QStringLiteral("\r\n(") + r.detalhe + QLatin1Char(')'));
}

// Nothing of the message or the credentials went out: the client hears a temporary
// failure, the trace and a box say what was wrong and with which server.
void RelayEngine::falhaTls(const QString& razao) {
    const QString servidor = s_.servidor;
    paraCliente(kFalhaTls);
    txtOut_.set(QStringLiteral("«««\r\nMensagem não enviada!\r\nLigação segura ao servidor ") + servidor +
                QStringLiteral(" recusada:\r\n") + razao + QStringLiteral("\r\n»»»\r\n\r\n") + txtOut_.text());
    ui_.noticeCaption(QStringLiteral("Mensagem não enviada!\r\nLigação segura recusada!"));
    Reiniciar();
    ui_.messageBox({kTitulo,
                    QStringLiteral("Não foi possível estabelecer uma ligação segura ao servidor ") + servidor +
                        QStringLiteral(".\r\n\r\n") + razao +
                        QStringLiteral("\r\n\r\nA mensagem não foi enviada. Por favor reveja as suas opções em \r\n"
                                       "Configurações » Servidores"),
                    Icone::Exclamacao});
}
