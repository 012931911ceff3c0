#pragma once
// Proof that a downloaded updater is the service's own: a detached signature over its bytes by
// one of the update signers whose keys the administrator put in place.
#include <QByteArray>
#include <QString>

// The machine-wide path of the signers' PEM file; empty when updates are not signed.
QString chaveActualizacao();

// The signature's path beside the updater's: "/zarp/updater.exe?" gives "/zarp/updater.exe.sig?".
QString caminhoAssinatura(const QString& caminhoActualizador);

// True when assinatura (a CMS SignedData in DER or PEM, or a raw Ed25519 signature) verifies
// over dados with a key of the PEM bytes (public keys or certificates). Otherwise false, and
// motivo says why.
bool assinaturaConfere(const QByteArray& dados, const QByteArray& assinatura, const QByteArray& pemChaves, QString& motivo);

// Fetches the updater's signature and checks the downloaded file against the signers' keys.
// Empty when it verifies, or when updates are not signed; otherwise why it did not.
QString verificarActualizador(const QString& caminhoActualizador, const QString& ficheiro);
