// The settings record and the registry procedures it stands on.
#include <gtest/gtest.h>

#include "platform/run_error.h"
#include "settings/registo.h"
#include "settings/settings_record.h"
#include "support.h"

namespace {
const QString K = kChaveZarp;

QString user(const QString& name) { return lerValor(Hive::CurrentUser, K, name, QStringLiteral("<missing>")); }

void putUser(const QString& name, const QString& v) { gravarValor(Hive::CurrentUser, K, name, v); }

void putMachine(const QString& name, const QString& v) {
    RegistryStore::of(Hive::LocalMachine, true).setValue(K, {name, REG_SZ, v.toUtf8()});
    RegistryStore::closeAll();  // the relay opens the machine store read-only
}

Configuracao load() { return carregaEstado(nullptr); }
}  // namespace

// On a first start with nothing stored, the load fills every field with its default and writes
// fifteen of them back to the user store in a fixed order. "Estado" and "Max ZARP" are read but
// not among the values written.
TEST(SettingsRecord, FirstStartFillsDefaultsAndWritesThemBack) {
    TempHome home;
    const Configuracao c = load();
    EXPECT_TRUE(c.estadoActivo);
    EXPECT_EQ(c.eku, QString());
    EXPECT_FALSE(c.salvarLog);
    EXPECT_EQ(c.enderecoSmtp, QStringLiteral("Nome do servidor SMTP"));
    EXPECT_EQ(c.portaSmtp, 25);
    EXPECT_EQ(c.enderecoZarp, QStringLiteral("Nome do Proxy ZARP"));
    EXPECT_EQ(c.portaZarp, 25);
    EXPECT_EQ(c.recibo, 0);
    // The default mailbox is not pinned here; the test only requires the '@' that later loads rely
    // on to keep it.
    EXPECT_TRUE(c.enderecoMail.contains(QLatin1Char('@')));
    EXPECT_EQ(c.maxZarp, 50);
    const QStringList order = {QStringLiteral("XekCertificado"), QStringLiteral("AskCertificado"),
                               QStringLiteral("Certificado"), QStringLiteral("Certificado #"),
                               QStringLiteral("Salvar"), QStringLiteral("EKU"), QStringLiteral("Endereco SMTP"),
                               QStringLiteral("Porta SMTP"), QStringLiteral("Endereco ZARP"),
                               QStringLiteral("Porta ZARP"), QStringLiteral("Seguranca SMTP"),
                               QStringLiteral("Seguranca ZARP"), QStringLiteral("Recibo"), QStringLiteral("Endereco MAIL"),
                               QStringLiteral("Porta Local")};
    // Comparing the names as a list checks both which values were written and the order the store
    // keeps them in.
    const auto values = RegistryStore::of(Hive::CurrentUser).values(K);
    ASSERT_TRUE(values.has_value());
    QStringList names;
    for (const RegValue& v : *values) names << v.name;
    EXPECT_EQ(names, order);
    // Numbers are written back as decimal text and flags as "Sim"/"Nao". The local port takes the
    // same 25 as the SMTP port when nothing is stored.
    EXPECT_EQ(user(QStringLiteral("Porta SMTP")), QStringLiteral("25"));
    EXPECT_EQ(user(QStringLiteral("Porta Local")), QStringLiteral("25"));
    EXPECT_EQ(user(QStringLiteral("Seguranca ZARP")), QStringLiteral("Automatica"));
    EXPECT_EQ(user(QStringLiteral("Salvar")), QStringLiteral("Nao"));
    EXPECT_EQ(user(QStringLiteral("XekCertificado")), QStringLiteral("Nao"));
}

