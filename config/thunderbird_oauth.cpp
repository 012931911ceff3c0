/*
 * Maps a server host name to the OAuth issuer and scope Thunderbird would use, by a fixed table of
 * domains. provedorOAuth trims and lowercases the host. It then tries the host and each shorter
 * parent domain against the table, in table order, and returns the first entry that is equal.
 */
#include "config/thunderbird_oauth.h"

#include <utility>

namespace {
// Scopes are space-separated lists; several domains share one constant.
const QByteArray kGoogle = "https://mail.google.com/ https://www.googleapis.com/auth/carddav https://www.googleapis.com/auth/calendar";
const QByteArray kMicrosoft =
    "https://outlook.office.com/IMAP.AccessAsUser.All https://outlook.office.com/POP.AccessAsUser.All "
    "https://outlook.office.com/SMTP.Send offline_access";
const QByteArray kFastmail =
    "https://www.fastmail.com/dev/protocol-imap https://www.fastmail.com/dev/protocol-pop "
    "https://www.fastmail.com/dev/protocol-smtp https://www.fastmail.com/dev/protocol-carddav "
    "https://www.fastmail.com/dev/protocol-caldav";

// Domain → issuer and the scope Thunderbird asks a new token for.
const std::pair<const char*, ProvedorOAuth> kProvedores[] = {
    {"gmail.com", {"accounts.google.com", kGoogle}},
    {"googlemail.com", {"accounts.google.com", kGoogle}},
    {"office365.com", {"login.microsoftonline.com", kMicrosoft}},
    {"outlook.com", {"login.microsoftonline.com", kMicrosoft}},
    {"hotmail.com", {"login.microsoftonline.com", kMicrosoft}},
    {"mail.yahoo.com", {"login.yahoo.com", "mail-w"}},
    {"aol.com", {"login.aol.com", "mail-w"}},
    {"mail.ru", {"o2.mail.ru", "mail.imap"}},
    {"yandex.com", {"oauth.yandex.com", "mail:smtp"}},
    {"fastmail.com", {"www.fastmail.com", kFastmail}},
    {"comcast.net", {"comcast.net", "https://email.comcast.net/ profile openid"}},
};
}  // namespace

std::optional<ProvedorOAuth> provedorOAuth(const QByteArray& host) {
    QByteArray h = host.trimmed().toLower();
    // The loop stops once no dot is left, so a bare label is never looked up. smtp.gmail.com tries
    // itself, then gmail.com, which matches. example.org tries itself, then "org" fails the loop
    // test and nothing is returned.
    while (h.contains('.')) {
        for (const auto& [dominio, p] : kProvedores)
            if (h == dominio) return p;
        h = h.mid(h.indexOf('.') + 1);
    }
    return std::nullopt;
}
