#include "relay/replay.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "relay/client_dialogue.h"
#include "relay/trace.h"

namespace {
QByteArray verbo(const QByteArray& line) { return line.left(10).toUpper(); }

bool entre(int code, int de, int ate) { return code >= de && code <= ate; }
bool recusa(int code) { return entre(code, 400, 599); }

// How many recorded lines an AUTH command takes: the command and the credentials it waited for.
int linhasAuth(const QByteArray& line) {
    if (!linhaAuth(line)) return 0;
    const QByteArray m = mecanismoAuth(line);
    const bool inlineCredentials = respostaInicial(line);
    if (m == "LOGIN") return inlineCredentials ? 2 : 3;
    if (m == "PLAIN" || mecanismoOAuth(m)) return inlineCredentials ? 1 : 2;
    return 0;
}

// The reply a recorded command waits for.
Espera esperaDe(const QByteArray& line) {
    const QByteArray v = verbo(line);
    if (linhasAuth(line) > 0) return Espera::Auth;
    if (eSaudacao(line)) return Espera::Ehlo;
    if (v.startsWith("MAIL FROM:")) return Espera::Mail;
    if (v.startsWith("RCPT TO:")) return Espera::Rcpt;
    if (v.startsWith("DATA")) return Espera::Data;
    if (v.startsWith("NOOP") || v.startsWith("RSET")) return Espera::Noop;
    return Espera::Outro;
}

// A line as the trace shows it: AUTH lines never in clear, however they are spelt.
QString tracado(const QByteArray& line) {
    if (!linhaAuth(line)) return QString::fromLatin1(line);
    const QByteArray m = mecanismoAuth(line);
    if (m == "LOGIN") return QStringLiteral("Auth Login");
    if (m == "PLAIN") return QStringLiteral("Auth Plain xxx...xxx");
    return QString::fromLatin1(authMascarada(line));
}

PassoServidor enviar(Reproducao& r, Espera espera, const QByteArray& linha) {
    r.espera = espera;
    r.enviada = linha;
    return {PassoServidor::Enviar, linha, {}, {}, {}, {}};
}

PassoServidor falha(const QString& razao, const QString& legenda, const QByteArray& paraCliente, const QByteArray& dados) {
    return {PassoServidor::Falha, {}, paraCliente, razao, legenda, dados};
}

PassoServidor falhaTls(const QString& razao, const QByteArray& paraCliente = {}) {
    return {PassoServidor::FalhaTls, {}, paraCliente, razao, {}, {}};
}

// The recorded commands, the message text (the last line) aside: it is never read as one.
bool temAuth(const QList<QByteArray>& comandos) {
    if (comandos.isEmpty()) return false;
    return std::any_of(comandos.begin(), comandos.end() - 1, [](const QByteArray& l) { return linhasAuth(l) > 0; });
}

PassoServidor inesperada(const QByteArray& reply) {
    return falha(QStringLiteral("Resposta inesperada do servidor."), QStringLiteral("Resposta inesperada do servidor!"),
                 kRespostaInesperada, reply);
}

// A refusal reaches the client as the server gave it; any other reply is not the client's to hear.
PassoServidor recusada(const QByteArray& reply) {
    if (!recusa(codigo(reply))) return inesperada(reply);
    return falha(QStringLiteral("O servidor recusou a mensagem."), QStringLiteral("Recusada pelo servidor!"), reply, reply);
}

// A refusal that asks for credentials the client did not give.
bool pedeAutenticacao(const QByteArray& reply, bool autenticado) {
    const int code = codigo(reply);
    if (code == 530) return true;
    const QByteArray e = codigoEnhanced(reply);
    return !autenticado && entre(code, 500, 599) && (e == "5.7.0" || e == "5.7.1" || e == "5.7.8");
}

PassoServidor faltaAutenticacao(const QByteArray& reply) {
    return falha(QStringLiteral("O servidor requer autenticação."), QStringLiteral("Falta a Autenticação!"), reply, reply);
}

void s2c(Trace& t, const QByteArray& reply, bool propria = false) {
    t.append((propria ? QStringLiteral("\r\nS2C: ") : QStringLiteral("\r\nS2C [adicionar 450]: ")) +
             QString::fromLatin1(reply));
}

bool saudacaoGravada(const QList<QByteArray>& comandos) { return !comandos.isEmpty() && eSaudacao(comandos[0]); }

// The greeting line: the client's own, or an EHLO of ours when it gave none (or gave HELO
// where an EHLO must be said).
PassoServidor linhaSaudacao(Reproducao& r, const QList<QByteArray>& comandos, Trace& t, bool soEhlo, Espera espera) {
    const bool gravada = saudacaoGravada(comandos);
    const bool usar = gravada && (!soEhlo || verbo(comandos[0]).startsWith("EHLO"));
    const QByteArray line = usar ? comandos[0] : ehloProprio();
    r.posicao = gravada ? 1 : 0;
    t.append(QStringLiteral("\r\nP2S:\t") + QString::fromLatin1(line));
    return enviar(r, espera, line);
}

// The message text goes once: the recorded copy is let go as it leaves.
PassoServidor texto(Reproducao& r, QList<QByteArray>& comandos, Trace& t) {
    t.append(QStringLiteral("\r\n\t... CONTEÚDO DO MAIL (PRIVADO) ...\r\n"));
    r.posicao = comandos.size();
    const QByteArray line = std::exchange(comandos.last(), QByteArray());
    return enviar(r, Espera::Texto, line);
}

// With ZARP the service's mailbox is the one recipient: the first RCPT names it, every
// further one becomes NOOP, which keeps the replay in step and asks the service once.
PassoServidor rcptZarp(Reproducao& r, QByteArray& line, const ContextoReplay& c, Trace& t) {
    if (!r.primeiroRcpt) line = "NOOP\r\n";
    t.append(QStringLiteral("\r\nP2S:\t") + QString::fromLatin1(line) + QStringLiteral("  [") +
             QString::fromUtf8(c.caixaZarp) + QLatin1Char(']'));
    if (!r.primeiroRcpt) return enviar(r, Espera::Noop, line);
    r.primeiroRcpt = false;
    return enviar(r, Espera::Rcpt, "RCPT TO:<" + c.caixaZarp + ">\r\n");
}

// The next recorded command; AUTH lines go only to a server that offers AUTH. The text is
// sent from the reply to DATA alone.
PassoServidor proximo(Reproducao& r, QList<QByteArray>& comandos, const ContextoReplay& c, Trace& t) {
    const qsizetype ultimo = comandos.size() - 1;
    while (r.posicao < ultimo && !r.servidorAuth && linhasAuth(comandos[r.posicao]) > 0)
        r.posicao += linhasAuth(comandos[r.posicao]);
    if (r.posicao >= ultimo) return inesperada({});
    QByteArray& line = comandos[r.posicao++];
    const QByteArray v = verbo(line);
    if (v.startsWith("RCPT TO:") && c.comZarp) return rcptZarp(r, line, c, t);
    if (v.startsWith("MAIL FROM:") || v.startsWith("RSET")) r.primeiroRcpt = true;
    r.credenciais = std::max(0, linhasAuth(line) - 1);
    r.oauth = mecanismoOAuth(mecanismoAuth(line));
    t.append(QStringLiteral("\r\nP2S:\t") + tracado(line));
    return enviar(r, esperaDe(line), line);
}

PassoServidor saudacao(Reproducao& r, const QList<QByteArray>& comandos, const QByteArray& reply, Trace& t) {
    if (codigo(reply) != 220) return recusada(reply);
    s2c(t, reply, true);
    if (r.modoTls == ModoTls::Obrigatorio || r.modoTls == ModoTls::SeOferecido)
        return linhaSaudacao(r, comandos, t, true, Espera::EhloTls);
    return linhaSaudacao(r, comandos, t, false, Espera::Ehlo);
}

// The reply to the EHLO that looks for STARTTLS. Without it, and where plain SMTP is
// allowed, that reply answers the greeting line; a server that does not know EHLO gets HELO.
PassoServidor ehloTls(Reproducao& r, QList<QByteArray>& comandos, const ContextoReplay& c, const QByteArray& reply,
                      Trace& t) {
    const int code = codigo(reply);
    s2c(t, reply, true);
    if (code == 250 && ofereceExtensao(reply, "STARTTLS")) {
        t.append(QStringLiteral("\r\nP2S:\tSTARTTLS"));
        return enviar(r, Espera::StartTls, "STARTTLS\r\n");
    }
    if (r.modoTls == ModoTls::Obrigatorio) return falhaTls(QStringLiteral("O servidor não oferece STARTTLS."));
    // Credentials never go in clear: a server that might have had its STARTTLS taken away
    // on the path does not get them, nor the message they were meant for.
    if (temAuth(comandos) && (code == 250 || entre(code, 500, 599)))
        return falhaTls(QStringLiteral("O servidor não oferece STARTTLS: as credenciais não foram enviadas em claro."),
                        kSemLigacaoSegura);
    r.posicao = saudacaoGravada(comandos) ? 1 : 0;
    if (code == 250) {
        r.servidorAuth = ofereceExtensao(reply, "AUTH");
        return proximo(r, comandos, c, t);
    }
    if (!entre(code, 500, 599)) return recusada(reply);
    const QByteArray helo = "HELO" + (saudacaoGravada(comandos) ? comandos[0] : ehloProprio()).mid(4);
    t.append(QStringLiteral("\r\nP2S:\t") + QString::fromLatin1(helo));
    return enviar(r, Espera::Ehlo, helo);
}

PassoServidor startTls(Reproducao& r, const QByteArray& reply, Trace& t) {
    s2c(t, reply, true);
    if (codigo(reply) != 220)
        return falhaTls(QStringLiteral("O servidor recusou o STARTTLS: ") + QString::fromLatin1(reply.trimmed()));
    r.espera = Espera::Negociacao;
    return {PassoServidor::IniciarTls, {}, {}, {}, {}, {}};
}

PassoServidor ehlo(Reproducao& r, QList<QByteArray>& comandos, const ContextoReplay& c, const QByteArray& reply, Trace& t) {
    if (codigo(reply) != 250) return recusada(reply);
    r.servidorAuth = ofereceExtensao(reply, "AUTH");
    s2c(t, reply, r.servidorAuth && c.autenticado);
    return proximo(r, comandos, c, t);
}

// The "status" of an OAuth error challenge (Base64 of a JSON object), as the trace may show
// it: the server's word, never the token.
QString estadoDoDesafio(const QByteArray& reply) {
    const QByteArray json = QByteArray::fromBase64(reply.mid(4).trimmed());
    const QJsonValue v = QJsonDocument::fromJson(json).object().value(QStringLiteral("status"));
    QString estado = v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toInt()) : QString();
    estado.truncate(40);
    for (const QChar ch : estado)
        if (!ch.isLetterOrNumber() && ch != u'_' && ch != u'-' && ch != u'.') return QStringLiteral("?");
    return estado.isEmpty() ? QStringLiteral("?") : estado;
}

