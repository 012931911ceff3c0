#pragma once
// The accounts the assistant pointed at the relay, one sub-key each under the relay's key:
// where each account's mail goes now, and what its own file held before. The assistant
// writes them; the relay reads them to send each sender's mail to its own server.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/registry_store.h"

inline const QString kChaveContas = QStringLiteral("Software\\OSTRALINE\\ZARP Plug-in\\Contas");

struct ContaRedireccionada {
    QString numero;          // the sub-key's name
    QString chave;           // the account in its client: "<file>" or "<file>:<section>"
    QString cliente;         // the client's name as the assistant shows it
    QStringList remetentes;  // lower case
    QString endereco;        // the account's former server, port and security
    quint16 porta = 25;
    QString seguranca;
    QString anterior;        // the lines the redirect changed, as they were (see linhasAnteriores)
};

// Texts the assistant keeps whatever characters they hold (paths, addresses): UTF-8, never a
// one-byte code page.
QString lerTextoUtf8(Hive hive, const QString& chave, const QString& nome);
bool gravarTextoUtf8(const QString& chave, const QString& nome, const QString& texto);

// In the order of their numbers.
QList<ContaRedireccionada> contasRedireccionadas();
std::optional<ContaRedireccionada> contaRedireccionada(const QString& chave);
// The account whose senders hold this envelope sender; the first by number when several do.
std::optional<ContaRedireccionada> contaDoRemetente(const QList<ContaRedireccionada>& contas, const QByteArray& remetente);
std::optional<ContaRedireccionada> contaDoRemetente(const QByteArray& remetente);
// Writes the account whole; one without a number gets the next free one. False when the store fails.
bool gravarContaRedireccionada(ContaRedireccionada& c);
bool apagarContaRedireccionada(const QString& numero);

// "Anterior": one line per key the redirect changed, "<file> <section> <key>" and, when the
// key had a line, " <line>"; every field percent-encoded, so any byte survives a REG_SZ.
struct LinhaAnterior {
    QString ficheiro;
    QByteArray seccao;
    QByteArray chave;
    std::optional<QByteArray> linha;
};
QString escreverAnteriores(const QList<LinhaAnterior>& linhas);
QList<LinhaAnterior> lerAnteriores(const QString& texto);
