// The update against the tests' own update server on 127.0.0.1: the version check, the
// updater's download with its failures, the dialog, and the relay ending for the updater.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include "cert_fixture.h"
#include "modal_watch.h"
#include "scripted_interface.h"
#include "support.h"
#include "relay/trace.h"
#include "settings/registo.h"
#include "ui/main_window.h"
#include "ui/menu_actions.h"
#include "ui/update_dialog.h"
#include "update/download.h"
#include "update/progress_text.h"
#include "update/version_check.h"

namespace {
// Random content makes the byte-for-byte comparisons meaningful, since any misplaced range would
// show.
QByteArray aleatorio(qsizetype n) {
    QByteArray b(n, Qt::Uninitialized);
    for (char& c : b) c = char(QRandomGenerator::global()->bounded(256));
    return b;
}

// A missing file reads as empty, so comparing with an expected content also covers absence.
QByteArray ler(const QString& f) {
    QFile file(f);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncate keeps a shorter rewrite from leaving the old tail. The ASSERT only returns from this
// helper, not from the calling test.
void escrever(const QString& f, const QByteArray& bytes) {
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}
}  // namespace

// A private home, the update server on its own folder, and its address in the machine-wide store.
class Update : public ::testing::Test {
protected:
    TempHome home;
    ScriptedInterface ui;
    // The Python update server serving `pasta` over http, or https when started with a PEM.
    QProcess servidor;
    // Built from `home`, which is declared first and so already has its path.
    QString pasta = home.path() + QStringLiteral("/www");
    quint16 porta = 0;
    // 200000 random bytes served as the updater.
    const QByteArray actualizador = aleatorio(200000);

    void SetUp() override { arrancar({}); }
    void TearDown() override {
        servidor.kill();
        servidor.waitForFinished(3000);
        // Files written into the program folder are removed so the next test starts without them.
        QFile::remove(pastaPrograma() + QStringLiteral("/updt.exe"));
        QFile::remove(pastaPrograma() + QStringLiteral("/temp.ver"));
    }

    void arrancar(const QString& pem) {
        QDir().mkpath(pasta + QStringLiteral("/zarp"));
        escrever(pasta + QStringLiteral("/zarp/updater.exe"), actualizador);
        QStringList args{QStringLiteral(TESTS_DIR "/update_server.py"), pasta};
        if (!pem.isEmpty()) args << QStringLiteral("--tls") << pem;
        servidor.start(QStringLiteral("/usr/bin/python3"), args);
        // The server prints its port on its first line once it listens, so the test waits for that
        // output.
        ASSERT_TRUE(servidor.waitForReadyRead(10000)) << servidor.readAllStandardError().toStdString();
        porta = quint16(servidor.readLine().trimmed().toUInt());
        ASSERT_NE(porta, 0);
        // An administrator's plain http address.
        RegistryStore::of(Hive::LocalMachine, true)
            .setValue(kChaveZarp, {QStringLiteral("Endereco Actualizacao"), REG_SZ, endereco("http").toUtf8()});
        // Closing the stores after the write means the code under test opens the machine store
        // afresh and sees the new address.
        RegistryStore::closeAll();
    }
    QString endereco(const char* esquema) const {
        return QString::fromLatin1(esquema) + QStringLiteral("://127.0.0.1:") + QString::number(porta);
    }
    // Fixed query text appended to the updater path, so the tests build the same URL every time.
    QUrl urlActualizador(const char* esquema = "http") const {
        return QUrl(endereco(esquema) + QStringLiteral("/zarp/updater.exe?") + carimboTeste());
    }
    static QString carimboTeste() { return QStringLiteral("2026120905:20:25"); }