// A user value that is missing or empty takes the machine-wide one, and the loaded value is then
// written to the user store. A user value that is present wins, except for settings read only
// machine-wide.
TEST(SettingsRecord, EmptyUserValuesFallBackToMachineWide) {
    TempHome home;
    putMachine(QStringLiteral("Endereco SMTP"), QStringLiteral("smtp.empresa.pt"));
    putMachine(QStringLiteral("Porta SMTP"), QStringLiteral("587"));
    putMachine(QStringLiteral("Salvar"), QStringLiteral("Sim"));
    putMachine(QStringLiteral("Max ZARP"), QStringLiteral("7"));
    putMachine(QStringLiteral("Estado"), QStringLiteral("Inactivo"));
    // An empty user text counts as missing, so the machine-wide address is used and later copied
    // into the user store.
    putUser(QStringLiteral("Endereco SMTP"), QString());
    putUser(QStringLiteral("Max ZARP"), QStringLiteral("99"));  // read machine-wide only
    // 40000 is inside the port range, so the user value is kept and written back unchanged.
    putUser(QStringLiteral("Porta ZARP"), QStringLiteral("40000"));
    putMachine(QStringLiteral("Seguranca SMTP"), QStringLiteral("STARTTLS"));
    putUser(QStringLiteral("Seguranca ZARP"), QStringLiteral("tls"));  // unknown: the default
    // Only the machine store has a local port, yet after the load the user store holds it too.
    putMachine(QStringLiteral("Porta Local"), QStringLiteral("2525"));
    const Configuracao c = load();
    EXPECT_EQ(c.portaLocal, 2525);
    EXPECT_EQ(user(QStringLiteral("Porta Local")), QStringLiteral("2525"));
    EXPECT_EQ(c.segurancaSmtp, QStringLiteral("STARTTLS"));
    EXPECT_EQ(c.segurancaZarp, QStringLiteral("Automatica"));
    EXPECT_EQ(c.portaZarp, 40000);
    EXPECT_EQ(user(QStringLiteral("Porta ZARP")), QStringLiteral("40000"));
    EXPECT_EQ(c.enderecoSmtp, QStringLiteral("smtp.empresa.pt"));
    EXPECT_EQ(c.portaSmtp, 587);
    EXPECT_TRUE(c.salvarLog);
    EXPECT_EQ(c.maxZarp, 7);
    // "Inactivo" from the machine store makes the service inactive, because no user value shadows
    // it.
    EXPECT_FALSE(c.estadoActivo);
    EXPECT_EQ(user(QStringLiteral("Endereco SMTP")), QStringLiteral("smtp.empresa.pt"));
}

// Stored texts must match exactly. A wrong letter case reads as false, not as the default, and a
// numeric "Recibo" outside the accepted values falls back to 0, whereas a non-number aborts the
// load.
TEST(SettingsRecord, TextsCompareExactly) {
    TempHome home;
    putUser(QStringLiteral("Estado"), QStringLiteral("activo"));
    putUser(QStringLiteral("Salvar"), QStringLiteral("sim"));
    putUser(QStringLiteral("Recibo"), QStringLiteral("7"));
    Configuracao c = load();
    EXPECT_FALSE(c.estadoActivo);
    EXPECT_FALSE(c.salvarLog);
    // 7 is a number but not an accepted receipt mode, so the field becomes 0 instead of aborting
    // as "x" does.
    EXPECT_EQ(c.recibo, 0);
    putUser(QStringLiteral("Recibo"), QStringLiteral("2"));
    c = load();
    EXPECT_EQ(c.recibo, 2);
    // 2 is accepted, so it survives both the load and the write-back as the same text.
    EXPECT_EQ(user(QStringLiteral("Recibo")), QStringLiteral("2"));
}

// Only the presence of '@' decides. A user mailbox without one is replaced by the machine-wide
// mailbox, while one with '@' anywhere, spaces included, is kept as written.
TEST(SettingsRecord, ServiceMailboxIsReplacedOnlyWithoutAt) {
    TempHome home;
    putUser(QStringLiteral("Endereco MAIL"), QStringLiteral("sem-arroba"));
    putMachine(QStringLiteral("Endereco MAIL"), QStringLiteral("caixa@maquina.pt"));
    EXPECT_EQ(load().enderecoMail, QStringLiteral("caixa@maquina.pt"));
    putUser(QStringLiteral("Endereco MAIL"), QStringLiteral("x @ qualquer coisa"));
    EXPECT_EQ(load().enderecoMail, QStringLiteral("x @ qualquer coisa"));
}

TEST(SettingsRecord, PlaceholderMailboxIsReplacedWhenWritten) {
    TempHome home;
    putMachine(QStringLiteral("Endereco MAIL"), QStringLiteral("oficial@servico.pt"));
    Configuracao c = load();
    // The record is changed after loading, so only the write path can swap this text out.
    c.enderecoMail = QStringLiteral("Endereço do Proxy ZARP");
    gravarConfiguracoes(c);
    // `c` itself changed, so gravarConfiguracoes edits the record it is given as well as the
    // store.
    EXPECT_EQ(c.enderecoMail, QStringLiteral("oficial@servico.pt"));
    EXPECT_EQ(user(QStringLiteral("Endereco MAIL")), QStringLiteral("oficial@servico.pt"));
}

