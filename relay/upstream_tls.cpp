// TLS toward the upstream server: the handshake after STARTTLS, its outcome in the
// trace, and a refused server ending the message before anything of it goes out.
#include "relay/relay_engine.h"
#include "relay/respostas.h"
#include "relay/tls_words.h"

// Anything sent in clear behind the 220 would be taken for the encrypted server's words.
void RelayEngine::iniciarTls(int k) {
    if (temPendente(s_.servidor.leitor)) return falhaTls(QStringLiteral("O servidor enviou dados fora da negociação TLS."));
    soc_.setTrust(confiancaServidores());
    soc_.startTls(k);
    vigiar(options_.upstreamTimeoutMs);
}

void RelayEngine::onEncrypted(int k) {
    if (k != s_.indiceCliente + 1 || s_.indiceServidor == 0) return;
    s_.servidor.leitor = LeitorRespostas{};
    txtOut_.append(kCrLf + soc_.tlsSummary(k));
    if (s_.servidor.espera != Espera::Negociacao) return;  // TLS from the first byte: the greeting comes next
    try {
        executar(k, aposTls(s_.servidor, s_.cliente.comandos, txtOut_));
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
void RelayEngine::falhaTls(const QString& razao, const QByteArray& resposta) {
    const QString servidor = s_.nomeServidor;
    txtOut_.banner(QStringLiteral("Mensagem não enviada!\r\nLigação segura ao servidor ") + servidor +
                   QStringLiteral(" recusada:\r\n") + razao);
    ui_.noticeCaption(QStringLiteral("Mensagem não enviada!\r\nLigação segura recusada!"));
    falharMensagem(resposta.isEmpty() ? kFalhaTls : resposta);
    ui_.messageBox({kTitulo,
                    QStringLiteral("Não foi possível estabelecer uma ligação segura ao servidor ") + servidor +
                        QStringLiteral(".\r\n\r\n") + razao +
                        QStringLiteral("\r\n\r\nA mensagem não foi enviada. Por favor reveja as suas opções em \r\n"
                                       "Configurações » Servidores"),
                    Icone::Exclamacao});
}