// A 334 after the token: the mechanism's error challenge. The client's side of the exchange
// is the single empty line the mechanisms require; the server's final reply ends the message.
PassoServidor desafioOAuth(Reproducao& r, const QByteArray& reply, Trace& t) {
    r.estadoToken = estadoDoDesafio(reply);
    t.append(QStringLiteral("\r\nS2C [adicionar 450]: 334 (erro OAuth, status: %1)").arg(r.estadoToken));
    t.append(QStringLiteral("\r\nP2S:\t(linha vazia)"));
    return enviar(r, Espera::AuthRecusada, "\r\n");
}

PassoServidor tokenRecusado(const Reproducao& r, const QByteArray& reply, Trace& t) {
    s2c(t, reply);
    return falha(QStringLiteral("O servidor recusou o token OAuth 2.0 (status: %1).").arg(r.estadoToken),
                 QStringLiteral("Token recusado pelo servidor!"), kTokenRecusado, reply);
}

// 334 asks for the next credential line the client gave; 235 ends the exchange.
PassoServidor auth(Reproducao& r, QList<QByteArray>& comandos, const ContextoReplay& c, const QByteArray& reply, Trace& t) {
    const int code = codigo(reply);
    if (code == 334 && r.credenciais > 0) {
        s2c(t, reply);
        --r.credenciais;
        t.append(QStringLiteral("\r\nP2S:\txxx...xxx"));
        return enviar(r, Espera::Auth, comandos[r.posicao++]);
    }
    if (code == 334 && r.oauth) return desafioOAuth(r, reply, t);
    if (code == 235) {
        s2c(t, reply);
        r.posicao += std::exchange(r.credenciais, 0);
        return proximo(r, comandos, c, t);
    }
    if (!recusa(code)) return inesperada(reply);
    return falha(QStringLiteral("O servidor recusou a autenticação."), QStringLiteral("Autenticação recusada!"), reply, reply);
}

