#include "relay/data_collector.h"

namespace {
enum class Fim { CrLf, Bare };

// Closes the current line; true when it was the end of the message.
bool endLine(Coletor& s, Fim kind, QByteArray& out) {
    bool ended = false;
    if (s.heldDot) {
        ended = kind == Fim::CrLf && s.afterCrLf;
        out.append(ended ? ".\r\n" : "..\r\n");
    } else {
        out.append("\r\n");
    }
    s = Coletor{kind == Fim::CrLf, false, false, false};
    if (ended) s = Coletor{};
    return ended;
}

qsizetype nextBreak(const QByteArray& in, qsizetype from) {
    const char* p = in.constData();
    for (qsizetype i = from; i < in.size(); ++i)
        if (p[i] == '\r' || p[i] == '\n') return i;
    return in.size();
}

void content(Coletor& s, const QByteArray& in, qsizetype from, qsizetype to, QByteArray& out) {
    if (!s.lineStarted && to - from == 1 && in[from] == '.') {
        s.heldDot = true;
    } else {
        if (s.heldDot) out.append('.');
        s.heldDot = false;
        out.append(in.constData() + from, to - from);
    }
    s.lineStarted = true;
}
}  // namespace

Colheita coletar(Coletor& s, const QByteArray& in, QByteArray& out) {
    qsizetype i = 0;
    const qsizetype n = in.size();
    if (s.pendingCr && n > 0) {
        s.pendingCr = false;
        const bool lf = in[0] == '\n';
        if (lf) i = 1;
        if (endLine(s, lf ? Fim::CrLf : Fim::Bare, out)) return {i, true};
    }
    while (i < n) {
        const char c = in[i];
        if (c == '\r') {
            if (i + 1 == n) {
                s.pendingCr = true;
                return {n, false};
            }
            const bool lf = in[i + 1] == '\n';
            i += lf ? 2 : 1;
            if (endLine(s, lf ? Fim::CrLf : Fim::Bare, out)) return {i, true};
        } else if (c == '\n') {
            ++i;
            endLine(s, Fim::Bare, out);
        } else {
            const qsizetype j = nextBreak(in, i);
            content(s, in, i, j, out);
            i = j;
        }
    }
    return {n, false};
}