    // One step per line, consumed by successive updater requests: three steps serve three requests
    // in the resume test.
    void plano(const QStringList& passos) { escrever(pasta + QStringLiteral("/plano"), passos.join(QLatin1Char('\n')).toUtf8()); }
    // The Range header of each updater request.
    QStringList intervalos() const {
        QStringList out;
        for (const QString& l : QString::fromLatin1(ler(pasta + QStringLiteral("/pedidos.log"))).split(QLatin1Char('\n')))
            if (l.startsWith(QStringLiteral("/zarp/updater"))) out << l.section(QLatin1Char(' '), 1);
        return out;
    }
    // The download target lies inside the private home.
    QString destino() const { return home.path() + QStringLiteral("/updt.exe"); }
};

class VersionCheck : public Update {
protected:
    QStringList notas;
    // Counts how many times the check opened the download.
    int abertos = 0;

    // The check with this version file on the server (none: no file); the prompt's text, or "actual".
    QString verificar(const std::optional<QByteArray>& ficheiro) {
        QFile::remove(pasta + QStringLiteral("/zarp/zarp.ver"));
        // Without a file the server answers the version request with an error, which is the "no
        // file" case.
        if (ficheiro) escrever(pasta + QStringLiteral("/zarp/zarp.ver"), *ficheiro);
        ui.prompts.clear();
        const int antes = abertos;
        verificaVersao(ui, [this] { ++abertos; }, [this](const QString& n) { notas << n; });
        // Opening the download takes precedence over any prompt text.
        if (abertos > antes) return QStringLiteral("actual");
        return ui.prompts.isEmpty() ? QString() : ui.prompts.last().labelMensagem + QLatin1Char('|') + ui.prompts.last().txtMensagem;
    }
};

// Installed by the package manager, the program says where a newer version comes from and
// fetches nothing beyond the version file.
TEST_F(VersionCheck, APackagedProgramPointsToThePackageManager) {
    escrever(pasta + QStringLiteral("/zarp/zarp.ver"), QByteArray("2.1\r\n3"));
    // The fourth argument marks a packaged install. The file's two lines "2.1" and "3" are shown
    // joined as "2.1.3".
    verificaVersao(ui, [this] { ++abertos; }, [this](const QString& n) { notas << n; }, true);
    EXPECT_EQ(abertos, 0);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("Está disponível a versão 2.1.3. Actualize o ZARP Plug-in pelo gestor de pacotes do sistema."));
    // The version file was fetched from the server.
    EXPECT_TRUE(ler(pasta + QStringLiteral("/pedidos.log")).startsWith("/zarp/zarp.ver")) << "the server was asked";
    EXPECT_TRUE(intervalos().isEmpty()) << "no updater was asked for";
    EXPECT_FALSE(instaladoPeloPacote()) << "the tests' own build downloads, as a build from the source tree does";
}

TEST_F(VersionCheck, NewerVersionsOpenTheDownloadAndTheRestSaySo) {
    // The program is 1.0, revision 0.
    EXPECT_EQ(verificar(QByteArray("2.0\r\n0")), QStringLiteral("actual"));
    // The fetched version file is kept in the program folder exactly as served.
    EXPECT_EQ(ler(pastaPrograma() + QStringLiteral("/temp.ver")), QByteArray("2.0\r\n0"));
    // A newer revision of the same version also counts, and LF line ends are accepted.
    EXPECT_EQ(verificar(QByteArray("1.0\n1")), QStringLiteral("actual"));
    // Equal version and revision, with a trailing CRLF, is reported as up to date.
    EXPECT_EQ(verificar(QByteArray("1.0\r\n0\r\n")), QStringLiteral("Estado da actualização:|\r\n\r\nEsta versão ainda está actualizada."));
    // An older version is not newer even with a larger revision.
    EXPECT_EQ(verificar(QByteArray("0.9\n40")), QStringLiteral("Estado da actualização:|\r\n\r\nEsta versão ainda está actualizada."));
    EXPECT_EQ(verificar(QByteArray("versao nova")), QStringLiteral("Não foi possivel efectuar o Update.|Resposta do servidor inválida."));
    EXPECT_EQ(verificar(std::nullopt), QStringLiteral("Não foi possivel efectuar o Update.|Erro ao contactar o servidor!"));
    ASSERT_FALSE(ui.prompts.isEmpty());
    EXPECT_EQ(ui.prompts.last().captionForm, QStringLiteral("Actualização"));
    EXPECT_EQ(ui.prompts.last().tipoBotoes, 4);
    // Six checks were run, each noting both the plain http address and the missing signer keys.
    EXPECT_EQ(notas.join(QString()).count(QStringLiteral("não usa HTTPS")), 6) << "the trace says so at each check";
    EXPECT_EQ(notas.join(QString()).count(QStringLiteral("as actualizações não são assinadas")), 6);
    // Once a signer key is configured, the "not signed" note stops; the http note is not checked
    // again here.
    RegistryStore::of(Hive::LocalMachine, true)
        .setValue(kChaveZarp, {QStringLiteral("Chave Actualizacao"), REG_SZ, QByteArray("/etc/zarp/chaves.pem")});
    RegistryStore::closeAll();
    notas.clear();
    verificar(QByteArray("1.0\n0"));
    EXPECT_FALSE(notas.join(QString()).contains(QStringLiteral("não são assinadas")));
}

