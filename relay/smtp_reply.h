#pragma once
// SMTP replies and lines as bytes: the upstream's replies out of whatever chunks TCP
// makes, and the small tests both sides of the relay make on a line.
#include <QByteArray>
#include <QString>

// Reads upstream replies, each byte looked at once. A line beyond 4 KiB, 64 KiB without
// a complete reply, a line that is no reply line, or continuation lines with another
// code, are faults: nothing after them can be trusted.
struct LeitorRespostas {
    QByteArray pendente;  // bytes not yet part of a complete reply
    qsizetype linha = 0;  // where the line under scan begins
    qsizetype lido = 0;   // how far pendente was scanned
};

struct Leitura {
    enum Tipo : qint8 { Incompleta, Resposta, Invalida };
    Tipo tipo = Incompleta;
    QByteArray resposta;  // with Resposta: every line, CR LF included
    QString motivo;       // with Invalida
};

void acrescentar(LeitorRespostas& l, const QByteArray& chunk);
// The next complete reply, if the bytes so far hold one.
Leitura lerResposta(LeitorRespostas& l);
// Bytes arrived that no reply taken so far accounts for.
inline bool temPendente(const LeitorRespostas& l) { return !l.pendente.isEmpty(); }

// The reply's three-digit code, 0 when it has none.
int codigo(const QByteArray& reply);
// The enhanced status code after the basic one ("5.7.1"), empty when there is none.
QByteArray codigoEnhanced(const QByteArray& reply);

// A command line (with its CR LF) that holds a bare CR or LF: a server would read two commands.
bool quebraSolta(const QByteArray& line);

// A greeting command: EHLO or HELO, in any letter case.
bool eSaudacao(const QByteArray& line);

// "EHLO" and this machine's name, for when there is no client's greeting to use.
QByteArray ehloProprio();

// An EHLO reply lists the extension: a line after the first begins with its keyword,
// in any letter case ("250-auth plain", "250 AUTH=LOGIN").
bool ofereceExtensao(const QByteArray& reply, const QByteArray& keyword);
