#pragma once
// Upstream SMTP replies arrive in whatever TCP chunks the network makes; a reply is
// complete at its final line (the one whose fourth character is not "-").
#include <QByteArray>
#include <optional>

// Takes the first complete reply off the front of the buffer, if there is one.
std::optional<QByteArray> takeReply(QByteArray& buffer);
