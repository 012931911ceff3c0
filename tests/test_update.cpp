// The version check against a small HTTP server of the tests' own on 127.0.0.1.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>

#include "script_server.h"
#include "scripted_interface.h"
#include "support.h"
#include "settings/registo.h"
#include "update/version_check.h"

class VersionCheck : public ::testing::Test {
protected:
    TempHome home;
    ScriptedInterface ui;
    QProcess servidor;
    QString pasta = home.path() + QStringLiteral("/www");
    QStringList notas;
    int abertos = 0;

    void SetUp() override {
        QDir().mkpath(pasta + QStringLiteral("/zarp"));
        QTcpServer livre;
        listenLoopback(livre);
        const quint16 porta = livre.serverPort();
        livre.close();
        servidor.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(porta),
                                                            QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                                                            QStringLiteral("--directory"), pasta});
        ASSERT_TRUE(waitFor([porta] {
            QTcpSocket s;
            s.connectToHost(QStringLiteral("127.0.0.1"), porta);
            return s.waitForConnected(100);
        }, 10000));
        // An administrator's plain http address, machine-wide.
        RegistryStore::of(Hive::LocalMachine, true)
            .setValue(kChaveZarp, {QStringLiteral("Endereco Actualizacao"), REG_SZ, QByteArray("http://127.0.0.1:") + QByteArray::number(porta)});
        RegistryStore::closeAll();
    }
    void TearDown() override {
        servidor.kill();
        servidor.waitForFinished(3000);
    }

    // The check with this version file on the server (none: no file); the prompt's text, or "actual".
    QString verificar(const std::optional<QByteArray>& ficheiro) {
        QFile::remove(pasta + QStringLiteral("/zarp/zarp.ver"));
        if (ficheiro) {
            QFile f(pasta + QStringLiteral("/zarp/zarp.ver"));
            f.open(QIODevice::WriteOnly);
            f.write(*ficheiro);
        }
        ui.prompts.clear();
        const int antes = abertos;
        verificaVersao(ui, [this] { ++abertos; }, [this](const QString& n) { notas << n; });
        if (abertos > antes) return QStringLiteral("actual");
        return ui.prompts.isEmpty() ? QString() : ui.prompts.last().labelMensagem + QLatin1Char('|') + ui.prompts.last().txtMensagem;
    }
};

TEST_F(VersionCheck, NewerVersionsOpenTheDownloadAndTheRestSaySo) {
    // The program is 1.0, revision 0.
    EXPECT_EQ(verificar(QByteArray("2.0\r\n0")), QStringLiteral("actual"));
    EXPECT_EQ(verificar(QByteArray("1.0\n1")), QStringLiteral("actual"));
    EXPECT_EQ(verificar(QByteArray("1.0\r\n0\r\n")), QStringLiteral("Estado da actualização:|\r\n\r\nEsta versão ainda está actualizada."));
    EXPECT_EQ(verificar(QByteArray("0.9\n40")), QStringLiteral("Estado da actualização:|\r\n\r\nEsta versão ainda está actualizada."));
    EXPECT_EQ(verificar(QByteArray("versao nova")), QStringLiteral("Não foi possivel efectuar o Update.|Resposta do servidor inválida."));
    EXPECT_EQ(verificar(std::nullopt), QStringLiteral("Não foi possivel efectuar o Update.|Erro ao contactar o servidor!"));
    ASSERT_FALSE(ui.prompts.isEmpty());
    EXPECT_EQ(ui.prompts.last().captionForm, QStringLiteral("Actualização"));
    EXPECT_EQ(ui.prompts.last().tipoBotoes, 4);
    EXPECT_TRUE(notas.last().contains(QStringLiteral("não usa HTTPS"))) << "the trace says so at each check";
}

TEST(VersionFile, ComparesAsNumbers) {
    EXPECT_TRUE(maisRecente(*lerVersao("1.10\n0"), *lerVersao("1.9\n99")));
    EXPECT_FALSE(maisRecente(*lerVersao("1.9\n100"), *lerVersao("1.10\n0")));
    EXPECT_FALSE(lerVersao("1.x\n0").has_value());
    EXPECT_FALSE(lerVersao("1.0").has_value());
}
