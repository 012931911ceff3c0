// zarp-reg: the administrator's tool for reading and changing the registry stores.
#include <QStringList>
#include <cstdio>

#include "platform/regtool/reg_commands.h"

namespace {

// Shown by usage with each fault; also passed to ajudaOuVersao.
constexpr char kUsage[] =
    "usage: zarp-reg query  KEY [/v NAME | /ve]\n"
    "       zarp-reg add    KEY [/v NAME | /ve] [/t REG_SZ|REG_DWORD|REG_BINARY] [/d DATA] [/f]\n"
    "       zarp-reg delete KEY [/v NAME | /ve] [/f]\n"
    "       zarp-reg export KEY FILE\n"
    "       zarp-reg import FILE\n"
    "       zarp-reg --help | --version\n"
    "KEY starts with HKCU or HKLM (or HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE).\n";

// The command line after the command word: option values, positional words, and any fault met
// while reading them.
struct Args {
    QStringList positional;
    std::optional<QString> valueName;
    std::optional<QString> type;
    std::optional<QString> data;
    bool force = false;
    // "/ve" records 'v', so "/v" and "/ve" together count as the same option given twice.
    QString seen;   // one letter per option given
    // A later fault overwrites an earlier one, and reading continues after each.
    QString fault;  // why the words could not be read
};

// Every bad command line ends here, and what it returns becomes the exit status main returns.
int usage(const QString& why) { return ::usage(why, kUsage); }

// Reached only for /v, /t and /d, because /f and /ve are handled before any value is read.
std::optional<QString>* slotFor(Args& a, QChar letter) {
    if (letter == u'v') return &a.valueName;
    if (letter == u't') return &a.type;
    return &a.data;
}

// Only exact option words count, so a file name like /tmp/x.reg stays an argument.
Args readArgs(const QStringList& words) {
    Args a;
    for (qsizetype i = 0; i < words.size(); ++i) {
        // Lower-cased, so "/V" and "-v" match as well as "/v"; the option's value is taken from
        // the word as given.
        const QString w = words[i].toLower();
        const QString name = (w.startsWith(u'/') || w.startsWith(u'-')) ? w.mid(1) : QString();
        const QChar letter = name.isEmpty() ? QChar() : name[0];
        const bool known = name == u"f" || name == u"ve" || name == u"v" || name == u"t" || name == u"d";
        if (!known) {
            a.positional << words[i];
            continue;
        }
        if (a.seen.contains(letter)) a.fault = QStringLiteral("option %1 is given twice").arg(words[i]);
        a.seen += letter;
        if (name == u"f") {
            a.force = true;
        } else if (name == u"ve") {
            // The default value is chosen by an empty name; it is set rather than left nullopt, so
            // runAdd treats a value as given.
            a.valueName = QString();
        } else if (i + 1 < words.size()) {
            *slotFor(a, letter) = words[++i];
        } else {
            a.fault = QStringLiteral("option %1 needs an argument").arg(words[i]);
        }
    }
    return a;
}

// Checks run in order: reading fault, then positional count, then options. For "delete HKCU\a /t
// REG_SZ" the letter 't' is outside "vf", giving "option /t does not apply here".
QString check(const Args& a, int positionals, QLatin1String allowed) {
    if (!a.fault.isEmpty()) return a.fault;
    if (a.positional.size() != positionals)
        return QStringLiteral("expected %1 argument(s), got %2").arg(positionals).arg(a.positional.size());
    for (QChar c : a.seen)
        if (!QString(allowed).contains(c)) return QStringLiteral("option /%1 does not apply here").arg(c);
    return {};
}

QString badKey(const QString& key) {
    return QStringLiteral("invalid key '%1': it must start with HKCU or HKLM, with no empty names").arg(key);
}

int runQuery(const Args& a) {
    // "v" covers /ve as well, because both record the letter 'v'.
    if (const QString why = check(a, 1, QLatin1String("v")); !why.isEmpty()) return usage(why);
    const auto key = parseKeyName(a.positional[0]);
    return key ? report(queryCommand(*key, a.valueName)) : usage(badKey(a.positional[0]));
}

int runAdd(const Args& a) {
    if (const QString why = check(a, 1, QLatin1String("vtdf")); !why.isEmpty()) return usage(why);
    const auto key = parseKeyName(a.positional[0]);
    if (!key) return usage(badKey(a.positional[0]));
    AddRequest request{*key, std::nullopt, a.force};
    // Without a value name only the key is added, and /t or /d on their own are refused.
    if (!a.valueName) return (a.type || a.data) ? usage(QStringLiteral("/t and /d need /v NAME or /ve")) : report(addCommand(request));
    const auto type = typeFromName(a.type.value_or(QStringLiteral("REG_SZ")));
    if (!type) return usage(QStringLiteral("unknown type '%1'").arg(*a.type));
    // Missing /d defaults to "0" for REG_DWORD and to empty text otherwise: "/v n /t REG_DWORD"
    // stores 0.
    const QString text = a.data.value_or(*type == REG_DWORD ? QStringLiteral("0") : QString());
    const auto bytes = encodeData(*type, text);
    if (!bytes) return usage(QStringLiteral("'%1' is not valid %2 data").arg(text, typeName(*type)));
    request.value = RegValue{*a.valueName, *type, *bytes};
    return report(addCommand(request));
}

int runDelete(const Args& a) {
    if (const QString why = check(a, 1, QLatin1String("vf")); !why.isEmpty()) return usage(why);
    const auto key = parseKeyName(a.positional[0]);
    return key ? report(deleteCommand(*key, a.valueName, a.force)) : usage(badKey(a.positional[0]));
}

int runExport(const Args& a) {
    // Export takes KEY and FILE and no options.
    if (const QString why = check(a, 2, QLatin1String("")); !why.isEmpty()) return usage(why);
    const auto key = parseKeyName(a.positional[0]);
    return key ? report(exportCommand(*key, a.positional[1])) : usage(badKey(a.positional[0]));
}

int runImport(const Args& a) {
    // The one positional is a file path, never parsed as a key.
    if (const QString why = check(a, 1, QLatin1String("")); !why.isEmpty()) return usage(why);
    return report(importCommand(a.positional[0]));
}

struct Command {
    const char* name;
    int (*run)(const Args&);
};
// Matched against the lower-cased command, so these names must stay lower case.
constexpr Command kCommands[] = {
    {"query", runQuery}, {"add", runAdd}, {"delete", runDelete}, {"export", runExport}, {"import", runImport},
};

}  // namespace

int main(int argc, char** argv) {
    QStringList words;
    for (int i = 1; i < argc; ++i) words << QString::fromUtf8(argv[i]);
    if (words.isEmpty()) return usage(QStringLiteral("no command given"));
    const QString command = words.takeFirst().toLower();
    // "/?" and "help" take the same path as "--help".
    if (command == u"/?" || command == u"help") return *ajudaOuVersao(QStringLiteral("--help"), "zarp-reg", kUsage);
    if (const auto fim = ajudaOuVersao(command, "zarp-reg", kUsage)) return *fim;
    for (const Command& c : kCommands)
        if (command == QLatin1String(c.name)) return c.run(readArgs(words));
    return usage(QStringLiteral("unknown command '%1'").arg(command));
}
