#pragma once
// Requests to the update server: where it is, what is trusted, where redirects may lead, the
// date stamp.
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

class QNetworkReply;

// A GET request checked against the system's and the user's trusted roots, with redirects left
// to seguirSoHttps.
QNetworkRequest pedidoActualizacao(const QUrl& url);
// Follows a redirect only to an https address; the request already caps them at five.
void seguirSoHttps(QNetworkReply* resposta);
// Only https and http are fetched; http can only come from the administrator's machine-wide address.
bool esquemaAceite(const QUrl& url);

// The update server: the machine-wide "Endereco Actualizacao", else the built-in https address.
QUrl enderecoActualizacao();

// Today's date and the time with every "-" taken out: it only keeps caches from answering.
QString carimbo();
// The update server's address with one of its fixed paths and the stamp after it.
QUrl enderecoServidor(const QString& caminho);