// A refused mailbox: with ZARP it is asked again, up to five times.
PassoServidor rcpt550(Reproducao& r, const QList<QByteArray>& comandos, const ContextoReplay& c, const QByteArray& reply,
                      Trace& t) {
    if (!c.comZarp || r.count550 >= 5)
        return falha(QStringLiteral("Destinatario errado."), QStringLiteral("Destinatario errado!"), reply, reply);
    ++r.count550;
    t.append(QStringLiteral("\r\nP2S:\t") + QString::fromLatin1(comandos.value(r.posicao - 1)) + QStringLiteral("  [") +
             QString::fromUtf8(c.caixaZarp) + QLatin1Char(']'));
    return enviar(r, Espera::Rcpt, r.enviada);
}

// MAIL, RCPT, NOOP, RSET and the commands the relay does not know.
PassoServidor transaccao(Reproducao& r, QList<QByteArray>& comandos, const ContextoReplay& c, const QByteArray& reply,
                         Trace& t) {
    const int code = codigo(reply);
    const bool rcpt = r.espera == Espera::Rcpt;
    const bool outro = r.espera == Espera::Outro;
    const bool aceite = code == 250 || (rcpt && code == 251) ||
                        (outro && code != 421 && (entre(code, 200, 299) || recusa(code)));
    if (aceite) {
        s2c(t, reply);
        return proximo(r, comandos, c, t);
    }
    if (!outro && r.espera != Espera::Noop && pedeAutenticacao(reply, c.autenticado)) return faltaAutenticacao(reply);
    if (rcpt && code == 550) return rcpt550(r, comandos, c, reply, t);
    return recusada(reply);
}

