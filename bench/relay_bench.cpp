// Relays messages of 1 KB, 1 MB and 25 MB through zarpp to a local sink, plainly, with
// STARTTLS and with ZARP, from a client that writes the text as fast as the socket takes it
// (as smtplib and Thunderbird do) and from one that writes it 64 KiB at a time. Prints
// zarpp's time beside the store-and-forward floor measured in the same run, and zarpp's
// peak memory beside its aim at 25 MB: twice the message and 35 MB plainly, three times
// the message and 35 MB with ZARP.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/bench_support.h"
#include "settings/contacts.h"

namespace {
constexpr double kReplyPause = 0.050;  // the relay's pause before each of its own replies
constexpr int kOwnReplies = 4;         // EHLO, MAIL FROM, RCPT TO and DATA
constexpr size_t kSlowSlice = 64 * 1024;
constexpr size_t k25 = size_t(25) << 20;

std::string makeMessage(size_t size) {
    std::string m = "From: Ana <ana@origem.pt>\r\nSubject: bench\r\n\r\n";
    const std::string line(76, 'x');
    while (m.size() + line.size() + 2 <= size) m += line + "\r\n";
    while (m.size() < size) m += 'y';
    return m;
}

struct Run {
    size_t size;
    const char* security;  // "Seguranca SMTP" and "Seguranca ZARP"
    bool zarp;
    bool slow;             // the client writes 64 KiB at a time
    bool declared = true;  // MAIL FROM carries SIZE=
};

double best(int runs, uint16_t port, const std::string& m, const Run& r) {
    double b = 1e9;
    for (int i = 0; i < runs; ++i)
        b = std::min(b, session(port, m.data(), m.size(), r.declared, r.slow ? kSlowSlice : 0));
    return b;
}

void put(const char* name, const QString& value) {
    gravarValor(Hive::CurrentUser, kChaveZarp, QString::fromLatin1(name), value);
}

void setUpHome(const QString& home) {
    apontarHome(home);
    put("Endereco SMTP", QStringLiteral("127.0.0.1"));
    put("Endereco ZARP", QStringLiteral("127.0.0.1"));
    put("Endereco MAIL", QStringLiteral("proxy@servico.pt"));
    instalarCertificados(home, QStringLiteral(DEVCA_DIR));
    // The TLS sink's certificate comes from the tests' own CA, trusted here alone.
    const QString root = home + QStringLiteral("/.local/share/Ostraline/ZARP Plug-in/certs/Root");
    QDir().mkpath(root);
    QFile::copy(QStringLiteral(TLS_DIR "/tls-root.crt"), root + QStringLiteral("/tls-root.crt"));
    RegistryStore::closeAll();
}

// zarpp's best time for the message toward a sink, and its peak memory; negative when it did not start.
std::pair<double, long> relay(uint16_t port, uint16_t sinkPort, const std::string& m, const Run& r, int runs) {
    put("Porta SMTP", QString::number(sinkPort));
    put("Porta ZARP", QString::number(sinkPort));
    put("Seguranca SMTP", QString::fromLatin1(r.security));
    put("Seguranca ZARP", QString::fromLatin1(r.security));
    gravarContacto({QStringLiteral("sink"), QStringLiteral("sink@destino.pt"), r.zarp ? kSempre : kNunca});
    RegistryStore::closeAll();
    QProcess zarpp;
    zarpp.start(QStringLiteral(ZARPP_BIN), {QStringLiteral("--port"), QString::number(port)});
    if (!waitListening()) return {-1, 0};
    const double relayed = best(runs, port, m, r);
    const long peak = peakKb(zarpp.processId());
    zarpp.terminate();
    zarpp.waitForFinished(10000);
    RegistryStore::closeAll();
    put("Utiliza", QStringLiteral("Nao"));
    return {relayed, peak};
}

std::string aim(const Run& r) {
    if (r.size != k25) return "-";
    return std::to_string((r.zarp ? 3 : 2) * 25 + 35);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    SmtpSink sink;
    SmtpSink tlsSink(TLS_DIR "/server.pem");
    setUpHome(home.path());
    std::printf("%-8s %-10s %-5s %-6s %-5s %10s %10s %7s %9s %8s\n", "size", "security", "ZARP", "client", "SIZE=",
                "zarpp ms", "floor ms", "ratio", "peak MB", "aim MB");
    const Run runs[] = {
        {1024, "Nenhuma", false, false},      {1 << 20, "Nenhuma", false, false}, {k25, "Nenhuma", false, false},
        {k25, "Nenhuma", false, true},        {k25, "Nenhuma", false, false, false},
        {k25, "Automatica", false, false},    {1 << 20, "STARTTLS", false, false}, {k25, "STARTTLS", false, false},
        {k25, "Automatica", true, false},     {k25, "Automatica", true, true},
    };
    for (const Run& r : runs) {
        const std::string m = makeMessage(r.size);
        const int n = 5;
        const bool tls = std::string(r.security) == "STARTTLS";
        const uint16_t sinkPort = tls ? tlsSink.port() : sink.port();
        // Store and forward: the client's writing to a sink, then the relay's at full speed.
        Run rapido = r;
        rapido.slow = false;
        const double floor = best(n, sink.port(), m, r) + best(n, sink.port(), m, rapido) + kOwnReplies * kReplyPause;
        const uint16_t port = static_cast<uint16_t>(std::max(sink.port(), tlsSink.port()) + 1);
        const auto [relayed, peak] = relay(port, sinkPort, m, r, n);
        if (relayed < 0) {
            std::fprintf(stderr, "zarpp did not start\n");
            return 1;
        }
        // Signing is not part of the floor: its time is sign_bench's to weigh.
        const std::string ratio = r.zarp ? "-" : std::to_string(relayed / floor).substr(0, 4);
        std::printf("%-8zu %-10s %-5s %-6s %-5s %10.1f %10.1f %7s %9.1f %8s\n", r.size, r.security, r.zarp ? "yes" : "no",
                    r.slow ? "slow" : "fast", r.declared ? "yes" : "no", relayed * 1000, floor * 1000, ratio.c_str(),
                    peak / 1024.0, aim(r).c_str());
        std::fflush(stdout);
    }
    return 0;
}
