#pragma once
// Upstream SMTP replies arrive in whatever TCP chunks the network makes; a reply is
// complete at its final line (the one whose fourth character is not "-").
#include <QByteArray>
#include <optional>

// Takes the first complete reply off the front of the buffer, if there is one.
std::optional<QByteArray> takeReply(QByteArray& buffer);

// A command line (with its CR LF) that holds a bare CR or LF: a server would read two commands.
bool quebraSolta(const QByteArray& line);

// A greeting command: EHLO or HELO, in any letter case.
bool eSaudacao(const QByteArray& line);

// "EHLO" and this machine's name, for when there is no client's greeting to use.
QByteArray ehloProprio();

// An EHLO reply lists the extension: a line after the first begins with its keyword,
// in any letter case ("250-auth plain", "250 AUTH=LOGIN").
bool ofereceExtensao(const QByteArray& reply, const QByteArray& keyword);
