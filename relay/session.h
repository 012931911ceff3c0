#pragma once
// The state of the one mail-client session the relay serves, reset together, and
// the values about the current message that other parts of the relay read.
#include <QByteArray>
#include <QList>
#include <QString>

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
    QList<QByteArray> comandos;
    QByteArray recebido;
    QByteArray mensagem;
    QString destinatariosNovos;
    qint16 indiceCliente = 0;
    qint16 replayPos = 0;
    qint16 count550 = 0;
    qint16 passoAuth = 0;         // 1 user name, 2 password, 3 done, 4 replayed, 5 AUTH PLAIN credentials
    bool aguardaDecisao = false;  // the message is complete; client input waits for the relay stage
};

// Sending decision values.
enum Resposta : qint16 { kNenhuma = 0, kComZarp = 1, kSemZarp = 2, kCancelada = 3 };

struct Mensagem {
    qint16 resposta = kNenhuma;
    bool respondido = false;
    QByteArray listaDestinatarios;
    QByteArray remetente;
};