// An older assistant stored the port as a number: it survives, and is written back as text.
TEST(SettingsRecord, DwordPortIsTakenAsItsNumberAndRewrittenAsText) {
    TempHome home;
    const QByteArray dword("\x1c\x02\x00\x00", 4);  // 540
    // The value is written straight through the store with its numeric type, which gravarValor,
    // writing text only, cannot do.
    RegistryStore::of(Hive::CurrentUser).setValue(K, {QStringLiteral("Porta SMTP"), REG_DWORD, dword});
    const Configuracao c = load();
    EXPECT_EQ(c.portaSmtp, 540);
    // The load writes every value back as text, so the numeric value is replaced by REG_SZ with
    // its decimal digits.
    const auto v = RegistryStore::of(Hive::CurrentUser).value(K, QStringLiteral("Porta SMTP"));
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->type, REG_SZ);
    EXPECT_EQ(v->data, QByteArray("540"));

    // A stored number 0 falls back to the default 25, unlike the text "0", which aborts the load
    // in the next test.
    RegistryStore::of(Hive::CurrentUser).setValue(K, {QStringLiteral("Porta SMTP"), REG_DWORD, QByteArray(4, '\0')});
    EXPECT_EQ(load().portaSmtp, 25) << "a number that is no port reads as missing";
}

// Each bad text makes the whole load throw RunError before anything is written. 0 and 65536 are
// rejected as ports, while 40000 and 2525 are accepted elsewhere.
TEST(SettingsRecord, NumberOutOfItsRangeAbortsTheLoad) {
    const QList<std::pair<QString, QString>> bad = {
        {QStringLiteral("Porta SMTP"), QStringLiteral("vinte")},
        {QStringLiteral("Porta SMTP"), QStringLiteral("0")},
        {QStringLiteral("Porta ZARP"), QStringLiteral("65536")},
        {QStringLiteral("Porta Local"), QStringLiteral("0")},
        {QStringLiteral("Recibo"), QStringLiteral("x")},
    };
    for (const auto& [name, text] : bad) {
        // A fresh home for each case, so one case's value cannot leak into the next.
        TempHome home;
        putUser(name, text);
        // A valid value beside the bad one; the load still aborts as a whole.
        putUser(QStringLiteral("Endereco SMTP"), QStringLiteral("antes"));
        EXPECT_THROW(load(), RunError) << name.toStdString();
        // "Salvar" is written on every successful load, so finding it still missing shows the
        // abort came before any write-back.
        EXPECT_EQ(user(QStringLiteral("Salvar")), QStringLiteral("<missing>")) << "nothing written back";
    }
}

// The callback handed to carregaEstado edits the record in place. Its certificate choice appears
// in the returned record and in the written values, as "Sim" and the serial text.
TEST(SettingsRecord, CertificateChoiceRunsBeforeTheRestAndIsWritten) {
    TempHome home;
    const Configuracao c = carregaEstado([](Configuracao& r) {
        r.xekCertificado = true;
        r.nomeCertificado = QStringLiteral("Ana Silva");
        r.serieCertificado = QStringLiteral("0A1B");
    });
    EXPECT_EQ(c.nomeCertificado, QStringLiteral("Ana Silva"));
    EXPECT_EQ(user(QStringLiteral("XekCertificado")), QStringLiteral("Sim"));
    EXPECT_EQ(user(QStringLiteral("Certificado #")), QStringLiteral("0A1B"));
}

