// zarp-certs: puts the user's signing certificate and its authorities in place, and
// says whether the relay can sign with it.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "certs/tool/certs_commands.h"

namespace {
// Shown by --help and after every usage error.
constexpr char kUsage[] =
    "usage: zarp-certs list   [My|Ca|Root]\n"
    "       zarp-certs import My|Ca|Root FILE\n"
    "       zarp-certs remove My|Ca|Root THUMBPRINT\n"
    "       zarp-certs check  [ADDRESS]\n"
    "       zarp-certs --help | --version\n"
    "My also lists the certificates of smart cards and tokens (PKCS #11) and of Thunderbird's\n"
    "certificate databases, with their place; check makes a test signature with them.\n"
    "A password or PIN is asked on the terminal, or read as one line from standard input.\n";

// Binds this tool's usage text to the shared usage reporter.
int usage(const QString& why) { return ::usage(why, kUsage); }

// The password callback for import and check; a nullopt at end of input makes the caller give up
// on that file or PIN.
std::optional<QString> readPassword(const QString& file) {
    const bool tty = isatty(STDIN_FILENO);
    termios old{};
    if (tty) {
        // A token's PIN comes with its own question; a file's password is named by its file.
        const bool pergunta = file.startsWith(QLatin1String("PIN ")) || file.startsWith(QLatin1String("Palavra-passe "));
        put((pergunta ? file : QStringLiteral("Password of %1").arg(file)) + QStringLiteral(": "), stderr);
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        // Echo is turned off while the line is read and the saved settings are restored
        // afterwards, with a newline on stderr because the user's Enter was not echoed.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        put(QStringLiteral("\n"), stderr);
    }
    if (!got) return std::nullopt;
    // A trailing carriage return, as from a file with Windows line ends, is dropped; an empty line
    // still counts as a password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return QString::fromStdString(line);
}

int run(const QStringList& a) {
    const QString command = a.value(0);
    // Unknown words become an empty store, which only the commands that take a store check.
    const QString store = storeName(a.value(1));
    if (command == QStringLiteral("list") && a.size() <= 2) {
        if (a.size() == 2 && store.isEmpty()) return usage(QStringLiteral("unknown store %1").arg(a[1]));
        // list without a store lists all three, in this order.
        return report(certsList(store.isEmpty() ? QStringList{QStringLiteral("My"), QStringLiteral("Ca"), QStringLiteral("Root")}
                                                : QStringList{store}));
    }
    // check takes at most one argument; without it the address passed on is empty.
    if (command == QStringLiteral("check") && a.size() <= 2) return report(certsCheck(a.value(1), readPassword));
    if ((command == QStringLiteral("import") || command == QStringLiteral("remove")) && a.size() == 3) {
        if (store.isEmpty()) return usage(QStringLiteral("unknown store %1").arg(a[1]));
        return report(command == QStringLiteral("import") ? certsImport(store, a[2], readPassword)
                                                          : certsRemove(store, a[2]));
    }
    // Any other word or argument count ends with the usage text.
    return usage(command.isEmpty() ? QStringLiteral("no command") : QStringLiteral("cannot read the command line"));
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = QCoreApplication::arguments().mid(1);
    // --help and --version are answered before the command is parsed.
    if (const auto fim = ajudaOuVersao(a.value(0), "zarp-certs", kUsage)) return *fim;
    return run(a);
}