TEST(VersionFile, ComparesAsNumbers) {
    // Parts compare as numbers, so 1.10 is newer than 1.9 although "1.10" sorts before "1.9" as
    // text. The version outranks the revision: 1.9 revision 100 is not newer than 1.10 revision 0.
    EXPECT_TRUE(maisRecente(*lerVersao("1.10\n0"), *lerVersao("1.9\n99")));
    EXPECT_FALSE(maisRecente(*lerVersao("1.9\n100"), *lerVersao("1.10\n0")));
    // A non-numeric part, or a missing revision line, gives no version at all.
    EXPECT_FALSE(lerVersao("1.x\n0").has_value());
    EXPECT_FALSE(lerVersao("1.0").has_value());
    EXPECT_EQ(caminhoActualizador({1, 0, 7}), QStringLiteral("/zarp/updater.exe?"));
    // For 1.0 the updater path keeps ".exe"; for 1.1 the digits form the extension.
    EXPECT_EQ(caminhoActualizador({1, 1, 0}), QStringLiteral("/zarp/updater.11?"));
}

TEST(ProgressText, SizesAndTimesAtTheBandEdges) {
    // The C locale is set first so the decimal mark is '.'.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(FormatFileSize(0), QStringLiteral("0 bytes"));
    EXPECT_EQ(FormatFileSize(1023), QStringLiteral("1023 bytes"));
    EXPECT_EQ(FormatFileSize(1024), QStringLiteral("1 KB"));
    // 1048575 / 1024 = 1023.999, which rounds to "1024 KB" while still in the KB band.
    EXPECT_EQ(FormatFileSize(1048575), QStringLiteral("1024 KB"));
    EXPECT_EQ(FormatFileSize(1048576), QStringLiteral("1.0 MB"));
    EXPECT_EQ(FormatFileSize(1073741824.0 * 3 / 2), QStringLiteral("1.5 GB"));
    // 1023.5 is above the bytes band and below 1024, so it falls into no band and gives an empty
    // text.
    EXPECT_EQ(FormatFileSize(1023.5), QString()) << "between the bands";
    EXPECT_EQ(FormatFileSize(-1), QString());
    EXPECT_EQ(FormatFileSize(1536, QStringLiteral("###.0")), QStringLiteral("1.5 KB"));
    // The optional '#' digits drop the leading zero.
    EXPECT_EQ(formatar(0.5, QStringLiteral("###.0")), QStringLiteral(".5"));
    // The percent format multiplies by 100 and rounds: 0.456 gives 46%.
    EXPECT_EQ(formatar(0.456, QStringLiteral("##0%")), QStringLiteral("46%"));
    EXPECT_EQ(formatar(0.0, QStringLiteral("##0%")), QStringLiteral("0%"));
    EXPECT_EQ(FormatTime(59), QStringLiteral("59 sec"));
    EXPECT_EQ(FormatTime(60), QStringLiteral("1 min 0 sec"));
    EXPECT_EQ(FormatTime(125), QStringLiteral("2 min 5 sec"));
    // 119.6 rounds to 120 seconds, which gives 2 min 0 sec.
    EXPECT_EQ(FormatTime(119.6), QStringLiteral("2 min 0 sec"));
    EXPECT_EQ(FormatTime(3599), QStringLiteral("59 min 59 sec"));
    EXPECT_EQ(FormatTime(3600), QStringLiteral("1 hr 0 min"));
    // 7290 s is 2 h 1.5 min, and the minutes round up to 2.
    EXPECT_EQ(FormatTime(7290), QStringLiteral("2 hr 2 min"));
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Portugal));
    EXPECT_EQ(FormatFileSize(1048576), QStringLiteral("1,0 MB"));
    // 5000000 / 1048576 = 4.77, shown with a comma and no thousands separator.
    EXPECT_EQ(FormatFileSize(5000000), QStringLiteral("4,8 MB")) << "no group separator";
    // The C locale is restored so later tests are not affected.
    QLocale::setDefault(QLocale::c());
}

