// The local mail server check at start-up, against a stand-in for systemctl.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "relay/startup.h"
#include "settings/registo.h"
#include "scripted_interface.h"
#include "support.h"

namespace {
// A systemctl that knows one unit in the given state and records a stop.
class FakeSystemctl {
public:
    // Writes an executable script named systemctl into the home's bin folder and puts it first on
    // PATH. The script records the unit of a "stop" and, for any other call, reports the unit in
    // its third argument: postfix.service in the given state, anything else not found.
    explicit FakeSystemctl(const TempHome& home, const char* postfixState) {
        const QString bin = home.path() + QStringLiteral("/bin");
        stopped_ = home.path() + QStringLiteral("/stopped");
        QDir().mkpath(bin);
        QFile f(bin + QStringLiteral("/systemctl"));
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("#!/bin/sh\n"
                               "if [ \"$1\" = stop ]; then echo \"$2\" > '%1'; exit 0; fi\n"
                               "case \"$3\" in\n"
                               "  postfix.service) printf 'LoadState=%2\\nActiveState=%3\\n' ;;\n"
                               "  *) printf 'LoadState=not-found\\nActiveState=inactive\\n' ;;\n"
                               "esac\n")
                    .arg(stopped_, QString::fromLatin1(postfixState[0] ? "loaded" : "not-found"),
                         QString::fromLatin1(postfixState))
                    .toUtf8());
        f.close();
        // Without the owner's execute bit the shell would not run the script from PATH.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        path_ = qgetenv("PATH");
        // The bin folder goes first so this script is found before any installed systemctl; the
        // destructor restores the old PATH.
        qputenv("PATH", bin.toUtf8() + ':' + path_);
    }
    ~FakeSystemctl() { qputenv("PATH", path_); }
    // Empty when no stop was issued, since the file then does not exist.
    QString stoppedUnit() const {
        QFile f(stopped_);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }

private:
    QString stopped_;
    QByteArray path_;
};
}  // namespace

// With postfix.service active and port 25 asked for, verificaIIS asks the user. A no returns false
// and stops nothing; a yes stops the unit and returns true.
TEST(MailServerCheck, RunningServerIsStoppedOnlyWhenTheUserAgrees) {
    TempHome home;
    FakeSystemctl systemctl(home, "active");
    ScriptedInterface ui;
    ui.answers = {false};
    EXPECT_FALSE(verificaIIS(25, ui));
    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_TRUE(ui.questions[0].startsWith(QStringLiteral("ATENÇÃO: O serviço SMTP a funcionar no IIS deste computador")));
    EXPECT_EQ(systemctl.stoppedUnit(), QString());
    ui.answers = {true};
    EXPECT_TRUE(verificaIIS(25, ui));
    EXPECT_EQ(systemctl.stoppedUnit(), QStringLiteral("postfix.service"));
}

// An inactive or unknown unit, or a port other than 25, returns true without asking. Each scope
// restores PATH before the next script is installed.
TEST(MailServerCheck, StoppedMissingOrOtherPortGoesOnWithoutAQuestion) {
    TempHome home;
    ScriptedInterface ui;
    {
        FakeSystemctl systemctl(home, "inactive");
        EXPECT_TRUE(verificaIIS(25, ui));
    }
    {
        FakeSystemctl systemctl(home, "");
        EXPECT_TRUE(verificaIIS(25, ui));
    }
    {
        FakeSystemctl systemctl(home, "active");
        EXPECT_TRUE(verificaIIS(2525, ui));
    }
    EXPECT_TRUE(ui.questions.isEmpty());
}

// The tray icon goes up before the issuer table and the settings load, so the box a bad
// stored value brings at start-up has the icon in the tray.
TEST(StartUp, TheTrayIconIsUpBeforeTheSettingsLoad) {
    TempHome home;
    // "abc" is no port, so the settings load at start-up fails and shows a box.
    gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Porta SMTP"), QStringLiteral("abc"));
    RegistryStore::closeAll();
    ScriptedInterface ui;
    SocketArray soc;
    Trace trace;
    RelayEngine engine(soc, ui, trace, EngineOptions{0});
    CertificateComponent certs;
    qsizetype caixasAoPorIcone = -1;
    // The callback passed to Form_Load records how many boxes had appeared when it ran.
    EXPECT_EQ(Form_Load(engine, ui, certs, quint16(2526), [&] { caixasAoPorIcone = ui.boxes.size(); }), 2);
    // No box yet when the icon went up, so the failure box came after it.
    EXPECT_EQ(caixasAoPorIcone, 0);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].text.contains(QStringLiteral("Problemas na inicialização"))) << ui.boxes[0].text.toStdString();
}
