#pragma once
// The relay as an SMTP client of the upstream server: the recorded dialogue goes out one
// command at a time and every reply is judged against the command it answers, so that
// no reply can ever stand for another. It never touches a socket: each step tells the
// engine what to do.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "relay/smtp_reply.h"

class Trace;

// How the upstream connection is secured: TLS from the first byte, STARTTLS required,
// STARTTLS when the server offers it, or plain.
enum class ModoTls : qint8 { Nenhum, Imediato, Obrigatorio, SeOferecido };
// The mode a security setting asks for toward a server on a port.
ModoTls modoTls(const QString& seguranca, quint16 port);

// What the replay waits for: the reply to the command it sent last.
enum class Espera : qint8 {
    Saudacao,       // 220, the server's greeting
    EhloTls,        // 250 to the EHLO that looks for STARTTLS
    StartTls,       // 220 to STARTTLS
    Negociacao,     // the TLS handshake after STARTTLS
    Ehlo,           // 250 to the greeting line
    Auth,           // 334 to go on, 235 when done
    AuthRecusada,   // the final reply after the empty line that answers an OAuth error challenge
    Mail,           // 250
    Rcpt,           // 250 or 251
    Noop,           // 250, to NOOP and RSET
    Outro,          // a command the relay does not know: any reply but 3xx and 421
    Data,           // 354
    Texto,          // 250: the server took the message
    Juncao,         // nothing: the message was taken, the client's own commands may follow
    Reencaminhado,  // the reply to a client command of the joined stage
    Fim,            // the upstream session is over
};

struct Reproducao {
    Espera espera = Espera::Saudacao;
    ModoTls modoTls = ModoTls::Nenhum;
    qsizetype posicao = 0;      // the next recorded line to send
    int credenciais = 0;        // credential lines of the AUTH under way not sent yet
    bool servidorAuth = false;  // the server's reply to the greeting line lists AUTH
    bool oauth = false;         // the AUTH under way is XOAUTH2 or OAUTHBEARER
    QString estadoToken;        // the "status" of the server's OAuth error challenge
    bool primeiroRcpt = true;   // no recipient of this transaction went to the service yet
    qint16 count550 = 0;
    QByteArray enviada;         // the last command sent, sent again after a 550
    bool respondeu = false;     // the server said anything at all
    LeitorRespostas leitor;
};

// The server took the message: nothing that follows can unsay it.
bool mensagemAceite(const Reproducao& r);

// What the replay needs to know of the message.
struct ContextoReplay {
    bool comZarp = false;
    QByteArray caixaZarp;      // the service's proxy mailbox
    bool autenticado = false;  // the client went through AUTH
};

struct PassoServidor {
    enum Tipo : qint8 {
        Enviar,       // linha goes to the server
        IniciarTls,   // the server agreed to STARTTLS: the handshake comes next
        Aceite,       // the server took the text: resposta answers the client's "."; dados is what came with it
        ParaCliente,  // resposta answers a client command of the joined stage
        Falha,        // the message ends: razao and legenda for the user, resposta for the client
        FalhaTls,     // no secure connection: razao says why, resposta (when given) is for the client
    };
    Tipo tipo = Enviar;
    QByteArray linha;
    QByteArray resposta;
    QString razao;
    QString legenda;
    QByteArray dados;  // what the server said last, for the trace
};

// Of the server's bytes, what the trace and a box show.
inline constexpr qsizetype kMaxDados = 512;

// The relay's own answer to a "." it cannot vouch for.
inline const QByteArray kRespostaInesperada = "451 4.3.0 Resposta inesperada do servidor\r\n";
// A dialogue with credentials toward a server that offers no STARTTLS.
inline const QByteArray kSemLigacaoSegura = "451 4.7.0 O servidor nao oferece ligacao segura\r\n";
// The server refused the client's OAuth 2.0 token.
inline const QByteArray kTokenRecusado = "535 5.7.8 Autenticacao recusada pelo servidor\r\n";

// The first step once connected: the server's greeting is awaited, nothing is sent.
void iniciarReplay(Reproducao& r, ModoTls modo);
// The step the server's bytes so far call for; none while no reply is complete. A reply with
// more behind it answers a command that was never sent, except a 250 to the text: once the
// server took the message nothing unsays it, and what came with that reply is in dados.
std::optional<PassoServidor> lerServidor(Reproducao& r, QList<QByteArray>& comandos, const ContextoReplay& c, Trace& t);
// Judges one complete reply against the command the replay waits on.
PassoServidor respostaServidor(Reproducao& r, QList<QByteArray>& comandos, const ContextoReplay& c,
                               const QByteArray& reply, Trace& t);
// After the STARTTLS handshake: the greeting line again, now encrypted.
PassoServidor aposTls(Reproducao& r, const QList<QByteArray>& comandos, Trace& t);
// Bytes from the server that are no reply, or more replies than commands.
PassoServidor falhaProtocolo(const QString& detalhe, const QByteArray& dados = {});
// The joined stage: a client command passed on, and the end of the upstream session: its
// QUIT goes out and its answer is not waited for.
PassoServidor reencaminhar(Reproducao& r, const QByteArray& linha);
PassoServidor terminarServidor(Reproducao& r);
