#include "relay/client_dialogue.h"

#include <algorithm>

#include "envelope/base64.h"
#include "platform/byte_search.h"
#include "platform/run_error.h"
#include "relay/address.h"
#include "relay/respostas.h"
#include "relay/session.h"
#include "relay/smtp_reply.h"
#include "relay/trace.h"

namespace {
constexpr qsizetype kMaxLine = 64 * 1024;  // a command line longer than this is not SMTP
constexpr qsizetype kMaxComandos = 1000;   // command lines of one message
constexpr qsizetype kMaxGravado = 1024 * 1024;  // bytes of the lines recorded for one message
constexpr qsizetype kMaxMostrado = 512;    // of a client line, what the trace and a box show
const QByteArray kDemasiados = "452 4.5.3 Demasiados comandos nesta mensagem\r\n";
const QByteArray kNaoSuportado = "502 5.5.1 Comando nao suportado\r\n";
const QByteArray kGrande = "552 5.3.4 Mensagem demasiado grande\r\n";
const QByteArray kForaDeOrdem = "503 5.5.1 Comando fora de ordem\r\n";
const QByteArray kCancelada = "501 5.0.0 Autenticacao cancelada\r\n";
const QByteArray kMecanismo = "504 5.5.4 Mecanismo nao suportado\r\n";
const QList<QByteArray> kRespostas = construirRespostas();

struct Contexto {
    DialogoCliente& d;
    Mensagem& m;
    Trace& t;
};

PassoCliente responder(const QByteArray& r) { return {PassoCliente::Responder, r, {}, {}}; }
PassoCliente paraEngine(PassoCliente::Tipo tipo, const QByteArray& linha) { return {tipo, {}, linha, {}}; }

// The next command line. It ends at CR LF; a line that ends in LF alone is taken at once,
// unless a CR LF follows in what has arrived: then the whole is one line with a bare LF.
// What was scanned once is not scanned again while the line grows.
std::optional<QByteArray> linhaComando(QByteArray& entrada, qsizetype& varrido) {
    const qsizetype lf = entrada.indexOf('\n', varrido);
    if (lf < 0 || lf > kMaxLine + 1) {
        varrido = entrada.size();
        if (entrada.size() > kMaxLine) throw RunError{40014, QStringLiteral("Linha de comando demasiado longa")};
        return std::nullopt;
    }
    qsizetype fim = lf + 1;
    if (lf == 0 || entrada[lf - 1] != '\r') {
        const qsizetype crlf = indiceDe(entrada, "\r\n", lf);
        if (crlf >= 0 && crlf <= kMaxLine) fim = crlf + 2;
    }
    varrido = 0;
    QByteArray line = entrada.left(fim);
    entrada.remove(0, fim);
    return line;
}

QByteArray verbo(const QByteArray& line) { return line.left(10).toUpper(); }

// A command line that begins with a blank or a control byte: no command, and its first word
// may hide one.
bool comecaMal(const QByteArray& line) {
    const auto c = static_cast<unsigned char>(line.isEmpty() ? 0 : line[0]);
    return c <= ' ' || c == 0x7f;
}

qsizetype tamanho(const QList<QByteArray>& linhas) {
    qsizetype n = 0;
    for (const QByteArray& l : linhas) n += l.size();
    return n;
}

// One message takes so many command lines and so many bytes of them, no more.
bool excedeLimite(const DialogoCliente& d) { return d.linhas >= kMaxComandos || tamanho(d.comandos) > kMaxGravado; }

// A browser's request line or header: a web page may post SMTP commands to the relay.
// Named for the trace, or empty when the line is not HTTP.
QString pedidoHttp(const QByteArray& line) {
    static const QList<QByteArray> metodos{"GET ", "POST ", "PUT ", "HEAD ", "OPTIONS ", "CONNECT ", "DELETE ", "PATCH ", "TRACE "};
    static const QList<QByteArray> cabecalhos{"HOST:", "USER-AGENT:"};
    const QByteArray inicio = line.left(12).toUpper();
    for (const QByteArray& m : metodos)
        if (inicio.startsWith(m)) return QStringLiteral("o pedido HTTP ") + QString::fromLatin1(m.trimmed());
    for (const QByteArray& c : cabecalhos)
        if (inicio.startsWith(c)) return QStringLiteral("o cabeçalho HTTP ") + QString::fromLatin1(line.left(c.size()));
    return {};
}

void c2p(Contexto& c, const QByteArray& line) {
    c.t.append(QStringLiteral("\r\nC2P:\t"));
    c.t.appendBytes(paraMostrar(c.d, line));
}

void p2c(Trace& t, const QByteArray& reply, bool linhaPropria = true) {
    t.append((linhaPropria ? QStringLiteral("\r\nP2C:\t") : QStringLiteral("P2C:\t")) + QString::fromLatin1(reply));
}

// Records a line for the replay; greeting and AUTH lines before MAIL are kept for a next message.
void gravar(DialogoCliente& d, const QByteArray& line, bool saudacao = false) {
    if (saudacao && !d.mailGravado) d.saudacao.append(line);
    d.comandos.append(line);
}

// A new greeting takes the place of the recorded one; the transaction so far goes, and the
// AUTH lines stay behind it. Lines are told by where they stand, never by what they say: a
// credential may read "EHLO".
PassoCliente saudacaoNova(Contexto& c, const QByteArray& line) {
    c2p(c, line);
    p2c(c.t, kRespostas[kEhlo], false);
    const QList<QByteArray> saudacao = QList<QByteArray>{line} + c.d.saudacao.mid(c.d.saudado ? 1 : 0);
    c.d.saudado = true;
    c.d.saudacao = saudacao;
    c.d.comandos = saudacao;
    c.d.mailGravado = false;
    c.d.transaccao = false;
    c.m.listaDestinatarios.clear();
    c.m.remetente.clear();
    return responder(kRespostas[kEhlo]);
}

PassoCliente recusada(Contexto& c, const QByteArray& line, const QByteArray& reply);

// The next AUTH step: its trace line (never the credentials) and its reply.
PassoCliente passoAuth(Contexto& c, EstadoCliente proximo, const QString& traco, const QByteArray& reply) {
    c.d.estado = proximo;
    c.d.autenticado = c.d.autenticado || proximo == EstadoCliente::Comandos;
    c.t.append(QStringLiteral("\r\nP2C:\t") + traco);
    return responder(reply);
}

// Past the limit each command is refused and counted; the trace keeps one line for them.
PassoCliente demasiados(Contexto& c) {
    c.t.contar(QStringLiteral("demasiados %1").arg(c.d.transaccoes), [](int n) {
        return QStringLiteral("\r\nC2P:\t%1 comandos recusados\r\nP2C:\t").arg(n) + QString::fromLatin1(kDemasiados);
    });
    return responder(kDemasiados);
}

// "*" ends the exchange (RFC 4954): nothing of it is kept for the server. Before MAIL the
// exchange under way is the only one kept beside the greeting.
PassoCliente cancelarAuth(Contexto& c) {
    c.d.comandos.resize(c.d.inicioAuth);
    if (!c.d.mailGravado) c.d.saudacao.resize(c.d.saudado ? 1 : 0);
    c.d.estado = EstadoCliente::Comandos;
    c.t.append(QStringLiteral("\r\nC2P:\t*\r\n"));
    p2c(c.t, kCancelada, false);
    return responder(kCancelada);
}

const QByteArray kPedeSenha = "334 " + Base64Encode("Password:") + "\r\n";

const QByteArray kAutenticado = "235 2.7.0 Autenticado\r\n";

// The token goes on to the server as the client gave it: the relay cannot check it.
PassoCliente autenticacaoOAuth(Contexto& c, const QByteArray& line, bool inlineCredentials) {
    c.t.append(QStringLiteral("\r\nC2P:\t"));
    c.t.appendBytes(paraMostrar(c.d, line).trimmed());
    if (inlineCredentials) return passoAuth(c, EstadoCliente::Comandos, QStringLiteral("235 2.7.0 Autenticado"), kAutenticado);
    return passoAuth(c, EstadoCliente::AuthOAuth, QStringLiteral("334 "), "334 \r\n");
}

// Another AUTH before MAIL takes the place of the one recorded: a server answers a second
// one with 503. The recorded exchange is the greeting's company, one run in the commands.
void esquecerAuth(DialogoCliente& d) {
    const qsizetype saudacao = d.saudado ? 1 : 0;
    const QList<QByteArray> troca = d.saudacao.mid(saudacao);
    if (troca.isEmpty()) return;
    for (qsizetype i = 0; i + troca.size() <= d.comandos.size(); ++i) {
        if (!std::equal(troca.begin(), troca.end(), d.comandos.begin() + i)) continue;
        d.comandos.remove(i, troca.size());
        break;
    }
    d.saudacao.resize(saudacao);
    d.autenticado = false;
    d.servidorAuth.clear();
}

// AUTH LOGIN, PLAIN, XOAUTH2 and OAUTHBEARER, with or without their credentials on the same
// line. Any other mechanism is refused and never replayed.
PassoCliente autenticacao(Contexto& c, const QByteArray& line) {
    const QByteArray mecanismo = mecanismoAuth(line);
    const bool login = mecanismo == "LOGIN";
    if (!login && mecanismo != "PLAIN" && !mecanismoOAuth(mecanismo)) return recusada(c, line, kMecanismo);
    if (!c.d.mailGravado) esquecerAuth(c.d);
    const bool inlineCredentials = respostaInicial(line);
    c.d.inicioAuth = c.d.comandos.size();
    gravar(c.d, line, true);
    c.d.mecanismo = mecanismo;
    if (mecanismoOAuth(mecanismo)) return autenticacaoOAuth(c, line, inlineCredentials);
    if (login) {
        c.t.append(QStringLiteral("\r\nC2P:\tAuth Login"));
        if (inlineCredentials) return passoAuth(c, EstadoCliente::AuthSenha, QStringLiteral("334 Password"), kPedeSenha);
        return passoAuth(c, EstadoCliente::AuthUtilizador, QStringLiteral("334 Username:"),
                         "334 " + Base64Encode("Username:") + "\r\n");
    }
    c.t.append(QStringLiteral("\r\nC2P:\tAuth Plain xxx...xxx"));
    if (inlineCredentials) return passoAuth(c, EstadoCliente::Comandos, QStringLiteral("235 Ok, prossiga"), "235 Ok, prossiga\r\n");
    return passoAuth(c, EstadoCliente::AuthPlain, QStringLiteral("334 "), "334 \r\n");
}

// A credential line is recorded and answered whatever it holds, and never traced.
PassoCliente credencial(Contexto& c, const QByteArray& line) {
    if (line.trimmed() == "*") return cancelarAuth(c);
    gravar(c.d, line, true);
    if (c.d.estado == EstadoCliente::AuthUtilizador)
        return passoAuth(c, EstadoCliente::AuthSenha, QStringLiteral("334 Password"), kPedeSenha);
    if (c.d.estado == EstadoCliente::AuthSenha)
        return passoAuth(c, EstadoCliente::Comandos, QStringLiteral("235 Autenticado"), "235 Autenticado!\r\n");
    if (c.d.estado == EstadoCliente::AuthOAuth)
        return passoAuth(c, EstadoCliente::Comandos, QStringLiteral("235 2.7.0 Autenticado"), kAutenticado);
    return passoAuth(c, EstadoCliente::Comandos, QStringLiteral("235 Ok, prossiga"), "235 Ok, prossiga\r\n");
}

// A line answered by the relay and recorded for the replay.
PassoCliente gravada(Contexto& c, const QByteArray& line, const QByteArray& reply) {
    c2p(c, line);
    p2c(c.t, reply);
    gravar(c.d, line);
    return responder(reply);
}

// A line answered by the relay and never replayed.
PassoCliente recusada(Contexto& c, const QByteArray& line, const QByteArray& reply) {
    c2p(c, line);
    p2c(c.t, reply);
    return responder(reply);
}

PassoCliente mailFrom(Contexto& c, const QByteArray& line) {
    if (c.d.transaccao) return recusada(c, line, kForaDeOrdem);
    const qint64 tamanho = tamanhoDeclarado(line);
    if (tamanho > kTamanhoMaximo) return recusada(c, line, kGrande);
    c.d.tamanho = tamanho;
    c2p(c, line);
    p2c(c.t, kRespostas[kOk], false);
    gravar(c.d, line);
    c.d.mailGravado = true;
    c.d.transaccao = true;
    c.m.remetente = extraiEndereco(line).toLower();
    return responder(kRespostas[kOk]);
}

PassoCliente rcptTo(Contexto& c, const QByteArray& line) {
    const QByteArray endereco = extraiEndereco(line);
    const QString defeito = defeitoEndereco(endereco);
    if (!defeito.isEmpty()) return {PassoCliente::EnderecoInvalido, {}, endereco, defeito};
    c.m.listaDestinatarios = c.m.listaDestinatarios.isEmpty() ? endereco : c.m.listaDestinatarios + ',' + endereco;
    return gravada(c, line, kRespostas[kOk]);
}

PassoCliente dados(Contexto& c, const QByteArray& line) {
    c2p(c, line);
    c.t.append(QStringLiteral("\r\nP2C:") + QString::fromLatin1(kRespostas[kDados]));
    c.d.estado = EstadoCliente::Texto;
    c.d.coletor = Coletor{};
    // The text grows in place, never copied on its way in: room for the size declared, or
    // for the largest text taken. Room not written to costs address space, not memory.
    const qint64 teto = kTamanhoMaximo + 64 * 1024;
    c.d.mensagem = QByteArray();
    c.d.mensagem.reserve(c.d.tamanho > 0 ? std::min(c.d.tamanho + c.d.tamanho / 32 + 4096, teto) : teto);
    c.d.excedido = false;
    gravar(c.d, line);
    return responder(kRespostas[kDados]);
}

// BDAT is not offered: it is refused, and its chunk is skipped rather than read as commands.
PassoCliente bdat(Contexto& c, const QByteArray& line, bool juncao) {
    bool ok = false;
    const qint64 n = line.mid(4).simplified().split(' ').value(0).toLongLong(&ok);
    if (ok && n > 0) c.d.descartar = n;
    if (juncao) return responder(kNaoSuportado);
    return recusada(c, line, kNaoSuportado);
}

// A command while the relay answers by itself.
PassoCliente comando(Contexto& c, const QByteArray& line) {
    const bool solta = quebraSolta(line);
    if (c.d.estado != EstadoCliente::Comandos && !solta) return credencial(c, line);
    const QByteArray up = verbo(line);
    if (up.startsWith("QUIT") && !solta) {
        c2p(c, line);
        c.d.estado = EstadoCliente::Fecho;
        return {PassoCliente::Sair, "221 Bye\r\n", {}, {}};
    }
    if (excedeLimite(c.d)) return demasiados(c);
    ++c.d.linhas;
    if (solta || comecaMal(line)) return recusada(c, line, kRespostas[kErro]);
    if (up.startsWith("HELO") || up.startsWith("EHLO")) return saudacaoNova(c, line);
    if (up.startsWith("BDAT")) return bdat(c, line, false);
    if (up.startsWith("MAIL FROM:")) return mailFrom(c, line);
    if (up.startsWith("RCPT TO:")) return rcptTo(c, line);
    if (up.startsWith("DATA")) return dados(c, line);
    if (up.startsWith("RSET")) {
        c.m.listaDestinatarios.clear();
        c.d.transaccao = false;
    }
    if (linhaAuth(line)) return autenticacao(c, line);
    return gravada(c, line, kRespostas[kOk]);
}

// The text after 354, up to its terminator. Past the size limit it is no longer kept.
PassoCliente texto(Contexto& c, QByteArray& entrada) {
    QByteArray descartado;
    const Colheita colheita = coletar(c.d.coletor, entrada, c.d.excedido ? descartado : c.d.mensagem);
    entrada.remove(0, colheita.consumed);
    if (!c.d.excedido && c.d.mensagem.size() > kTamanhoMaximo + 5) {
        c.d.excedido = true;
        c.d.mensagem = QByteArray();
    }
    if (!colheita.ended) return {};
    if (c.d.excedido) {
        p2c(c.t, kGrande);
        novaTransaccao(c.d, c.m);
        return responder(kGrande);
    }
    c.d.estado = EstadoCliente::Decisao;
    return {PassoCliente::MensagemCompleta, {}, {}, {}};
}

// A line of the joined stage: what begins anything new waits for the upstream session's end.
PassoCliente juncao(Contexto& c, const QByteArray& line) {
    const QByteArray up = verbo(line);
    // Two commands in one line would slip a MAIL FROM past the relay to the server.
    const bool solta = quebraSolta(line) || comecaMal(line);
    const bool novo = linhaAuth(line) || up.startsWith("MAIL FROM:") || up.startsWith("HELO") || up.startsWith("EHLO");
    if (novo && !solta) return paraEngine(PassoCliente::Recomecar, line);
    const bool quit = up.startsWith("QUIT") && !solta;
    if (!quit && excedeLimite(c.d)) return demasiados(c);
    ++c.d.linhas;
    c.t.append(QStringLiteral("\r\nC2S: "));
    c.t.appendBytes(paraMostrar(c.d, line));
    if (solta) return responder(kRespostas[kErro]);
    if (quit) {
        c.d.estado = EstadoCliente::Fecho;
        return paraEngine(PassoCliente::QuitServidor, line);
    }
    if (up.startsWith("RSET")) {
        c.t.append(QStringLiteral("\r\n1C2S: ") + QString::fromLatin1(line) + QStringLiteral("  BTot= ") +
                   QString::number(line.size()));
        return paraEngine(PassoCliente::Recomecar, line);
    }
    if (up.startsWith("BDAT")) return bdat(c, line, true);
    if (up.startsWith("DATA")) return responder(kForaDeOrdem);
    return paraEngine(PassoCliente::ParaServidor, line);
}
}  // namespace

