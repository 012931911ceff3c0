#pragma once
// The OAuth 2.0 providers Thunderbird knows by a server's host name: once the account's server
// is the relay, Thunderbird finds its provider only through the issuer and scope prefs.
#include <QByteArray>
#include <optional>

struct ProvedorOAuth {
    QByteArray issuer;
    QByteArray scope;
};

// The host itself or a parent domain of it, as Thunderbird looks them up.
std::optional<ProvedorOAuth> provedorOAuth(const QByteArray& host);