class Download : public Update {
protected:
    Descarga descarga{ui};
    QStringList estados;
    QList<Progresso> progressos;

    void SetUp() override {
        Update::SetUp();
        QObject::connect(&descarga, &Descarga::estado, [this](const QString& e) { estados << e; });
        QObject::connect(&descarga, &Descarga::progresso, [this](const Progresso& p) { progressos << p; });
    }
    // True only when the file arrived whole.
    bool descarregar(const char* esquema = "http") { return descarga.executar(urlActualizador(esquema), destino()); }
};

TEST_F(Download, InterruptedTransfersResumeFourKilobytesBackAndEndByteIdentical) {
    plano({QStringLiteral("drop 3000"), QStringLiteral("drop 50000"), QStringLiteral("normal")});
    ui.retryAnswers = {true, true};
    ASSERT_TRUE(descarregar());
    EXPECT_EQ(ler(destino()), actualizador);
    // The 4 KiB back-off stops at 0.
    EXPECT_EQ(intervalos(), (QStringList{QStringLiteral("bytes=0-"), QStringLiteral("bytes=0-"), QStringLiteral("bytes=45904-")}));
    ASSERT_EQ(ui.retries.size(), 2);
    EXPECT_TRUE(ui.retries[0].startsWith(QStringLiteral("A conexão com o servidor foi cancelada.\r\rPrima \"Tentar de novo\"")));
    EXPECT_TRUE(ui.retries[0].contains(QStringLiteral("(Tempo de espera aproximado: ")));
    // One "resuming" status for each of the two resumes.
    EXPECT_EQ(estados.count(QStringLiteral("A retomar a actualização...")), 2);
    EXPECT_EQ(estados.last(), QStringLiteral("Download completo!"));
    ASSERT_FALSE(progressos.isEmpty());
    EXPECT_EQ(progressos.last().posicao, actualizador.size());
    EXPECT_EQ(progressos.last().total, actualizador.size());
    EXPECT_GT(progressos.last().taxa, 0);
}

TEST_F(Download, ServerIgnoringRangeOnResumeStartsAgainOnYesAndGivesUpOnNo) {
    // On resume the server ignores Range and sends the whole file. The download asks whether to
    // start over, deleting the partial file first.
    plano({QStringLiteral("drop 50000"), QStringLiteral("ignore"), QStringLiteral("normal")});
    ui.retryAnswers = {true};
    ui.answers = {true};
    bool apagado = false;
    // The hook runs while the question is open, so it sees whether the partial file is already
    // gone.
    ui.duringQuestion = [&] { apagado = !QFile::exists(destino()); };
    ASSERT_TRUE(descarregar());
    EXPECT_EQ(ui.questions, QStringList{QStringLiteral("O servidor não consegue retomar a actualização.\r\rDeseja continuar?")});
    EXPECT_TRUE(apagado) << "the partial file goes before the question";
    EXPECT_EQ(intervalos().last(), QStringLiteral("bytes=0-"));
    EXPECT_EQ(ler(destino()), actualizador);

    // This plan has no third step; a No answer ends the download with false and no file.
    plano({QStringLiteral("drop 50000"), QStringLiteral("ignore")});
    ui.retryAnswers = {true};
    ui.answers = {false};
    EXPECT_FALSE(descarregar());
    EXPECT_FALSE(QFile::exists(destino()));
}