PassoServidor dados(Reproducao& r, QList<QByteArray>& comandos, const QByteArray& reply, Trace& t) {
    if (codigo(reply) != 354) return recusada(reply);
    if (r.posicao != comandos.size() - 1) return inesperada(reply);
    s2c(t, reply);
    return texto(r, comandos, t);
}

PassoServidor textoRespondido(Reproducao& r, const QByteArray& reply, Trace& t) {
    if (codigo(reply) != 250) return recusada(reply);
    s2c(t, reply, true);
    r.espera = Espera::Juncao;
    return {PassoServidor::Aceite, {}, reply, {}, {}, {}};
}

PassoServidor reencaminhado(Reproducao& r, const QByteArray& reply, Trace& t) {
    if (entre(codigo(reply), 300, 399)) return inesperada(reply);
    s2c(t, reply, true);
    r.espera = Espera::Juncao;
    return {PassoServidor::ParaCliente, {}, reply, {}, {}, {}};
}
}  // namespace

ModoTls modoTls(const QString& seguranca, quint16 port) {
    if (seguranca == QStringLiteral("STARTTLS")) return ModoTls::Obrigatorio;
    if (seguranca == QStringLiteral("SSL/TLS")) return ModoTls::Imediato;
    if (seguranca == QStringLiteral("Nenhuma")) return ModoTls::Nenhum;
    return port == 465 ? ModoTls::Imediato : ModoTls::SeOferecido;
}

