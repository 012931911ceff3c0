#pragma once
// The user's certificates on PKCS #11 tokens (smart cards, USB tokens, NSS databases), and
// signing with a key that never leaves its token. A module stays loaded, and a token logged
// in, while the program runs: the next signature does not ask for the PIN again.
#include <QList>

#include "platform/certificate_component.h"
#include "platform/pkcs11_modules.h"

// The certificates of every token present that have their private key on the same token.
QList<Certificado> certificadosDosTokens(const QList<ModuloPkcs11>& modulos);

// Signs on the certificate's token. The PIN is asked through prompt (never retried: a card
// locks after a few wrong ones); a reader with its own PIN pad asks nothing, and aviso says so.
SignResult assinarNoToken(const Certificado& signer, const QList<QByteArray>& cadeia, const QList<QByteArrayView>& conteudo,
                          const QDateTime& quando, const PasswordPrompt& prompt, const std::function<void(const QString&)>& aviso);

// Lets every module go, and with them every login (a test that builds its tokens anew).
void esquecerTokens();
