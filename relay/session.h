#pragma once
// The one mail-client session the relay serves, reset together: its two sides and what
// the engine keeps between them; and the values about the current message that other
// parts of the relay read.
#include <QByteArray>
#include <QString>

#include "relay/client_dialogue.h"
#include "relay/replay.h"

struct Sessao {
    DialogoCliente cliente;    // the relay as the mail client's server
    Reproducao servidor;       // the relay as the upstream server's client
    qint16 indiceCliente = 0;
    qint16 indiceServidor = 0;
    bool aEnviar = false;      // a mail client is being served
    QByteArray recebido;       // the data at hand, for an error box
    QString destinatariosNovos;
    QString nomeServidor;      // "host : port" as configured, for the user
};

// Sending decision values.
enum Resposta : qint16 { kNenhuma = 0, kComZarp = 1, kSemZarp = 2, kCancelada = 3 };

struct Mensagem {
    qint16 resposta = kNenhuma;
    bool respondido = false;
    QByteArray listaDestinatarios;
    QByteArray remetente;
};
