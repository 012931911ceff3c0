#include "relay/data_collector.h"

#include <cstring>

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
    const char* begin = in.constData() + from;
    const size_t n = static_cast<size_t>(in.size() - from);
    const void* cr = std::memchr(begin, '\r', n);
    const size_t limit = cr ? static_cast<size_t>(static_cast<const char*>(cr) - begin) : n;
    const void* lf = std::memchr(begin, '\n', limit);
    const char* hit = lf ? static_cast<const char*>(lf) : cr ? static_cast<const char*>(cr) : nullptr;
    return hit ? hit - in.constData() : in.size();
}
}  // namespace

// Well-formed stretches of the chunk are copied in one piece; only what must change
// (a loose line break, a lone dot, the end) is written on its own.
Colheita coletar(Coletor& s, const QByteArray& in, QByteArray& out) {
    const char* p = in.constData();
    const qsizetype n = in.size();
    qsizetype i = 0;
    qsizetype span = 0;  // in[span, i) is still to be copied as it is
    const auto flush = [&](qsizetype upto) {
        if (upto > span) out.append(p + span, upto - span);
        span = upto;
    };
    if (s.pendingCr && n > 0) {
        s.pendingCr = false;
        const bool lf = p[0] == '\n';
        i = span = lf ? 1 : 0;
        if (endLine(s, lf ? Fim::CrLf : Fim::Bare, out)) return {i, true};
    }
    while (i < n) {
        const char c = p[i];
        if (c == '\r' && i + 1 == n) {
            flush(i);
            s.pendingCr = true;
            return {n, false};
        }
        if (c == '\r' && p[i + 1] == '\n' && !s.heldDot) {
            i += 2;
            s = Coletor{};
            continue;
        }
        if (c == '\r' || c == '\n') {
            const bool crlf = c == '\r' && p[i + 1] == '\n';
            flush(i);
            i += crlf ? 2 : 1;
            span = i;
            if (endLine(s, crlf ? Fim::CrLf : Fim::Bare, out)) return {i, true};
            continue;
        }
        const qsizetype j = nextBreak(in, i);
        if (!s.lineStarted && j - i == 1 && c == '.') {
            flush(i);
            span = j;
            s.heldDot = true;
        } else if (s.heldDot) {
            flush(i);
            out.append('.');
            s.heldDot = false;
        }
        s.lineStarted = true;
        i = j;
    }
    flush(n);
    return {n, false};
}
