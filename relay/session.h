#pragma once
// The state of the one mail-client session the relay serves, reset together, and
// the values about the current message that other parts of the relay read.
#include <QByteArray>
#include <QList>
#include <QString>

#include "relay/data_collector.h"

// How the upstream connection is secured: TLS from the first byte, STARTTLS required,
// STARTTLS when the server offers it, or plain.
enum class ModoTls : qint8 { Nenhum, Imediato, Obrigatorio, SeOferecido };
// Where the STARTTLS exchange stands.
enum class FaseTls : qint8 { Nenhuma, Ehlo, StartTls, Negociacao };
// The mode a security setting asks for toward a server on a port.
ModoTls modoTls(const QString& seguranca, quint16 port);

struct Sessao {
    bool emDados = false;
    qint16 indiceServidor = 0;
    bool aEnviar = false;
    bool reencaminhando = false;
    bool traceClientData = true;
    bool firstRcpt = true;
    bool contentLine = false;
    bool rsetSeen = false;
    bool replySent = false;
    bool closing = false;
    bool terminando = false;      // the client said QUIT: nothing more of it is handled
    QList<QByteArray> comandos;
    QByteArray recebido;
    QByteArray mensagem;
    QString destinatariosNovos;
    qint16 indiceCliente = 0;
    qsizetype replayPos = 0;
    qint16 count550 = 0;
    qint16 passoAuth = 0;         // 1 user name, 2 password, 3 done, 4 replayed, 5 AUTH PLAIN credentials
    bool aguardaDecisao = false;  // the message is complete; client input waits for the relay stage
    // Kept when the client stays for another message: the greeting and AUTH lines to replay again.
    QList<QByteArray> saudacao;
    bool mailVisto = false;       // a MAIL FROM was recorded: later lines are not greeting lines
    // Upstream side.
    QByteArray respostaServidor;  // upstream bytes not yet a complete reply
    QByteArray ultimaEnviada;     // the last line sent upstream in the replay
    int credenciais = 0;          // AUTH lines still to be sent, which the trace must not show
    bool textoEnviado = false;
    bool textoRespondido = false;
    bool textoAceite = false;     // the server took the message: it counts as sent, whatever follows
    bool aguardaFecho = false;    // QUIT went upstream; client lines wait for its 221
    bool dadosDirectos = false;   // the client's own DATA text passes straight through
    Coletor coletorDirecto;
    // Upstream security of this connection.
    ModoTls modoTls = ModoTls::Nenhum;
    FaseTls faseTls = FaseTls::Nenhuma;
    QString servidor;             // "host : port" as configured, for the user
};

// Sending decision values.
enum Resposta : qint16 { kNenhuma = 0, kComZarp = 1, kSemZarp = 2, kCancelada = 3 };

struct Mensagem {
    qint16 resposta = kNenhuma;
    bool respondido = false;
    QByteArray listaDestinatarios;
    QByteArray remetente;
};