bool mensagemAceite(const Reproducao& r) {
    return r.espera == Espera::Juncao || r.espera == Espera::Reencaminhado || r.espera == Espera::Fim;
}

void iniciarReplay(Reproducao& r, ModoTls modo) {
    r = Reproducao{};
    r.modoTls = modo;
}

PassoServidor respostaServidor(Reproducao& r, QList<QByteArray>& comandos, const ContextoReplay& c,
                               const QByteArray& reply, Trace& t) {
    switch (r.espera) {
    case Espera::Saudacao: return saudacao(r, comandos, reply, t);
    case Espera::EhloTls: return ehloTls(r, comandos, c, reply, t);
    case Espera::StartTls: return startTls(r, reply, t);
    case Espera::Ehlo: return ehlo(r, comandos, c, reply, t);
    case Espera::Auth: return auth(r, comandos, c, reply, t);
    case Espera::AuthRecusada: return tokenRecusado(r, reply, t);
    case Espera::Mail:
    case Espera::Rcpt:
    case Espera::Noop:
    case Espera::Outro: return transaccao(r, comandos, c, reply, t);
    case Espera::Data: return dados(r, comandos, reply, t);
    case Espera::Texto: return textoRespondido(r, reply, t);
    case Espera::Reencaminhado: return reencaminhado(r, reply, t);
    case Espera::Negociacao:
    case Espera::Juncao:
    case Espera::Fim: break;
    }
    return inesperada(reply);  // nothing was asked
}

PassoServidor aposTls(Reproducao& r, const QList<QByteArray>& comandos, Trace& t) {
    r.leitor = LeitorRespostas{};
    return linhaSaudacao(r, comandos, t, true, Espera::Ehlo);
}

PassoServidor falhaProtocolo(const QString& detalhe, const QByteArray& dados) {
    PassoServidor p = inesperada(dados);
    p.razao += QStringLiteral("\r\n") + detalhe;
    return p;
}

PassoServidor reencaminhar(Reproducao& r, const QByteArray& linha) { return enviar(r, Espera::Reencaminhado, linha); }

PassoServidor terminarServidor(Reproducao& r) { return enviar(r, Espera::Fim, "QUIT\r\n"); }

std::optional<PassoServidor> lerServidor(Reproducao& r, QList<QByteArray>& comandos, const ContextoReplay& c, Trace& t) {
    const Leitura l = lerResposta(r.leitor);
    if (l.tipo == Leitura::Incompleta) return std::nullopt;
    if (l.tipo == Leitura::Invalida) return falhaProtocolo(l.motivo, r.leitor.pendente.left(kMaxDados));
    if (r.espera == Espera::Texto && codigo(l.resposta) == 250) {
        PassoServidor p = textoRespondido(r, l.resposta, t);
        p.dados = std::exchange(r.leitor, LeitorRespostas{}).pendente.left(kMaxDados);
        return p;
    }
    // Bytes behind the 220 to STARTTLS are the TLS step's to refuse.
    if (temPendente(r.leitor) && r.espera != Espera::StartTls)
        return falhaProtocolo(QStringLiteral("Mais respostas do que comandos"), l.resposta);
    return respostaServidor(r, comandos, c, l.resposta, t);
}