// lerValor takes only text values and cuts them at the first NUL. Other types and missing keys
// give the fallback, and value names match regardless of case.
TEST(Registo, ReadsOnlyTextValuesUpToTheirFirstNul) {
    TempHome home;
    auto& store = RegistryStore::of(Hive::CurrentUser);
    // Seven bytes with a NUL in the middle; only the part before it, "abc", is read.
    store.setValue(K, {QStringLiteral("a"), REG_SZ, QByteArray("abc\0def", 7)});
    store.setValue(K, {QStringLiteral("b"), REG_BINARY, QByteArray("xyz")});
    EXPECT_EQ(lerValor(Hive::CurrentUser, K, QStringLiteral("a")), QStringLiteral("abc"));
    // A binary value is not text, so the fallback "d" comes back even though the name exists.
    EXPECT_EQ(lerValor(Hive::CurrentUser, K, QStringLiteral("b"), QStringLiteral("d")), QStringLiteral("d"));
    // "A" finds the value stored as "a".
    EXPECT_EQ(lerValor(Hive::CurrentUser, K, QStringLiteral("A")), QStringLiteral("abc"));
    EXPECT_EQ(lerValor(Hive::CurrentUser, QStringLiteral("Nada"), QStringLiteral("a"), QStringLiteral("d")),
              QStringLiteral("d"));
}

// listarValores joins a key's text values in creation order, each preceded by a NUL. Values over
// 2000 characters are left out: the 2001-character value is missing and the 2000-character one is
// present.
TEST(Registo, ListsValuesAndKeysInCreationOrder) {
    TempHome home;
    const QString c = K + QStringLiteral("\\Contactos\\ana@x.pt");
    gravarValor(Hive::CurrentUser, c, QStringLiteral("Nome"), QStringLiteral("Ana"));
    gravarValor(Hive::CurrentUser, c, QStringLiteral("ZARP"), QStringLiteral("Sempre"));
    gravarValor(Hive::CurrentUser, c, QStringLiteral("Grande"), QString(2001, QLatin1Char('x')));
    gravarValor(Hive::CurrentUser, c, QStringLiteral("Limite"), QString(2000, QLatin1Char('y')));
    const QString expected = QStringLiteral("%1Ana%1Sempre%1").arg(QChar(u'\0')) + QString(2000, QLatin1Char('y'));
    // The key path and the subkey name are passed apart and joined, giving the same key as `c`.
    EXPECT_EQ(listarValores(Hive::CurrentUser, K + QStringLiteral("\\Contactos\\"), QStringLiteral("ana@x.pt")),
              expected);
    // A key that does not exist lists as an empty string.
    EXPECT_EQ(listarValores(Hive::CurrentUser, K, QStringLiteral("\\Nada")), QString());

    criarChave(Hive::CurrentUser, K + QStringLiteral("\\Contactos\\zeca@x.pt"));
    EXPECT_EQ(listarChaves(Hive::CurrentUser, K + QStringLiteral("\\Contactos")),
              QStringLiteral(";ana@x.pt;zeca@x.pt"));
    criarChave(Hive::CurrentUser, K + QStringLiteral("\\Vazia"));
    // With no subkeys the result is empty, not a lone ';'.
    EXPECT_EQ(listarChaves(Hive::CurrentUser, K + QStringLiteral("\\Vazia")), QString());
    // A key with subkeys is refused with kRegAccessDenied, an empty one is deleted with kRegOk,
    // and deleting it again gives kRegNotFound.
    EXPECT_EQ(apagarChave(Hive::CurrentUser, K + QStringLiteral("\\Contactos")), kRegAccessDenied);
    EXPECT_EQ(apagarChave(Hive::CurrentUser, K + QStringLiteral("\\Vazia")), kRegOk);
    EXPECT_EQ(apagarChave(Hive::CurrentUser, K + QStringLiteral("\\Vazia")), kRegNotFound);
}

// Each failed write calls the installed alert once with its own text: kErroRegistar for a value
// and kErroCriarChave for a key.
TEST(Registo, FailedWritesAlertTheUser) {
    TempHome home;
    QStringList alerts;
    setRegistoAlert([&alerts](const QString& t) { alerts << t; });
    // The path has an empty component between its two backslashes, so both the value write and the
    // key creation fail.
    gravarValor(Hive::CurrentUser, QStringLiteral("a\\\\b"), QStringLiteral("v"), QStringLiteral("x"));
    criarChave(Hive::CurrentUser, QStringLiteral("a\\\\b"));
    gravarValor(Hive::LocalMachine, K, QStringLiteral("v"), QStringLiteral("x"));  // machine-wide is read-only
    // The alert captures the local list by reference, so it is removed before the list goes out of
    // scope.
    setRegistoAlert(nullptr);
    EXPECT_EQ(alerts, QStringList({kErroRegistar, kErroCriarChave, kErroRegistar}));
}
