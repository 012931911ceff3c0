/*
 * Carries out the query, add, delete, export and import commands against the shared registry
 * stores and turns each outcome into printed text plus an exit status of 0 or 1. Reads go through
 * a hive's read-only handle, and changes go through its writable one. Export walks a key
 * depth-first into sections that writeRegFile turns into bytes. Import parses the whole file with
 * parseRegFile first and only then applies it, keeping a transaction open on every hive the file
 * names until all sections have gone in. Value data travels as bytes: encodeData builds them from
 * command-line text, and displayData turns them back into query output.
 */
#include "platform/regtool/reg_commands.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>

namespace {

// kTypeNames lists more types than typeFromName accepts, so values of those types, such as ones
// imported through the hex(N): form, still show a name in query output.
struct TypeName {
    quint32 type;
    const char* name;
};
constexpr TypeName kTypeNames[] = {
    {0, "REG_NONE"},   {1, "REG_SZ"},       {2, "REG_EXPAND_SZ"}, {3, "REG_BINARY"},
    {4, "REG_DWORD"},  {7, "REG_MULTI_SZ"}, {11, "REG_QWORD"},
};

// Status 0 with the message in the second field; failure() leaves that field empty, puts an
// "ERROR: " line in the third and returns status 1.
RegOutput success() { return RegOutput{0, QStringLiteral("The operation completed successfully.\n"), {}}; }

RegOutput failure(const QString& message) { return RegOutput{1, {}, QStringLiteral("ERROR: ") + message + u'\n'}; }

RegOutput notFound() {
    return failure(QStringLiteral("The system was unable to find the specified registry key or value."));
}

// Names the hive's file alongside the store's own error text, so the user sees which path could
// not be opened.
RegOutput openFailure(Hive hive, const RegistryStore& s) {
    return failure(QStringLiteral("Cannot open %1: %2").arg(RegistryStore::fileFor(hive), s.lastError()));
}

// An empty path is the hive root, so a child of the root is just its name: ("", "Run") gives
// "Run", and ("Software", "Run") gives "Software\Run".
QString childPath(const QString& path, const QString& name) {
    return path.isEmpty() ? name : path + u'\\' + name;
}

// The empty name is the key's default value.
QString displayName(const QString& name) { return name.isEmpty() ? QStringLiteral("(Default)") : name; }

// Four spaces before and between the columns, for example "    Color    REG_DWORD    0x10".
QString queryLine(const RegValue& v) {
    const QString gap = QStringLiteral("    ");
    return gap + displayName(v.name) + gap + typeName(v.type) + gap + displayData(v) + u'\n';
}

// Returns -1 for anything that is not a digit of the base; for example 'a' in base 10 gives 10,
// which is not below 10, so the result is -1.
int digitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    int d = -1;
    if (u >= '0' && u <= '9') d = u - '0';
    if (u >= 'a' && u <= 'f') d = u - 'a' + 10;
    if (u >= 'A' && u <= 'F') d = u - 'A' + 10;
    return d < base ? d : -1;
}

// Decimal or 0x-hexadecimal, nothing else: no sign, no spaces.
std::optional<quint32> parseDword(const QString& text) {
    // Both "0x" and "0X" select hex; "0x" with nothing after it is rejected because the digits are
    // empty.
    const bool hex = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const QStringView digits = QStringView(text).mid(hex ? 2 : 0);
    const int base = hex ? 16 : 10;
    if (digits.isEmpty()) return std::nullopt;
    quint64 v = 0;
    for (QChar c : digits) {
        const int d = digitValue(c, base);
        if (d < 0) return std::nullopt;
        v = v * base + d;
        // The range is checked after every digit, so the 64-bit sum never overflows: "4294967296"
        // fails on its last digit.
        if (v > 0xFFFFFFFFu) return std::nullopt;
    }
    return quint32(v);
}