// Each failing answer gives exactly one box with its own text and icon, and leaves no file behind.
// 204 is informational; the others are critical.
TEST_F(Download, EachFailedAnswerGivesItsBoxAndLeavesNoFile) {
    struct Caso {
        QString passo;
        QString texto;
        Icone icone;
    };
    const QList<Caso> casos = {
        {QStringLiteral("status 204"), QStringLiteral("Ficheiro de actualização vazio!"), Icone::Informacao},
        {QStringLiteral("status 401"), QStringLiteral("Não tem autorização para efectuar a actualização!"), Icone::Critico},
        {QStringLiteral("status 404"), QStringLiteral("Não foi encontrado o ficheiro de actualização!"), Icone::Critico},
        {QStringLiteral("status 503"), QStringLiteral("Serviço de actualizações indisponivel!"), Icone::Critico},
        {QStringLiteral("status 500"), QStringLiteral("O servidor devolveu o seguinte erro:\r\n\r\nHTTP/1.1 500 Internal Server Error"),
         Icone::Critico},
        // Redirects lead only to https.
        {QStringLiteral("redirect http://127.0.0.1:1/x"), QStringLiteral("O servidor devolveu o seguinte erro:\r\n\r\nHTTP/1.1 302 Found"),
         Icone::Critico},
    };
    for (const Caso& c : casos) {
        // Boxes are cleared so each case counts only its own.
        ui.boxes.clear();
        plano({c.passo});
        EXPECT_FALSE(descarregar()) << c.passo.toStdString();
        ASSERT_EQ(ui.boxes.size(), 1) << c.passo.toStdString();
        EXPECT_EQ(ui.boxes[0].title, QStringLiteral("Erro na actualização"));
        EXPECT_EQ(ui.boxes[0].text, c.texto);
        EXPECT_EQ(ui.boxes[0].icon, c.icone) << c.passo.toStdString();
        EXPECT_FALSE(QFile::exists(destino()));
    }
    // Nobody listening.
    ui.boxes.clear();
    // With the server gone the connection is refused. The box uses the exclamation icon, and no
    // retry is offered.
    servidor.kill();
    servidor.waitForFinished(3000);
    EXPECT_FALSE(descarregar());
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("Não foi possivel estabelecer uma conexão com o servidor.\r\r"
                                               "Verifique a sua ligação à Internet e tente de novo."));
    EXPECT_EQ(ui.boxes[0].icon, Icone::Exclamacao);
    EXPECT_TRUE(ui.retries.isEmpty());
}

// Answers with no length, and answers whose body does not match their length, both count as
// failures without a retry question.
TEST_F(Download, AnswersWhoseLengthDoesNotAddUpAreNeverComplete) {
    for (const QString& passo : {QStringLiteral("nolength"), QStringLiteral("long")}) {
        plano({passo});
        EXPECT_FALSE(descarregar()) << passo.toStdString();
        EXPECT_FALSE(QFile::exists(destino()));
    }
    EXPECT_TRUE(ui.retries.isEmpty());
}

TEST_F(Download, AFileReplacedOnTheServerBetweenAttemptsIsFetchedAgainWhole) {
    plano({QStringLiteral("drop 50000"), QStringLiteral("normal"), QStringLiteral("normal")});
    // A different file of the same size, so only the content can reveal the change.
    const QByteArray outro = aleatorio(actualizador.size());
    ui.retryAnswers = {true};
    ui.answers = {true};
    ui.duringQuestion = [&] {
        // The served updater is replaced while the download waits on the user, before any question
        // is recorded. The resumed request, which re-reads the last 4 KiB, then gets bytes that do
        // not match the kept ones.
        if (ui.questions.isEmpty()) escrever(pasta + QStringLiteral("/zarp/updater.exe"), outro);
    };
    ASSERT_TRUE(descarregar());
    EXPECT_EQ(ui.questions.size(), 1) << "the resumed bytes did not match the ones kept";
    EXPECT_EQ(ler(destino()), outro);
}

