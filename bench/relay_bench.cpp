// Relays messages of 1 KB, 1 MB and 25 MB through zarpp to a local sink, plainly and
// with STARTTLS, and prints zarpp's time beside the store-and-forward floor measured in
// the same run, and zarpp's peak memory beside its aim at 25 MB (twice the message and 35 MB).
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

std::string makeMessage(size_t size) {
    std::string m = "Subject: bench\r\n\r\n";
    const std::string line(76, 'x');
    while (m.size() + line.size() + 2 <= size) m += line + "\r\n";
    while (m.size() < size) m += 'y';
    return m;
}

double best(int runs, uint16_t port, const std::string& m, bool declareSize = true) {
    double b = 1e9;
    for (int i = 0; i < runs; ++i) b = std::min(b, session(port, m.data(), m.size(), declareSize));
    return b;
}

void put(const char* name, const QString& value) {
    gravarValor(Hive::CurrentUser, kChaveZarp, QString::fromLatin1(name), value);
}

void setUpHome(const QString& home) {
    apontarHome(home);
    put("Endereco SMTP", QStringLiteral("127.0.0.1"));
    criarContacto({QStringLiteral("sink"), QStringLiteral("sink@destino.pt"), kNunca});
    // The TLS sink's certificate comes from the tests' own CA, trusted here alone.
    const QString root = home + QStringLiteral("/.local/share/Ostraline/ZARP Plug-in/certs/Root");
    QDir().mkpath(root);
    QFile::copy(QStringLiteral(TLS_DIR "/tls-root.crt"), root + QStringLiteral("/tls-root.crt"));
    RegistryStore::closeAll();
}

// zarpp's best time for the message toward a sink, and its peak memory; negative when it did not start.
std::pair<double, long> relay(uint16_t port, uint16_t sinkPort, const QString& security, const std::string& m, int runs,
                              bool declareSize) {
    put("Porta SMTP", QString::number(sinkPort));
    put("Seguranca SMTP", security);
    RegistryStore::closeAll();
    QProcess zarpp;
    zarpp.start(QStringLiteral(ZARPP_BIN), {QStringLiteral("--port"), QString::number(port)});
    if (!waitListening()) return {-1, 0};
    const double relayed = best(runs, port, m, declareSize);
    const long peak = peakKb(zarpp.processId());
    zarpp.terminate();
    zarpp.waitForFinished(10000);
    RegistryStore::closeAll();
    put("Utiliza", QStringLiteral("Nao"));
    return {relayed, peak};
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    SmtpSink sink;
    SmtpSink tlsSink(TLS_DIR "/server.pem");
    setUpHome(home.path());
    std::printf("%-8s %-9s %-5s %10s %10s %7s %9s %8s\n", "size", "upstream", "SIZE=", "zarpp ms", "floor ms", "ratio",
                "peak MB", "aim MB");
    struct Run { size_t size; bool tls; bool declared; };
    const Run runs[] = {{1024, false, true},         {1 << 20, false, true}, {size_t(25) << 20, false, true},
                        {1 << 20, true, true},        {size_t(25) << 20, true, true},
                        {size_t(25) << 20, false, false}};
    for (const Run& r : runs) {
        const std::string m = makeMessage(r.size);
        const int n = 5;
        const double floor = 2 * best(n, sink.port(), m) + kOwnReplies * kReplyPause;
        const uint16_t port = static_cast<uint16_t>(std::max(sink.port(), tlsSink.port()) + 1);
        const auto [relayed, peak] = r.tls ? relay(port, tlsSink.port(), QStringLiteral("STARTTLS"), m, n, r.declared)
                                           : relay(port, sink.port(), QStringLiteral("Nenhuma"), m, n, r.declared);
        if (relayed < 0) {
            std::fprintf(stderr, "zarpp did not start\n");
            return 1;
        }
        const std::string aim = r.size == size_t(25) << 20 ? std::to_string(2 * 25 + 35) : "-";
        std::printf("%-8zu %-9s %-5s %10.1f %10.1f %7.2f %9.1f %8s\n", r.size, r.tls ? "STARTTLS" : "plain",
                    r.declared ? "yes" : "no", relayed * 1000, floor * 1000, relayed / floor, peak / 1024.0, aim.c_str());
        std::fflush(stdout);
    }
    return 0;
}
