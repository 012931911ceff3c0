#pragma once
// The mail accounts of a client in the current user's store.
#include <QList>
#include <QString>

struct ContaCorreio {
    QString nome;
    QString email;
    QString servidor;
    qint32 porta = 0;
    QString chave;
    QString seguranca{};  // toward the server, as the relay names it: "STARTTLS", "SSL/TLS", "Nenhuma", "Automatica"
};

// Client codes: 1 and 2 messaging profiles (binary texts), 3 and 4 accounts managers.
// Throws RunError when the store is there but cannot be read.
QList<ContaCorreio> getUtilizadores(int tipoCliente, const QString& chaveContas);