TEST_F(Download, GivingUpOrCancellingDeletesThePartialFile) {
    plano({QStringLiteral("drop 50000")});
    // No retry answers are queued, so the Retry/Cancel question is cancelled.
    EXPECT_FALSE(descarregar()) << "Cancel on the Retry/Cancel question";
    EXPECT_EQ(ui.retries.size(), 1);
    EXPECT_FALSE(QFile::exists(destino()));

    plano({QStringLiteral("slow")});
    bool viuFicheiro = false;
    // Once 20000 bytes have arrived, the handler checks that the partial file exists and then
    // cancels.
    QObject::connect(&descarga, &Descarga::progresso, [&](const Progresso& p) {
        if (p.posicao < 20000) return;
        viuFicheiro = QFile::exists(destino());
        descarga.cancelar();
    });
    EXPECT_FALSE(descarregar());
    EXPECT_TRUE(viuFicheiro);
    EXPECT_FALSE(QFile::exists(destino()));
    EXPECT_EQ(ui.retries.size(), 1) << "a cancelled transfer asks nothing";
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(Download, OverHttpsOnlyWithATrustedCertificate) {
    servidor.kill();
    servidor.waitForFinished(3000);
    // The server is restarted with TLS on a new port, and the machine-wide address is written
    // again.
    arrancar(QStringLiteral(TESTS_DIR "/data/tls/server.pem"));
    EXPECT_FALSE(descarregar("https")) << "the test root is not trusted yet";
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].text.startsWith(QStringLiteral("Não foi possivel estabelecer uma conexão")));
    // Installing the test root in "Root" makes the server's certificate trusted.
    devca::instalar(QStringLiteral("Root"), QStringLiteral("../tls/tls-root.crt"), QStringLiteral("tls-root.crt"));
    plano({QStringLiteral("drop 70000"), QStringLiteral("normal")});
    ui.retryAnswers = {true};
    ASSERT_TRUE(descarregar("https"));
    EXPECT_EQ(ler(destino()), actualizador);
    // The drop at 70000 resumes at 70000 - 4096 = 65904.
    EXPECT_EQ(intervalos().last(), QStringLiteral("bytes=65904-"));
}

class UpdateWindow : public Update {
protected:
    // Parent for timers and dialog hooks, so they go away with the fixture.
    QObject contexto;
};