std::optional<QByteArray> parseBinary(const QString& text) {
    // Two hex digits per byte, with no separators: "0aff" gives 0x0A 0xFF, and "abc" fails. An
    // empty string has even length and gives empty data.
    if (text.size() % 2 != 0) return std::nullopt;
    for (QChar c : text)
        if (digitValue(c, 16) < 0) return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

// The key as stored, so output shows names as created whatever letter case was typed.
RegKeyRef storedSpelling(RegistryStore& s, const RegKeyRef& key) {
    // The root has no names to look up.
    if (key.path.isEmpty()) return key;
    QStringList names;
    // Resolves one level at a time, matching each typed name against the stored sub-keys of the
    // prefix resolved so far. A name with no match keeps its typed spelling, so the path stays
    // complete even where a key is missing.
    for (const QString& name : key.path.split(u'\\')) {
        const QStringList subs = s.subKeys(names.join(u'\\')).value_or(QStringList{});
        const auto same = [&](const QString& sub) { return sub.toLower() == name.toLower(); };
        const auto it = std::find_if(subs.begin(), subs.end(), same);
        names << (it == subs.end() ? name : *it);
    }
    return RegKeyRef{key.hive, names.join(u'\\')};
}

// Appends the key's own section first and then each sub-key's subtree in stored order, so every
// parent comes before its children. Fails as soon as a key's values or sub-keys cannot be read.
bool collect(RegistryStore& s, const RegKeyRef& key, QList<RegFileSection>& out) {
    const auto values = s.values(key.path);
    const auto subs = s.subKeys(key.path);
    if (!values || !subs) return false;
    RegFileSection section{key, false, {}};
    for (const RegValue& v : *values) section.values.append(RegFileValue{v.name, false, v.type, v.data});
    out.append(section);
    for (const QString& sub : *subs)
        if (!collect(s, RegKeyRef{key.hive, childPath(key.path, sub)}, out)) return false;
    return true;
}

bool applyValue(RegistryStore& s, const QString& path, const RegFileValue& v) {
    if (!v.remove) return s.setValue(path, RegValue{v.name, v.type, v.data});
    // Removing a value that is already absent counts as done.
    return !s.value(path, v.name) || s.deleteValue(path, v.name);
}

bool applySection(RegistryStore& s, const RegFileSection& section) {
    const QString& path = section.key.path;
    // Deleting an absent key succeeds. Otherwise the key is created together with any missing
    // ancestors, and writing stops at the first value that fails.
    if (section.remove) return !s.keyExists(path) || s.deleteTree(path);
    if (!s.createKey(path)) return false;
    for (const RegFileValue& v : section.values)
        if (!applyValue(s, path, v)) return false;
    return true;
}

// Each hive appears once, in the order it first appears in the file.
QList<Hive> hivesIn(const QList<RegFileSection>& sections) {
    QList<Hive> hives;
    for (const RegFileSection& s : sections)
        if (!hives.contains(s.key.hive)) hives.append(s.key.hive);
    return hives;
}

void rollbackAll(const QList<Hive>& hives) {
    for (Hive h : hives) RegistryStore::of(h, true).rollback();
}

// Opens a transaction on every store the file touches before changing any of them.
std::optional<RegOutput> beginAll(const QList<Hive>& hives) {
    // Only hives whose transaction has started are rolled back when a later hive fails to begin.
    QList<Hive> begun;
    for (Hive h : hives) {
        RegistryStore& s = RegistryStore::of(h, true);
        if (!s.isOpen() || !s.begin()) {
            const RegOutput fault = openFailure(h, s);
            rollbackAll(begun);
            return fault;
        }
        begun.append(h);
    }
    return std::nullopt;
}

RegOutput applyAll(const QList<RegFileSection>& sections) {
    const QList<Hive> hives = hivesIn(sections);
    if (auto fault = beginAll(hives)) return *fault;
    // Sections are applied in file order, so later ones see earlier changes: "[-HKCU\A]" followed
    // by "[HKCU\A]" leaves an empty key A.
    for (const RegFileSection& section : sections) {
        RegistryStore& s = RegistryStore::of(section.key.hive, true);
        if (!applySection(s, section)) {
            const RegOutput fault = failure(fullKeyName(section.key) + QStringLiteral(": ") + s.lastError());
            rollbackAll(hives);
            return fault;
        }
    }
    // Commits go hive by hive, in order of first appearance.
    for (Hive h : hives) {
        RegistryStore& s = RegistryStore::of(h, true);
        if (!s.commit()) {
            const RegOutput fault = failure(s.lastError());
            rollbackAll(hives);
            return fault;
        }
    }
    return success();
}

}  // namespace

// Only these three types are accepted, compared case-insensitively with the names typeName gives,
// so "reg_dword" yields 4.
std::optional<quint32> typeFromName(const QString& name) {
    for (quint32 t : {quint32(REG_SZ), quint32(REG_DWORD), quint32(REG_BINARY)})
        if (name.compare(typeName(t), Qt::CaseInsensitive) == 0) return t;
    return std::nullopt;
}

QString typeName(quint32 type) {
    for (const TypeName& t : kTypeNames)
        if (t.type == type) return QLatin1String(t.name);
    return QStringLiteral("REG_UNKNOWN(%1)").arg(type);
}

std::optional<QByteArray> encodeData(quint32 type, const QString& text) {
    // The text is stored as UTF-8 without a terminating NUL.
    if (type == REG_SZ) return text.toUtf8();
    if (type == REG_BINARY) return parseBinary(text);
    if (type != REG_DWORD) return std::nullopt;
    const auto number = parseDword(text);
    if (!number) return std::nullopt;
    // A DWORD becomes four little-endian bytes: "0x10" parses to 16 and is stored as 10 00 00 00.
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(*number, bytes.data());
    return bytes;
}

