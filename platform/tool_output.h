#pragma once
// What a command-line tool of the program prints, and its exit status.
#include <QString>
#include <cstdio>
#include <optional>

struct ToolOutput {
    int status = 0;
    QString out;
    QString err;
};

inline void put(const QString& text, FILE* stream) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

inline int report(const ToolOutput& r) {
    put(r.out, stdout);
    put(r.err, stderr);
    return r.status;
}

// The version set in the build, as --version prints it after the program's name.
inline QString versaoPrograma(const char* programa) {
    return QStringLiteral("%1 %2.%3.%4\n").arg(QLatin1String(programa)).arg(ZARP_VERSION_MAJOR).arg(ZARP_VERSION_MINOR).arg(ZARP_VERSION_REVISION);
}

// --help (the usage on standard output) and --version end the program with status 0 before it
// starts anything; nullopt for any other word.
inline std::optional<int> ajudaOuVersao(const QString& palavra, const char* programa, const char* usageText) {
    if (palavra == QLatin1String("--help") || palavra == QLatin1String("-h")) {
        put(QLatin1String(usageText), stdout);
        return 0;
    }
    if (palavra == QLatin1String("--version")) {
        put(versaoPrograma(programa), stdout);
        return 0;
    }
    return std::nullopt;
}

// "ERROR: why" and the usage text on standard error; status 2.
inline int usage(const QString& why, const char* usageText) {
    put(QStringLiteral("ERROR: ") + why + u'\n' + QLatin1String(usageText), stderr);
    return 2;
}