// With the update signers' keys in place, the updater is kept (and later run) only when its
// signature verifies: a CMS signature by a signer's certificate, or a raw Ed25519 one by its
// public key. Anything else leaves no file.
TEST_F(UpdateWindow, OnlyAnUpdaterSignedByAnUpdateSignerIsKept) {
    const QString chaves = home.path() + QStringLiteral("/chaves");
    QDir().mkpath(chaves);
    escrever(chaves + QStringLiteral("/updater"), actualizador);
    QProcess gerar;
    // The script makes the signer keys and signatures of a copy of the updater in `chaves`.
    gerar.start(QStringLiteral("bash"), {QStringLiteral(TESTS_DIR "/make_update_keys.sh"), chaves, chaves + QStringLiteral("/updater")});
    ASSERT_TRUE(gerar.waitForFinished(30000) && gerar.exitCode() == 0) << gerar.readAllStandardError().toStdString();
    struct Caso {
        const char* nome;
        const char* chave;
        const char* assinatura;  // none: the server has no .sig
        bool virado;             // one byte of the updater changed on the way
        bool aceite;
    };
    const QList<Caso> casos = {
        {"CMS, certificate", "signer.crt", "signer.sig", false, true},
        {"Ed25519, public key", "ed.pub", "ed.sig", false, true},
        {"CMS by another key", "signer.crt", "other.sig", false, false},
        {"Ed25519 by another key", "signer.crt", "ed.sig", false, false},
        {"no signature", "signer.crt", nullptr, false, false},
        {"one byte flipped", "signer.crt", "signer.sig", true, false},
    };
    for (const Caso& k : casos) {
        RegistryStore::of(Hive::LocalMachine, true)
            .setValue(kChaveZarp, {QStringLiteral("Chave Actualizacao"), REG_SZ, (chaves + QLatin1Char('/') + k.chave).toUtf8()});
        RegistryStore::closeAll();
        QByteArray servido = actualizador;
        // Only the served copy is altered, while the signatures cover the original bytes.
        if (k.virado) servido[1000] = char(servido[1000] ^ 1);
        escrever(pasta + QStringLiteral("/zarp/updater.exe"), servido);
        // Any previous signature is removed, so the case without one serves none.
        QFile::remove(pasta + QStringLiteral("/zarp/updater.exe.sig"));
        if (k.assinatura) QFile::copy(chaves + QLatin1Char('/') + k.assinatura, pasta + QStringLiteral("/zarp/updater.exe.sig"));
        ui.prompts.clear();
        UpdateDialog d(ui);
        // exec() blocks, so the click on the update button is scheduled for when the dialog is
        // shown.
        quandoAberto<UpdateDialog>(contexto, [](UpdateDialog& w) { QTest::mouseClick(w.cmdActualizar, Qt::LeftButton); });
        EXPECT_EQ(d.exec() == QDialog::Accepted, k.aceite) << k.nome;
        EXPECT_EQ(!d.actualizador().isEmpty(), k.aceite) << k.nome;
        EXPECT_EQ(QFile::exists(pastaPrograma() + QStringLiteral("/updt.exe")), k.aceite) << k.nome;
        // The signature file is never kept in the program folder, even on success.
        EXPECT_FALSE(QFile::exists(pastaPrograma() + QStringLiteral("/updt.exe.sig"))) << k.nome;
        if (k.aceite) continue;
        // Each rejected case shows exactly one prompt.
        ASSERT_EQ(ui.prompts.size(), 1) << k.nome;
        EXPECT_TRUE(ui.prompts[0].txtMensagem.startsWith(QStringLiteral(
            "Erro ao executar download (Updater)!\r\nA assinatura do programa de actualização não foi verificada.")))
            << k.nome;
    }
}

