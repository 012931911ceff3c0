// Times the signing of the service request (criarAssinatura) on 1 MB and 25 MB messages
// beside `openssl cms -sign -md sha1` over the same envelope bytes with the same key, then
// a whole 25 MB send through zarpp with ZARP beside the plain send plus openssl's time,
// with zarpp's peak memory.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "bench/bench_support.h"
#include "certs/issuer_table.h"
#include "envelope/assinar.h"
#include "envelope/service_request.h"
#include "relay/unattended_interface.h"
#include "settings/contacts.h"
#include "settings/registo.h"

namespace {
const QString kDevCa = QStringLiteral(DEVCA_DIR);

// Fills whole 78-byte CRLF lines after the 45-byte header, then pads with 'y' to the exact size;
// for 1 MiB that is 13442 lines and 55 padding bytes.
QByteArray makeMessage(qsizetype size) {
    QByteArray m = "From: Ana <ana@origem.pt>\r\nSubject: bench\r\n\r\n";
    const QByteArray line = QByteArray(76, 'x') + "\r\n";
    while (m.size() + line.size() <= size) m += line;
    m += QByteArray(size - m.size(), 'y');
    return m;
}

// Runs once() the given number of times and keeps the fastest, in milliseconds; with zero runs it
// returns the 1e9 start value.
double best(int runs, const std::function<void()>& once) {
    double b = 1e9;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        once();
        b = std::min(b, static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    return b;
}

void put(const QString& name, const QString& v) { gravarValor(Hive::CurrentUser, kChaveZarp, name, v); }

void setUpHome(const QString& home, uint16_t sinkPort) {
    apontarHome(home);
    instalarCertificados(home, kDevCa);
    for (const char* n : {"Endereco SMTP", "Endereco ZARP"}) put(QString::fromLatin1(n), QStringLiteral("127.0.0.1"));
    // Both routes lead to the one plain sink, so the contact's option alone decides whether zarpp
    // relays plainly or with ZARP.
    for (const char* n : {"Porta SMTP", "Porta ZARP"}) put(QString::fromLatin1(n), QString::number(sinkPort));
    put(QStringLiteral("Endereco MAIL"), QStringLiteral("proxy@servico.pt"));
    RegistryStore::closeAll();
}

// Fastest of three openssl runs, signing the envelope file with ana's key and certificate; -binary
// keeps the file's CRLF bytes as written rather than translating line endings.
double opensslSign(const QString& envelopeFile, const QString& out) {
    return best(3, [&] {
        QProcess p;
        p.start(QStringLiteral("openssl"),
                {QStringLiteral("cms"), QStringLiteral("-sign"), QStringLiteral("-md"), QStringLiteral("sha1"), QStringLiteral("-binary"),
                 QStringLiteral("-in"), envelopeFile, QStringLiteral("-signer"), kDevCa + QStringLiteral("/ana.crt"),
                 QStringLiteral("-inkey"), kDevCa + QStringLiteral("/ana.key"), QStringLiteral("-outform"), QStringLiteral("DER"),
                 QStringLiteral("-out"), out});
        // No timeout, since a 25 MB signing may outlast QProcess's default wait; a failed run is
        // reported, but its time still counts toward the best.
        p.waitForFinished(-1);
        if (p.exitCode() != 0) std::fprintf(stderr, "openssl: %s\n", p.readAllStandardError().constData());
    });
}

// A zarpp on the next port relaying to the sink with the contact's option; best time and peak memory.
std::pair<double, long> throughZarpp(uint16_t sinkPort, const QString& opcao, const QByteArray& m) {
    gravarContacto({QStringLiteral("sink"), QStringLiteral("sink@destino.pt"), opcao});
    // Utiliza is set to Nao first, so waitListening only succeeds once this zarpp has written Sim
    // itself.
    put(QStringLiteral("Utiliza"), QStringLiteral("Nao"));
    RegistryStore::closeAll();
    QProcess zarpp;
    // Listens on the sink's port plus one; the plain and ZARP runs reuse it in turn, the first
    // process having been waited for before the second starts.
    zarpp.start(QStringLiteral(ZARPP_BIN), {QStringLiteral("--port"), QString::number(sinkPort + 1)});
    if (!waitListening()) throw std::runtime_error("zarpp did not start");
    double b = 1e9;
    for (int i = 0; i < 3; ++i)
        b = std::min(b, 1000 * session(static_cast<uint16_t>(sinkPort + 1), m.constData(), static_cast<size_t>(m.size())));
    // VmHWM is a peak, so read before terminate it covers all three sends.
    const long peak = peakKb(zarpp.processId());
    zarpp.terminate();
    zarpp.waitForFinished(10000);
    return {b, peak};
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    SmtpSink sink;
    setUpHome(home.path(), sink.port());
    criarTabelaEmissores();
    CertificateComponent certs;
    UnattendedInterface ui;
    const ServicosAssinatura servicos{certs, ui, nullptr};

    std::printf("%-10s %14s %14s %7s\n", "size", "zarpp sign ms", "openssl ms", "ratio");
    double opensslAt25 = 0;
    for (const qsizetype size : {qsizetype(1) << 20, qsizetype(25) << 20}) {
        const QByteArray m = makeMessage(size);
        const QString envelopeFile = home.filePath(QStringLiteral("envelope"));
        QFile e(envelopeFile);
        e.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // The envelope's head and tail around the message are what openssl signs, in the one file
        // truncated and rewritten for each size.
        const Envelope env = construirEnvelope("----=_NextPart_OST_Original_" + carimbo(QDateTime::currentDateTime()),
                                               "sink@destino.pt");
        e.write(env.cabeca + m + env.cauda);
        e.close();
        // The relay hands over a buffer of its own, as here.
        double ours = 1e9;
        for (int i = 0; i < 3; ++i) {
            // A fresh copy each run, made before the timer starts, because criarAssinatura takes
            // the text by move.
            QByteArray texto(m.constData(), m.size());
            QElapsedTimer t;
            t.start();
            const QByteArray assinado = criarAssinatura(std::move(texto), "ana@origem.pt", "sink@destino.pt", servicos);
            ours = std::min(ours, static_cast<double>(t.nsecsElapsed()) / 1e6);
            // The comma expression prints the error, then returns 1 from main.
            if (assinado.isEmpty()) return std::fprintf(stderr, "signing failed\n"), 1;
        }
        const double theirs = opensslSign(envelopeFile, home.filePath(QStringLiteral("sig")));
        // Only the 25 MB pass is larger than 1 MiB, so its openssl time is kept for the closing
        // comparison.
        if (size > (qsizetype(1) << 20)) opensslAt25 = theirs;
        std::printf("%-10lld %14.1f %14.1f %7.2f\n", static_cast<long long>(size), ours, theirs, ours / theirs);
        std::fflush(stdout);
    }

    const QByteArray m = makeMessage(qsizetype(25) << 20);
    const auto [plain, plainPeak] = throughZarpp(sink.port(), kNunca, m);
    const auto [zarp, zarpPeak] = throughZarpp(sink.port(), kSempre, m);
    std::printf("\n25 MB through zarpp: plain %.1f ms (peak %.1f MB), with ZARP %.1f ms (peak %.1f MB)\n", plain,
                plainPeak / 1024.0, zarp, zarpPeak / 1024.0);
    // Weighs the ZARP send against the plain send plus openssl's 25 MB signing: with 900, 500 and
    // 300 ms it prints 900/(500+300) = 1.13.
    std::printf("with ZARP / (plain + openssl sign) = %.1f / (%.1f + %.1f) = %.2f\n", zarp, plain, opensslAt25,
                zarp / (plain + opensslAt25));
    return 0;
}
