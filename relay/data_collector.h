#pragma once
// Collects message text after DATA. Text passes byte for byte, but a bare CR or LF
// becomes CR LF and a lone "." line that only looks like the end because of such a
// line break becomes "..", so that no server downstream finds an end inside the text.
// Only CR LF "." CR LF (or "." CR LF opening the text) ends the message.
#include <QByteArray>

struct Coletor {
    bool afterCrLf = true;   // the current line follows a CR LF, or opens the text
    bool lineStarted = false;
    bool heldDot = false;    // the line so far is a lone ".", not yet written
    bool pendingCr = false;  // the last chunk ended with CR
};

struct Colheita {
    qsizetype consumed = 0;  // bytes of the chunk taken; the rest follows the message
    bool ended = false;
};

Colheita coletar(Coletor& state, const QByteArray& chunk, QByteArray& out);
