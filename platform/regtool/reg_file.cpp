/*
 * Reads and writes the text form of registry export files: a fixed header line, then "[key]" lines
 * each followed by "name"=data lines, with CRLF line ends and UTF-8 text. Writing turns sections
 * into that text and gives up on any key path or value name that holds a line break. Reading drops
 * a byte-order mark, splits and trims lines, joins value lines continued with a trailing
 * backslash, checks the header, then fills sections one line at a time. The first bad line stops
 * the parse with its line number and leaves no sections. parseKeyName and fullKeyName convert
 * between key text and a hive plus path.
 */
#include "platform/regtool/reg_file.h"

#include <QtEndian>

namespace {

constexpr char kHeader[] = "Windows Registry Editor Version 5.00";
constexpr char kEol[] = "\r\n";

// fullKeyName takes kRoots[0] for the current user and kRoots[1] otherwise, so the order of
// entries matters.
struct Root {
    Hive hive;
    const char* longName;
    const char* shortName;
};
constexpr Root kRoots[] = {
    {Hive::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {Hive::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
};

std::optional<Hive> hiveNamed(const QString& root) {
    for (const Root& r : kRoots)
        if (root.compare(QLatin1String(r.longName), Qt::CaseInsensitive) == 0 ||
            root.compare(QLatin1String(r.shortName), Qt::CaseInsensitive) == 0)
            return r.hive;
    return std::nullopt;
}

bool isHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// An empty run counts as not hex, so an empty byte or type number is rejected.
bool allHex(QStringView s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (!isHexDigit(c)) return false;
    return true;
}

// A line break in a name would split its line and break the line-based format.
bool hasLineBreak(const QString& s) { return s.contains(u'\r') || s.contains(u'\n'); }

// ---- writing ----

QString quoted(const QString& s) {
    // A backslash or quote gets a backslash before it, so a\b"c becomes "a\\b\"c"; takeQuoted
    // undoes exactly these two escapes.
    QString out(u'"');
    for (QChar c : s) {
        if (c == u'\\' || c == u'"') out += u'\\';
        out += c;
    }
    return out + u'"';
}

// Text that survives the quoted form unchanged; anything else goes out as hex(1).
bool isPlainText(const QByteArray& b) {
    // Rules out NUL, CR and LF. The round trip through QString catches invalid UTF-8, which would
    // come back changed.
    if (b.contains('\0') || b.contains('\r') || b.contains('\n')) return false;
    return QString::fromUtf8(b).toUtf8() == b;
}

// Lowercase bytes joined by commas: 0A FF gives "0a,ff".
QString hexList(const QByteArray& b) { return QString::fromLatin1(b.toHex(',')); }

QString valueData(const RegFileValue& v) {
    if (v.remove) return QStringLiteral("-");
    // REG_SZ data that is not plain text falls through to the last line and is written as
    // "hex(1):".
    if (v.type == REG_SZ && isPlainText(v.data)) return quoted(QString::fromUtf8(v.data));
    // 16 gives "dword:00000010". DWORD data that is not exactly 4 bytes is written as "hex(4):".
    if (v.type == REG_DWORD && v.data.size() == 4)
        return QString::asprintf("dword:%08x", qFromLittleEndian<quint32>(v.data.constData()));
    if (v.type == REG_BINARY) return QStringLiteral("hex:") + hexList(v.data);
    // The type number is written in hex, so type 11 becomes "hex(b):".
    return QStringLiteral("hex(%1):").arg(v.type, 0, 16) + hexList(v.data);
}

QString valueLine(const RegFileValue& v) {
    // The default value is written as @.
    return (v.name.isEmpty() ? QStringLiteral("@") : quoted(v.name)) + u'=' + valueData(v);
}

QString sectionLine(const RegFileSection& s) {
    // "[-" marks a key to delete.
    return QStringLiteral("[") + (s.remove ? QStringLiteral("-") : QString()) + fullKeyName(s.key) + u']';
}

// ---- reading ----

struct Line {
    // The 1-based physical line number, used in error messages.
    int number = 0;
    QString text;
};

bool failAt(RegParseResult& r, int line, const QString& message) {
    r.error = RegParseError{line, message};
    return false;
}

bool decodeLines(const QByteArray& bytes, QList<Line>& lines, RegParseResult& r) {
    // A UTF-8 byte-order mark is dropped before splitting.
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    const QList<QByteArray> raw = body.split('\n');
    for (int i = 0; i < raw.size(); ++i) {
        QByteArray line = raw[i];
        // Both CRLF and LF line ends are accepted.
        if (line.endsWith('\r')) line.chop(1);
        const QString text = QString::fromUtf8(line);
        if (text.toUtf8() != line) return failAt(r, i + 1, QStringLiteral("the line is not valid UTF-8"));
        // Lines are trimmed, so indentation and trailing spaces never matter; a final newline
        // leaves an empty last line, which the parser skips.
        lines.append(Line{i + 1, text.trimmed()});
    }
    return true;
}

// A value line ending in "\" goes on in the next line (long hex lists).
QList<Line> joinContinuations(const QList<Line>& lines) {
    QList<Line> out;
    bool open = false;
    for (const Line& l : lines) {
        // A continued line is appended to the previous joined line, which keeps the number of its
        // first physical line, so errors report where the value began.
        if (open)
            out.last().text += l.text;
        else
            out.append(l);
        QString& t = out.last().text;
        // Only value lines (starting with a quote or @) continue. The test runs on the joined
        // text, so a chain of backslash-ended lines becomes one line.
        open = (t.startsWith(u'"') || t.startsWith(u'@')) && t.endsWith(u'\\');
        if (open) t.chop(1);
    }
    return out;
}

std::optional<QString> takeQuoted(QStringView text, qsizetype& pos) {
    // pos must sit on the opening quote; on success it is left just past the closing quote.
    if (pos >= text.size() || text[pos] != u'"') return std::nullopt;
    QString out;
    for (++pos; pos < text.size(); ++pos) {
        QChar c = text[pos];
        if (c == u'"') {
            ++pos;
            return out;
        }
        if (c == u'\\') {
            if (++pos >= text.size()) return std::nullopt;
            c = text[pos];
            if (c != u'\\' && c != u'"') return std::nullopt;
        }
        out += c;
    }
    return std::nullopt;
}

QString parseHex(QStringView list, QByteArray& out) {
    // An empty list gives no bytes, so "hex:" alone means empty data.
    if (list.trimmed().isEmpty()) return {};
    for (QStringView part : list.split(u',')) {
        const QStringView t = part.trimmed();
        // Each comma-separated entry must be one or two hex digits, with spaces allowed around it:
        // "0a, f" gives 0x0A 0x0F. An empty entry, as from ",," or a trailing comma, fails.
        if (t.size() > 2 || !allHex(t)) return QStringLiteral("bad hex byte '%1'").arg(t);
        out.append(char(t.toUInt(nullptr, 16)));
    }
    return {};
}

QString parseText(QStringView data, RegFileValue& v) {
    qsizetype pos = 0;
    const auto text = takeQuoted(data, pos);
    if (!text) return QStringLiteral("the text is not a properly quoted string");
    // Anything after the closing quote, such as a second string, is refused.
    if (pos != data.size()) return QStringLiteral("unexpected characters after the closing quote");
    v.data = text->toUtf8();
    return {};
}

QString parseDword(QStringView digits, RegFileValue& v) {
    // Exactly eight digits always fit 32 bits: "dword:00000010" gives 16.
    if (digits.size() != 8 || !allHex(digits)) return QStringLiteral("dword data must be exactly 8 hex digits");
    v.type = REG_DWORD;
    v.data.resize(4);
    qToLittleEndian<quint32>(digits.toUInt(nullptr, 16), v.data.data());
    return {};
}

QString parseTypedHex(QStringView rest, RegFileValue& v) {
    // rest follows "hex(": "7):61,00" gives close 1, number "7", type 7 and bytes 61 00. A close
    // below 1 covers both a missing "):" and an empty number.
    const qsizetype close = rest.indexOf(u"):");
    const QStringView number = rest.left(std::max<qsizetype>(close, 0));
    if (close < 1 || number.size() > 8 || !allHex(number))
        return QStringLiteral("hex(N): needs a hex type number");
    v.type = number.toUInt(nullptr, 16);
    return parseHex(rest.mid(close + 2), v.data);
}

QString parseData(QStringView data, RegFileValue& v) {
    // "-" as data marks the value for deletion.
    if (data == u"-") {
        v.remove = true;
        return {};
    }
    // Prefixes are tried in this order and compared case-insensitively.
    if (data.startsWith(u'"')) return parseText(data, v);
    if (data.startsWith(u"dword:", Qt::CaseInsensitive)) return parseDword(data.mid(6), v);
    if (data.startsWith(u"hex:", Qt::CaseInsensitive)) {
        v.type = REG_BINARY;
        return parseHex(data.mid(4), v.data);
    }
    if (data.startsWith(u"hex(", Qt::CaseInsensitive)) return parseTypedHex(data.mid(4), v);
    return QStringLiteral("unrecognised value data '%1'").arg(data);
}

bool parseSection(const Line& line, RegParseResult& r) {
    // The caller has already seen the opening '['; both brackets are stripped here.
    if (!line.text.endsWith(u']')) return failAt(r, line.number, QStringLiteral("a key line must end with ']'"));
    QString inner = line.text.mid(1, line.text.size() - 2);
    const bool remove = inner.startsWith(u'-');
    if (remove) inner.remove(0, 1);
    const auto key = parseKeyName(inner);
    if (!key) return failAt(r, line.number, QStringLiteral("unknown key root or bad key name '%1'").arg(inner));
    // Deleting a hive root is refused here as well as in deleteCommand.
    if (remove && key->path.isEmpty())
        return failAt(r, line.number, QStringLiteral("the root of a hive cannot be deleted"));
    r.sections.append(RegFileSection{*key, remove, {}});
    return true;
}

qsizetype skipSpaces(QStringView text, qsizetype pos) {
    while (pos < text.size() && text[pos].isSpace()) ++pos;
    return pos;
}

bool parseValue(const Line& line, RegParseResult& r) {
    // A value belongs to the last section read, and that section must not be a deletion.
    if (r.sections.isEmpty()) return failAt(r, line.number, QStringLiteral("a value before any [key] line"));
    if (r.sections.last().remove) return failAt(r, line.number, QStringLiteral("a value under a deleted key"));
    const QStringView text(line.text);
    RegFileValue v;
    qsizetype pos = 0;
    if (text.startsWith(u'@')) {
        // '@' leaves the name empty, which is the default value.
        pos = 1;
    } else {
        const auto name = takeQuoted(text, pos);
        if (!name) return failAt(r, line.number, QStringLiteral("expected a quoted value name or @"));
        v.name = *name;
    }
    // Spaces are allowed on both sides of '='.
    pos = skipSpaces(text, pos);
    if (pos >= text.size() || text[pos] != u'=')
        return failAt(r, line.number, QStringLiteral("expected '=' after the value name"));
    const QString fault = parseData(text.mid(skipSpaces(text, pos + 1)), v);
    if (!fault.isEmpty()) return failAt(r, line.number, fault);
    r.sections.last().values.append(v);
    return true;
}

}  // namespace

std::optional<RegKeyRef> parseKeyName(const QString& name) {
    // The text before the first backslash names the root by its long or short name, in any letter
    // case.
    const qsizetype cut = name.indexOf(u'\\');
    const auto hive = hiveNamed(cut < 0 ? name : name.left(cut));
    if (!hive) return std::nullopt;
    QString path = cut < 0 ? QString() : name.mid(cut + 1);
    // One trailing backslash is dropped, but a leading one or an empty name is rejected:
    // "HKCU\Software\" gives path "Software", while "HKCU\\a" and "HKCU\a\\b" both fail.
    if (path.startsWith(u'\\')) return std::nullopt;
    if (path.endsWith(u'\\')) path.chop(1);
    if (!path.isEmpty() && path.split(u'\\').contains(QString())) return std::nullopt;
    return RegKeyRef{*hive, path};
}

QString fullKeyName(const RegKeyRef& key) {
    // Output always uses the long root name.
    const char* root = key.hive == Hive::CurrentUser ? kRoots[0].longName : kRoots[1].longName;
    return QLatin1String(root) + (key.path.isEmpty() ? QString() : u'\\' + key.path);
}

std::optional<QByteArray> writeRegFile(const QList<RegFileSection>& sections) {
    // The header and a blank line come first, and each section is followed by a blank line.
    QString text = QLatin1String(kHeader) + kEol + kEol;
    for (const RegFileSection& s : sections) {
        // Checked while writing, so a line break in any key path or value name yields nullopt
        // rather than partial bytes.
        if (hasLineBreak(s.key.path)) return std::nullopt;
        text += sectionLine(s) + kEol;
        for (const RegFileValue& v : s.values) {
            if (hasLineBreak(v.name)) return std::nullopt;
            text += valueLine(v) + kEol;
        }
        text += kEol;
    }
    return text.toUtf8();
}

RegParseResult parseRegFile(const QByteArray& bytes) {
    RegParseResult r;
    QList<Line> physical;
    if (!decodeLines(bytes, physical, r)) return r;
    const QList<Line> lines = joinContinuations(physical);
    // The header must be exactly the first line after trimming; a blank line before it fails.
    if (lines.isEmpty() || lines.first().text != QLatin1String(kHeader)) {
        failAt(r, 1, QStringLiteral("the first line must be '%1'").arg(QLatin1String(kHeader)));
        return r;
    }
    for (const Line& line : lines.mid(1)) {
        // Blank lines and lines starting with ';' are skipped.
        if (line.text.isEmpty() || line.text.startsWith(u';')) continue;
        const bool ok = line.text.startsWith(u'[') ? parseSection(line, r) : parseValue(line, r);
        if (!ok) {
            // Cleared so that a failed parse carries only the error and no partial sections.
            r.sections.clear();
            return r;
        }
    }
    return r;
}