QString displayData(const RegValue& v) {
    if (v.type == REG_SZ) {
        // Shows text only up to the first NUL, so terminated data prints without its terminator.
        const qsizetype nul = v.data.indexOf('\0');
        return QString::fromUtf8(nul < 0 ? v.data : v.data.left(nul));
    }
    // A DWORD shows as lowercase hex without padding (16 gives "0x10"). Any other type or size
    // shows as uppercase hex with no separators, so bytes 0A FF give "0AFF".
    if (v.type == REG_DWORD && v.data.size() == 4)
        return QStringLiteral("0x") + QString::number(qFromLittleEndian<quint32>(v.data.constData()), 16);
    return QString::fromLatin1(v.data.toHex().toUpper());
}

RegOutput queryCommand(const RegKeyRef& typed, const std::optional<QString>& valueName) {
    // Queries only use the read-only handle.
    RegistryStore& s = RegistryStore::of(typed.hive, false);
    const RegKeyRef key = storedSpelling(s, typed);
    QString out = fullKeyName(key) + u'\n';
    // With a value name, only that value's line is printed under the key name.
    if (valueName) {
        const auto v = s.value(key.path, *valueName);
        return v ? RegOutput{0, out + queryLine(*v), {}} : notFound();
    }
    const auto values = s.values(key.path);
    const auto subs = s.subKeys(key.path);
    // A missing key makes both lists nullopt.
    if (!values || !subs) return notFound();
    for (const RegValue& v : *values) out += queryLine(v);
    // A blank line separates the value lines from the full names of the sub-keys.
    out += u'\n';
    for (const QString& sub : *subs) out += fullKeyName(RegKeyRef{key.hive, childPath(key.path, sub)}) + u'\n';
    return RegOutput{0, out, {}};
}

RegOutput addCommand(const AddRequest& request) {
    RegistryStore& s = RegistryStore::of(request.key.hive, true);
    if (!s.isOpen()) return openFailure(request.key.hive, s);
    const QString& path = request.key.path;
    // Without a value, only the key path is created, including any missing ancestors.
    if (!request.value) return s.createKey(path) ? success() : failure(s.lastError());
    // Without /f an existing value is refused; the store matches names case-insensitively.
    if (!request.force && s.value(path, request.value->name))
        return failure(QStringLiteral("The value %1 already exists under %2; add /f to overwrite it.")
                           .arg(displayName(request.value->name), fullKeyName(request.key)));
    return s.setValue(path, *request.value) ? success() : failure(s.lastError());
}

RegOutput deleteCommand(const RegKeyRef& key, const std::optional<QString>& valueName, bool force) {
    // Look first through a reader, so a missing machine-wide store is not created just to fail.
    RegistryStore& reader = RegistryStore::of(key.hive, false);
    const bool found = valueName ? reader.value(key.path, *valueName).has_value() : reader.keyExists(key.path);
    if (!found) return notFound();
    // Checks run in this order: a missing target is reported before a missing /f, which is
    // reported before the root refusal.
    if (!force) return failure(QStringLiteral("Nothing was deleted; add /f to delete without confirmation."));
    if (!valueName && key.path.isEmpty()) return failure(QStringLiteral("The root of a hive cannot be deleted."));
    // The writable handle is taken only after every check has passed.
    RegistryStore& s = RegistryStore::of(key.hive, true);
    if (!s.isOpen()) return openFailure(key.hive, s);
    const bool done = valueName ? s.deleteValue(key.path, *valueName) : s.deleteTree(key.path);
    return done ? success() : failure(s.lastError());
}

RegOutput exportCommand(const RegKeyRef& key, const QString& file) {
    RegistryStore& s = RegistryStore::of(key.hive, false);
    if (!s.keyExists(key.path)) return notFound();
    QList<RegFileSection> sections;
    // keyExists checked the typed spelling, and collect runs on the stored one; the store matches
    // case-insensitively, so both name the same key.
    if (!collect(s, storedSpelling(s, key), sections)) return failure(s.lastError());
    const auto bytes = writeRegFile(sections);
    if (!bytes) return failure(QStringLiteral("A key or value name holds a line break, which an export file cannot carry."));
    // Written aside and renamed, so an interrupted export never leaves half a file.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size() || !out.commit())
        return failure(QStringLiteral("Cannot write %1: %2").arg(file, out.errorString()));
    return success();
}

RegOutput importCommand(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return failure(QStringLiteral("Cannot read %1: %2").arg(file, in.errorString()));
    // The whole file is read and parsed before any store is opened for writing. A parse error
    // reports the file, the line and the message.
    const RegParseResult parsed = parseRegFile(in.readAll());
    if (parsed.error)
        return failure(QStringLiteral("%1: line %2: %3").arg(file).arg(parsed.error->line).arg(parsed.error->message));
    return applyAll(parsed.sections);
}
