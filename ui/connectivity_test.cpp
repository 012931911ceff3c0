/*
 * Runs one SMTP reachability check on slot 1 of socTeste and reports it through terminado with a
 * headline and a detail text, keeping a short reason in motivo_. A run moves through Saudacao,
 * Ehlo, StartTls and Negociacao to Fim. dados parses replies and resposta advances the phase,
 * while sucesso and falha both end in Fim, so only the first verdict of a run is emitted. t_out is
 * restarted on every send, and when it runs out the test fails as unanswered.
 */
#include "ui/connectivity_test.h"

#include "relay/smtp_reply.h"
#include "relay/tls_words.h"
#include "settings/integer_text.h"

namespace {
const QString kFalhou = QStringLiteral("O teste de conectividade falhou.");
const QString kNomeErrado = QStringLiteral("Verifique se introduziu o nome de servidor correcto!");

QString motivoSocket(int numero, const QString& descricao) {
    // Two socket error numbers get their own wording; any other uses the socket's description.
    if (numero == 10061) return QStringLiteral("ligação recusada");
    if (numero == 11001) return QStringLiteral("servidor desconhecido");
    return descricao;
}
}  // namespace

TesteConectividade::TesteConectividade(QObject* parent) : QObject(parent) {
    t_out.setSingleShot(true);
    connect(&t_out, &QTimer::timeout, this, [this] { falha(kNomeErrado, QStringLiteral("sem resposta")); });
    connect(&socTeste, &SocketArray::dataArrival, this, [this](int index, qint64) { dados(index); });
    connect(&socTeste, &SocketArray::error, this, [this](int, int numero, const QString& descricao, int) {
        falha(kNomeErrado, motivoSocket(numero, descricao));
    });
    connect(&socTeste, &SocketArray::closed, this, [this](int) {
        // A close after Fim follows QUIT or fechar and is expected.
        if (fase_ != Fase::Fim) falha(QStringLiteral("O servidor terminou a ligação."));
    });
    connect(&socTeste, &SocketArray::tlsFailed, this, [this](int, const ResultadoTls& r) {
        const QStringList m = motivosTls(r);
        falha(m.isEmpty() ? QStringLiteral("A negociação TLS falhou: ") + r.detalhe : m.join(QStringLiteral("\r\n")),
              m.isEmpty() ? r.detalhe : m.join(QStringLiteral("; ")));
    });
    // After STARTTLS the verified handshake is the verdict; from the first byte the greeting is.
    connect(&socTeste, &SocketArray::encrypted, this, [this](int) {
        if (fase_ == Fase::Negociacao) sucesso(socTeste.tlsSummary(1));
    });
}

void TesteConectividade::iniciar(const QString& host, const QString& porta, const QString& seguranca, const QString& nome) {
    // Any earlier run is dropped first, and setting Fim means its late signals report nothing.
    fechar();
    quint16 port = 0;
    try {
        port = toPort(porta);
    } catch (const RunError&) {
        motivo_ = mensagemPorta(nome);
        // A bad port ends the test at once, with no socket loaded and an empty detail.
        return emit terminado(QStringLiteral("Teste comunicações\r\nErro: 380\r\n") + mensagemPorta(nome), {});
    }
    modo_ = modoTls(seguranca, port);
    motivo_.clear();
    leitor_ = LeitorRespostas{};
    fase_ = Fase::Saudacao;
    socTeste.load(1);
    socTeste.setRemote(1, host.trimmed(), port);
    if (modo_ != ModoTls::Nenhum) socTeste.setTrust(confiancaServidores());
    t_out.start(limiteMs_);  // before connecting: a refusal can come back at once
    socTeste.connectToRemote(1, modo_ == ModoTls::Imediato);
}

void TesteConectividade::dados(int index) {
    acrescentar(leitor_, socTeste.getData(index));
    try {
        // One arrival can carry several replies, so they are parsed until none is complete.
        // Parsing stops at Negociacao because the bytes that follow belong to the TLS handshake.
        while (fase_ != Fase::Fim && fase_ != Fase::Negociacao) {
            const Leitura l = lerResposta(leitor_);
            if (l.tipo == Leitura::Incompleta) return;
            if (l.tipo == Leitura::Invalida) return falha(l.motivo);
            resposta(l.resposta);
        }
    } catch (const RunError& e) {
        falha(e.description);
    }
}

void TesteConectividade::resposta(const QByteArray& reply) {
    auto enviar = [this](const QByteArray& line) {
        socTeste.sendData(1, line);
        t_out.start(limiteMs_);
    };
    switch (fase_) {
    case Fase::Saudacao:
        saudacao_ = reply;
        if (!reply.startsWith("220"))
            return falha(QString::fromLatin1(reply.trimmed()), QStringLiteral("o servidor respondeu ") + QString::fromLatin1(reply.trimmed()));
        // Without TLS a 220 greeting is enough, and no EHLO is sent.
        if (modo_ == ModoTls::Nenhum) return sucesso();
        fase_ = Fase::Ehlo;
        return enviar(ehloProprio());
    case Fase::Ehlo:
        // Here the session is already encrypted, so the EHLO reply only proves the server speaks
        // SMTP over it.
        if (modo_ == ModoTls::Imediato) return sucesso(socTeste.tlsSummary(1));
        if (reply.startsWith("250") && ofereceExtensao(reply, "STARTTLS")) {
            fase_ = Fase::StartTls;
            return enviar("STARTTLS\r\n");
        }
        if (modo_ == ModoTls::Obrigatorio) return falha(QStringLiteral("O servidor não oferece STARTTLS."));
        return sucesso(QStringLiteral("Sem TLS: o servidor não oferece STARTTLS."));
    case Fase::StartTls:
        if (!reply.startsWith("220")) return falha(QStringLiteral("O servidor recusou o STARTTLS: ") + QString::fromLatin1(reply.trimmed()));
        // Bytes buffered after the 220 arrived in plain text before the handshake, so they fail
        // the test.
        if (temPendente(leitor_)) return falha(QStringLiteral("O servidor enviou dados fora da negociação TLS."));
        fase_ = Fase::Negociacao;
        socTeste.setTrust(confiancaServidores());
        socTeste.startTls(1);
        // The verdict now comes from the encrypted or tlsFailed signal.
        t_out.start(limiteMs_);
        return;
    default:
        return;
    }
}

// The greeting, and what TLS said, are shown; the server hears QUIT.
void TesteConectividade::sucesso(const QString& extra) {
    t_out.stop();
    // Fim is set before QUIT, so the server's hang-up is not reported as a failure. A failing send
    // is ignored because the verdict is already known. The socket stays loaded until the next
    // fechar.
    fase_ = Fase::Fim;
    QString texto = QString::fromLatin1(saudacao_.trimmed());
    if (!extra.isEmpty()) texto += QStringLiteral("\r\n") + extra;
    try {
        socTeste.sendData(1, "QUIT\r\n");
    } catch (const RunError&) {
    }
    emit terminado(QStringLiteral("Teste de conectividade concluido com sucesso."), texto);
}

void TesteConectividade::falha(const QString& resposta, const QString& motivo) {
    // A timeout or close that arrives after a verdict is ignored.
    if (fase_ == Fase::Fim) return;
    fechar();
    // When no separate reason is given, the reply text serves as motivo_.
    motivo_ = motivo.isEmpty() ? resposta : motivo;
    emit terminado(kFalhou, resposta);
}

void TesteConectividade::fechar() {
    t_out.stop();
    fase_ = Fase::Fim;
    if (socTeste.isLoaded(1)) socTeste.unload(1);
}
