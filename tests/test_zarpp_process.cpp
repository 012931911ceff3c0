// The zarpp program as a user starts it: one instance, its listener, its state value.
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "settings/registo.h"
#include "support.h"

namespace {
// Closes every open store and then reads Utiliza for the current user. Tests call it after a relay
// process has changed the value; it is empty when the value was never written.
QString utiliza() {
    RegistryStore::closeAll();
    return lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Utiliza"));
}

// Asks the system for a free loopback port. The listener closes when s leaves scope, so the relay
// can then bind that port.
quint16 freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Runs the relay with this process's environment, so it uses the same temporary home. The
// destructor kills a relay that is still running and waits up to five seconds.
struct Relay {
    QProcess process;
    quint16 port = 0;

    // porArgumento false: the port is left to "Porta Local".
    explicit Relay(quint16 p, bool porArgumento = true) : port(p) {
        process.setProgram(QStringLiteral(ZARPP_BIN));
        if (porArgumento) process.setArguments({QStringLiteral("--port"), QString::number(port)});
        process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        process.start();
    }
    ~Relay() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Polls for up to 15 seconds until Utiliza reads "Sim", which the tests treat as the sign that
    // the listener is up.
    bool listening() { return waitFor([] { return utiliza() == QStringLiteral("Sim"); }, 15000); }
};

std::unique_ptr<QTcpSocket> connectTo(quint16 port) {
    auto c = std::make_unique<QTcpSocket>();
    c->connectToHost(QStringLiteral("127.0.0.1"), port);
    c->waitForConnected(3000);
    return c;
}

// Keeps reading until at least n bytes arrive or five seconds pass. On timeout it returns what it
// has, so the caller's equality check fails.
QByteArray readAtLeast(QTcpSocket& c, qsizetype n) {
    QByteArray got;
    waitFor([&] {
        c.waitForReadyRead(20);
        got += c.readAll();
        return got.size() >= n;
    }, 5000);
    return got;
}

// Returns standard output only; the exit code goes to status when a pointer is given.
QString regTool(const QStringList& args, int* status = nullptr) {
    QProcess p;
    p.start(QStringLiteral(ZARP_REG_BIN), args);
    p.waitForFinished(10000);
    if (status) *status = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

const QString kKey = QStringLiteral("HKCU\\Software\\Ostraline\\ZARP Plug-in");
}  // namespace

// The first client gets the greeting. A second client, arriving while the first is connected, gets
// "500 ERRO" and is disconnected. After the first leaves and a 300 ms pause, a third client is
// served.
TEST(ZarppProgram, FreshHomeServesOneClientAtATimeAndEndsCleanlyOnSigterm) {
    TempHome home;
    Relay relay(freePort());
    ASSERT_TRUE(relay.listening());

    auto first = connectTo(relay.port);
    EXPECT_EQ(readAtLeast(*first, 18), QByteArray("220 ZARP Plug-in\r\n"));
    auto second = connectTo(relay.port);
    EXPECT_EQ(readAtLeast(*second, 10), QByteArray("500 ERRO\r\n"));
    EXPECT_TRUE(waitFor([&] {
        second->waitForReadyRead(20);
        return second->state() == QAbstractSocket::UnconnectedState;
    }));
    EXPECT_EQ(first->state(), QAbstractSocket::ConnectedState);
    first->disconnectFromHost();
    waitFor([] { return false; }, 300);
    auto third = connectTo(relay.port);
    EXPECT_EQ(readAtLeast(*third, 18), QByteArray("220 ZARP Plug-in\r\n"));

    // A fresh home must end up with every listed setting written as REG_SZ, with Utiliza at Sim
    // and Porta SMTP at 25.
    const QString listing = regTool({QStringLiteral("query"), kKey});
    for (const char* name : {"Estado", "EKU", "AskCertificado", "XekCertificado", "Certificado", "Certificado #",
                             "Salvar", "Endereco SMTP", "Porta SMTP", "Endereco ZARP", "Porta ZARP", "Recibo",
                             "Endereco MAIL"})
        EXPECT_TRUE(listing.contains(QStringLiteral("    %1    REG_SZ").arg(QString::fromLatin1(name)))) << name;
    EXPECT_TRUE(listing.contains(QStringLiteral("    Utiliza    REG_SZ    Sim")));
    EXPECT_TRUE(listing.contains(QStringLiteral("    Porta SMTP    REG_SZ    25")));

    // terminate sends SIGTERM. The relay must exit normally with status 0 and set Utiliza back to
    // Nao.
    relay.process.terminate();
    ASSERT_TRUE(relay.process.waitForFinished(10000));
    EXPECT_EQ(relay.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(relay.process.exitCode(), 0);
    EXPECT_EQ(utiliza(), QStringLiteral("Nao"));
}

TEST(ZarppProgram, WithoutPortArgumentItListensOnPortaLocal) {
    TempHome home;
    const quint16 porta = freePort();
    // With no --port argument, the relay must listen on the port stored as Porta Local.
    gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Porta Local"), QString::number(porta));
    RegistryStore::closeAll();
    Relay relay(porta, false);
    ASSERT_TRUE(relay.listening()) << relay.process.readAllStandardError().toStdString();
    auto c = connectTo(porta);
    EXPECT_EQ(readAtLeast(*c, 18), QByteArray("220 ZARP Plug-in\r\n"));
}

TEST(ZarppProgram, SecondInstanceEndsAtOnceAndChangesNothing) {
    TempHome home;
    Relay relay(freePort());
    ASSERT_TRUE(relay.listening());
    // "marca" is written after the first relay is listening, so any write by the second instance
    // would show up below.
    gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Utiliza"), QStringLiteral("marca"));
    const QString before = regTool({QStringLiteral("query"), kKey});

    // The second instance must exit 0 within five seconds and leave both the key listing and
    // Utiliza unchanged.
    Relay second(freePort());
    ASSERT_TRUE(second.process.waitForFinished(5000));
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_EQ(regTool({QStringLiteral("query"), kKey}), before);
    EXPECT_EQ(utiliza(), QStringLiteral("marca"));
}

TEST(ZarppProgram, TakenPortEndsNonZeroAndRecordsThatTheRelayIsNotInUse) {
    TempHome home;
    // The test holds the port itself, so the relay cannot bind it. The relay must exit non-zero,
    // print the error codes checked below on standard error, and record Utiliza as Nao.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    Relay relay(squatter.serverPort());
    ASSERT_TRUE(relay.process.waitForFinished(15000));
    EXPECT_NE(relay.process.exitCode(), 0);
    const QString err = QString::fromUtf8(relay.process.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Erro: 0002"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("[ 10048 ]"))) << err.toStdString();
    EXPECT_EQ(utiliza(), QStringLiteral("Nao"));
}

TEST(ZarppProgram, DwordPortIsKeptAndWrittenAsTextAtTheNextStart) {
    TempHome home;
    int status = -1;
    // 587 is stored as a DWORD and queried as 0x24b (2×256 + 4×16 + 11). Once the relay starts,
    // the same number is written back as REG_SZ text.
    regTool({QStringLiteral("add"), kKey, QStringLiteral("/v"), QStringLiteral("Porta SMTP"), QStringLiteral("/t"),
             QStringLiteral("REG_DWORD"), QStringLiteral("/d"), QStringLiteral("587"), QStringLiteral("/f")}, &status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(regTool({QStringLiteral("query"), kKey, QStringLiteral("/v"), QStringLiteral("Porta SMTP")})
                    .contains(QStringLiteral("REG_DWORD    0x24b")));
    Relay relay(freePort());
    ASSERT_TRUE(relay.listening());
    EXPECT_TRUE(regTool({QStringLiteral("query"), kKey, QStringLiteral("/v"), QStringLiteral("Porta SMTP")})
                    .contains(QStringLiteral("Porta SMTP    REG_SZ    587")));
}

TEST(ZarppProgram, BadPortArgumentIsRefusedWithAMessage) {
    TempHome home;
    QProcess p;
    // A non-numeric port is refused before anything starts, which is why Utiliza was never
    // written.
    p.start(QStringLiteral(ZARPP_BIN), {QStringLiteral("--port"), QStringLiteral("abc")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardError().contains("--port"));
    EXPECT_EQ(utiliza(), QString());
}

// Each of the four programs answers --help and --version without starting anything, and an
// unknown option gets the usage on standard error and status 2.
TEST(Programs, HelpVersionAndAnUnknownOption) {
    TempHome home;
    // For each binary, --help must print usage beginning with the binary's file name on standard
    // output only. --version must print the name and the three version macros.
    for (const char* bin : {ZARPP_BIN, ZARP_REG_BIN, ZARP_CERTS_BIN, ZARP_CONFIG_BIN}) {
        const QString nome = QFileInfo(QString::fromLocal8Bit(bin)).fileName();
        auto correr = [bin](const QString& opcao) {
            QProcess p;
            p.start(QString::fromLocal8Bit(bin), {opcao});
            EXPECT_TRUE(p.waitForFinished(10000));
            return std::tuple{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
        };
        const auto [s1, out1, err1] = correr(QStringLiteral("--help"));
        EXPECT_EQ(s1, 0) << nome.toStdString();
        EXPECT_TRUE(out1.startsWith(QStringLiteral("usage: ") + nome)) << out1.toStdString();
        EXPECT_TRUE(err1.isEmpty()) << err1.toStdString();
        EXPECT_TRUE(out1.contains(QStringLiteral("--help | --version"))) << "the usage names them: " << out1.toStdString();
        const auto [s2, out2, err2] = correr(QStringLiteral("--version"));
        EXPECT_EQ(s2, 0) << nome.toStdString();
        EXPECT_EQ(out2, QStringLiteral("%1 %2.%3.%4\n").arg(nome).arg(ZARP_VERSION_MAJOR).arg(ZARP_VERSION_MINOR).arg(ZARP_VERSION_REVISION));
        // An unknown option must give status 2, no standard output, and the usage on standard
        // error.
        const auto [s3, out3, err3] = correr(QStringLiteral("--nao-existe"));
        EXPECT_EQ(s3, 2) << nome.toStdString();
        EXPECT_TRUE(out3.isEmpty()) << nome.toStdString();
        EXPECT_TRUE(err3.contains(QStringLiteral("usage: ") + nome)) << err3.toStdString();
    }
    EXPECT_EQ(utiliza(), QString()) << "nothing started";
}

// zarpp --autostart on|off writes the session's entry for this program, or takes it away.
TEST(ZarppProgram, AutostartOnAndOffWithoutTheDialog) {
    TempHome home;
    // The entry's Exec line must hold the binary's canonical path, with symbolic links resolved.
    // off deletes the file, and an unknown value such as talvez gives status 2.
    const QString f = home.path() + QStringLiteral("/.config/autostart/zarpp.desktop");
    auto correr = [](const char* valor) {
        QProcess p;
        p.start(QStringLiteral(ZARPP_BIN), {QStringLiteral("--autostart"), QString::fromLatin1(valor)});
        EXPECT_TRUE(p.waitForFinished(10000));
        return p.exitCode();
    };
    EXPECT_EQ(correr("on"), 0);
    QFile entrada(f);
    ASSERT_TRUE(entrada.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entrada.readAll().contains("\nExec=" + QFileInfo(QStringLiteral(ZARPP_BIN)).canonicalFilePath().toUtf8() + '\n'));
    EXPECT_EQ(correr("off"), 0);
    EXPECT_FALSE(QFile::exists(f));
    EXPECT_EQ(correr("talvez"), 2);
    // An empty Utiliza shows that none of these runs started the relay.
    EXPECT_EQ(utiliza(), QString()) << "nothing started";
}
