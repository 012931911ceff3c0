#pragma once
// The relay as the mail client's SMTP server: it answers every command itself, records
// the lines for the replay and collects the text. It never touches a socket: each step
// tells the engine what to do.
#include <QByteArray>
#include <QList>
#include <QString>

#include "relay/credenciais.h"
#include "relay/data_collector.h"

class Trace;
struct Mensagem;

// The size the relay offers in its EHLO reply; a larger message is refused.
inline constexpr qint64 kTamanhoMaximo = 26214400;

enum class EstadoCliente : qint8 {
    Comandos,        // commands, answered by the relay
    AuthUtilizador,  // AUTH LOGIN: the user name line comes next
    AuthSenha,       // AUTH LOGIN: the password line comes next
    AuthPlain,       // AUTH PLAIN: the credentials line comes next
    AuthOAuth,       // AUTH XOAUTH2 or OAUTHBEARER: the token line comes next
    Texto,           // the message text after DATA
    Decisao,         // the text is whole and waits for its answer; later input waits too
    Juncao,          // the server took the text: the client's lines go on to it
    Fecho,           // the client said QUIT
};

struct PassoCliente {
    enum Tipo : qint8 {
        Incompleto,        // more bytes are needed
        Responder,         // resposta goes to the client
        Sair,              // QUIT: resposta goes to the client, then the session ends
        EnderecoInvalido,  // the recipient linha is unusable for the reason defeito; the session ends
        MensagemCompleta,  // the text is whole: decide how it goes
        ParaServidor,      // joined: linha goes to the server, whose reply goes to the client
        QuitServidor,      // joined: the client's QUIT
        Recomecar,         // joined: linha begins something new once the upstream session ended
        OutroProtocolo,    // the client speaks HTTP (defeito says what): the connection closes at once
    };
    Tipo tipo = Incompleto;
    QByteArray resposta;
    QByteArray linha;
    QString defeito;
};

struct DialogoCliente {
    EstadoCliente estado = EstadoCliente::Comandos;
    QList<QByteArray> comandos;  // recorded for the replay; the text becomes the last line
    QList<QByteArray> saudacao;  // greeting and AUTH lines, replayed again for a next message
    bool saudado = false;        // saudacao begins with the client's greeting; the rest is its AUTH exchange
    bool mailGravado = false;    // comandos holds a MAIL FROM: AUTH lines now belong to this message alone
    QByteArray mensagem;         // the text as received after 354, terminator included
    Coletor coletor;
    qint64 tamanho = -1;         // the size MAIL FROM declared, -1 when none
    qint64 descartar = 0;        // bytes of a refused BDAT chunk still to be skipped
    qsizetype varrido = 0;       // input at the front already seen to hold no line end
    QByteArray mecanismo;        // the SASL mechanism of the AUTH under way or done last
    qsizetype inicioAuth = 0;    // where the AUTH under way begins in comandos
    bool autenticado = false;    // the client went through AUTH
    QString servidorAuth;        // "host:port" its credentials went to plainly; they go nowhere else
    bool excedido = false;       // the text grew past the size limit and is no longer kept
    bool transaccao = false;     // MAIL FROM was taken, and neither RSET nor a greeting came since
    int linhas = 0;              // command lines of this message, answered or refused
    int transaccoes = 0;         // messages begun in this session
};

// Handles one line, or one stretch of the text, off the front of entrada. Throws
// RunError for a line longer than any SMTP line.
PassoCliente passoCliente(DialogoCliente& d, QByteArray& entrada, Mensagem& m, Trace& trace);

// The first line of client bytes as a trace or a box may show it: a credential line, or an
// AUTH line, never in clear.
QByteArray paraMostrar(const DialogoCliente& d, const QByteArray& bytes);

// Another message in the same connection: the greeting and AUTH lines stay, the rest goes.
void novaTransaccao(DialogoCliente& d, Mensagem& m);
