// Relays messages of 1 KB, 1 MB and 25 MB plainly through zarpp to a local sink and
// prints zarpp's time beside the store-and-forward floor measured in the same run, and
// zarpp's peak memory.
#include <QCoreApplication>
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

double best(int runs, uint16_t port, const std::string& m) {
    double b = 1e9;
    for (int i = 0; i < runs; ++i) b = std::min(b, session(port, m.data(), m.size()));
    return b;
}

void setUpHome(const QString& home, uint16_t sinkPort) {
    apontarHome(home);
    gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Endereco SMTP"), QStringLiteral("127.0.0.1"));
    gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Porta SMTP"), QString::number(sinkPort));
    criarContacto({QStringLiteral("sink"), QStringLiteral("sink@destino.pt"), kNunca});
    RegistryStore::closeAll();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    SmtpSink sink;
    setUpHome(home.path(), sink.port());
    std::printf("%-8s %12s %12s %7s %12s %12s\n", "size", "zarpp ms", "floor ms", "ratio", "peak MB", "aim MB");
    for (const size_t size : {size_t(1024), size_t(1) << 20, size_t(25) << 20}) {
        const std::string m = makeMessage(size);
        const int runs = size < (size_t(8) << 20) ? 5 : 3;
        const double floor = 2 * best(runs, sink.port(), m) + kOwnReplies * kReplyPause;
        QProcess zarpp;
        zarpp.start(QStringLiteral(ZARPP_BIN), {QStringLiteral("--port"), QStringLiteral("%1").arg(sink.port() + 1)});
        if (!waitListening()) {
            std::fprintf(stderr, "zarpp did not start\n");
            return 1;
        }
        const double relayed = best(runs, static_cast<uint16_t>(sink.port() + 1), m);
        const long peak = peakKb(zarpp.processId());
        zarpp.terminate();
        zarpp.waitForFinished(10000);
        RegistryStore::closeAll();
        gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Utiliza"), QStringLiteral("Nao"));
        const double aim = 3.0 * static_cast<double>(size) / (1 << 20) + 60;
        std::printf("%-8zu %12.1f %12.1f %7.2f %12.1f %12.1f\n", size, relayed * 1000, floor * 1000, relayed / floor,
                    peak / 1024.0, aim);
        std::fflush(stdout);
    }
    return 0;
}