TEST_F(UpdateWindow, ShowsProgressAndEscCancelsAndDeletesThePartialFile) {
    plano({QStringLiteral("slow")});
    UpdateDialog d(ui);
    EXPECT_EQ(d.StatusLabel->text(), QStringLiteral("Prima \"Iniciar actualização\" para começar"));
    QString estado, legenda, tempo, taxa;
    int barra = 0;
    QObject::connect(&d.descarga(), &Descarga::progresso, &d, [&](const Progresso& p) {
        // The handler records the labels only once, past 40000 bytes; after Esc the status reads
        // "A Cancelar..." and it stops.
        if (p.posicao < 40000 || d.StatusLabel->text() == QStringLiteral("A Cancelar...")) return;
        estado = d.StatusLabel->text();
        legenda = d.windowTitle();
        tempo = d.TimeLabel->text();
        taxa = d.RateLabel->text();
        barra = d.barra->value();
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    quandoAberto<UpdateDialog>(contexto, [](UpdateDialog& w) { QTest::mouseClick(w.cmdActualizar, Qt::LeftButton); });
    EXPECT_EQ(d.exec(), QDialog::Rejected);
    EXPECT_EQ(estado, QStringLiteral("A actualizar..."));
    EXPECT_TRUE(legenda.endsWith(QStringLiteral("% da actualização completa"))) << legenda.toStdString();
    // 200000 / 1024 = 195.3, shown as 195 KB.
    EXPECT_TRUE(tempo.contains(QStringLiteral(" KB of 195 KB copiado)"))) << tempo.toStdString();
    EXPECT_TRUE(taxa.endsWith(QStringLiteral("/Sec"))) << taxa.toStdString();
    EXPECT_GT(barra, 0);
    EXPECT_EQ(d.StatusLabel->text(), QStringLiteral("A Cancelar..."));
    EXPECT_FALSE(QFile::exists(pastaPrograma() + QStringLiteral("/updt.exe")));
    ASSERT_EQ(ui.prompts.size(), 1);
    // The cancelled download is reported as a download error prompt.
    EXPECT_EQ(ui.prompts[0].txtMensagem, QStringLiteral("Erro ao executar download (Updater)!"));
    EXPECT_EQ(ui.prompts[0].captionForm, QStringLiteral("Erro - Actualização"));
    EXPECT_TRUE(d.actualizador().isEmpty());
}

// From the tray menu to the updater running in the relay's place.
TEST_F(UpdateWindow, CompleteDownloadEndsTheRelayAndRunsTheUpdater) {
    const QString marca = home.path() + QStringLiteral("/actualizador-correu");
    // Version 9.0 is newer, so the update path is offered.
    escrever(pasta + QStringLiteral("/zarp/zarp.ver"), "9.0\r\n0");
    // The "updater" is a shell script that writes its working folder into the marker file.
    escrever(pasta + QStringLiteral("/zarp/updater.exe"), "#!/bin/sh\npwd > '" + marca.toUtf8() + "'\n");
    QFile::remove(marca);
    SocketArray soc;
    Trace trace;
    RelayEngine engine(soc, ui, trace, EngineOptions{0});
    CertificateComponent certs;
    MainWindow window(trace);
    ligarAccoes(window, engine, certs, ui, trace);
    engine.cmdLimpar_Click();
    // Listening on port 0 lets the system pick a free port, which is read back below.
    engine.escutar(0);
    // A mail client in the middle of a session when the download ends.
    QTcpSocket cliente;
    cliente.connectToHost(QStringLiteral("127.0.0.1"), quint16(soc.localPort(0)));
    // The test waits until the relay is in a session with the client before starting the update.
    ASSERT_TRUE(waitFor([&] { return engine.sessao().aEnviar; }));
    // The first settings menu action opens the update dialog once the event loop runs.
    QTimer::singleShot(0, &contexto, [&window] { window.menu().menuConfiguracoes[0]->trigger(); });
    quandoAberto<UpdateDialog>(contexto, [](UpdateDialog& w) { QTest::mouseClick(w.cmdActualizar, Qt::LeftButton); });
    bool esperouCliente = false;
    auto* vigia = new QTimer(&contexto);
    QObject::connect(vigia, &QTimer::timeout, [&] {
        // The watch fires only after the dialog has closed and the updater is in place.
        if (QApplication::activeModalWidget() || !QFile::exists(pastaPrograma() + QStringLiteral("/updt.exe"))) return;
        vigia->stop();
        // At that moment the updater must not have run yet, and "Utiliza" not yet be "Nao",
        // because the relay is still waiting for the session.
        esperouCliente = !QFile::exists(marca) &&
                         lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Utiliza")) != QStringLiteral("Nao");
        cliente.write("QUIT\r\n");
    });
    vigia->start(100);
    // If the relay never ends, the loop exits with 3 after 20 s and the expectation below fails.
    QTimer::singleShot(20000, &contexto, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the relay ends";
    EXPECT_TRUE(esperouCliente) << "the relay waits for the session under way";
    QByteArray ouvido;
    EXPECT_TRUE(waitFor([&] { return (ouvido += cliente.readAll()).contains("221 Bye\r\n"); })) << ouvido.toStdString();
    EXPECT_EQ(lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Utiliza")), QStringLiteral("Nao"));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(marca); }));
    // canonicalFilePath resolves links, matching what pwd printed.
    EXPECT_EQ(ler(marca).trimmed(), QFileInfo(pastaPrograma()).canonicalFilePath().toUtf8()) << "run in its own folder";
    const QFileDevice::Permissions p = QFile::permissions(pastaPrograma() + QStringLiteral("/updt.exe"));
    EXPECT_TRUE(p.testFlag(QFileDevice::ExeOwner));
    // Group and other bits must all be off.
    EXPECT_FALSE(p & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                      QFileDevice::WriteOther | QFileDevice::ExeOther))
        << "nobody but the user may run or change it";
    // No error prompt appeared anywhere on the way.
    EXPECT_TRUE(ui.prompts.isEmpty());
}
