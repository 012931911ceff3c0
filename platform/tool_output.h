#pragma once
// What a command-line tool of the program prints, and its exit status.
#include <QString>
#include <cstdio>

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

// "ERROR: why" and the usage text on standard error; status 2.
inline int usage(const QString& why, const char* usageText) {
    put(QStringLiteral("ERROR: ") + why + u'\n' + QLatin1String(usageText), stderr);
    return 2;
}