// Nothing behind a line break inside the line is shown: it may be a second command, an AUTH
// among them.
QByteArray paraMostrar(const DialogoCliente& d, const QByteArray& bytes) {
    const EstadoCliente e = d.estado;
    const bool credencial = e == EstadoCliente::AuthUtilizador || e == EstadoCliente::AuthSenha ||
                            e == EstadoCliente::AuthPlain || e == EstadoCliente::AuthOAuth;
    if (credencial) return kMascara + "\r\n";
    if (linhaAuth(bytes)) return authMascarada(bytes) + "\r\n";
    qsizetype fim = 0;
    while (fim < bytes.size() && bytes[fim] != '\r' && bytes[fim] != '\n') ++fim;
    if (fim == bytes.size() && fim <= kMaxMostrado) return bytes;  // a line still arriving
    const QByteArray resto = fim > kMaxMostrado ? " [+" + QByteArray::number(fim - kMaxMostrado) + " bytes]" : QByteArray();
    return bytes.left(std::min(fim, kMaxMostrado)) + resto + "\r\n";
}

PassoCliente passoCliente(DialogoCliente& d, QByteArray& entrada, Mensagem& m, Trace& trace) {
    Contexto c{d, m, trace};
    if (d.descartar > 0) {
        const qsizetype n = static_cast<qsizetype>(std::min<qint64>(d.descartar, entrada.size()));
        entrada.remove(0, n);
        d.descartar -= n;
        if (d.descartar > 0) return {};
    }
    switch (d.estado) {
    case EstadoCliente::Decisao:
    case EstadoCliente::Fecho: return {};
    case EstadoCliente::Texto: return texto(c, entrada);
    default: break;
    }
    const std::optional<QByteArray> line = linhaComando(entrada, d.varrido);
    if (!line) return {};
    if (const QString http = pedidoHttp(*line); !http.isEmpty()) return {PassoCliente::OutroProtocolo, {}, {}, http};
    return d.estado == EstadoCliente::Juncao ? juncao(c, *line) : comando(c, *line);
}

void novaTransaccao(DialogoCliente& d, Mensagem& m) {
    d.estado = EstadoCliente::Comandos;
    d.comandos = d.saudacao;
    d.mailGravado = false;
    d.mensagem = QByteArray();
    d.coletor = Coletor{};
    d.excedido = false;
    d.transaccao = false;
    d.linhas = 0;
    ++d.transaccoes;
    d.tamanho = -1;
    d.varrido = 0;
    m.listaDestinatarios.clear();
    m.remetente.clear();
}
