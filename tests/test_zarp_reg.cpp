/*
 * Drives the zarp-reg command-line tool as a separate process inside a temporary home, and checks
 * what it did by reading RegistryStore directly for the current-user and local-machine hives. The
 * reg helper captures the exit code and both output streams. dump renders a whole hive as text, so
 * a test can snapshot a hive before a failing command and compare it afterwards to prove nothing
 * was written. The tests cover add and query of each value type, overwrite and delete with and
 * without /f, and malformed command lines. They also cover export to the .reg text format, a
 * byte-exact export and import round trip, and import parsing, including the rule that a faulty
 * file changes neither hive.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include "tests/support.h"

namespace {

// Both texts are compared whole against a stream, so their wording and trailing newline must match
// the tool exactly.
const QString kNotFound =
    QStringLiteral("ERROR: The system was unable to find the specified registry key or value.\n");
const QString kDone = QStringLiteral("The operation completed successfully.\n");

// code stays -1 when the run times out or crashes, so the == 0 and > 0 checks fail in those cases
// instead of passing by accident.
struct ToolRun {
    int code = -1;
    QString out;
    QString err;
};

// Waits up to 60 seconds. Standard output and standard error are kept apart, because tests expect
// success text on one and "ERROR: " messages on the other.
ToolRun reg(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(ZARP_REG_BIN), args);
    ToolRun r;
    if (!p.waitForFinished(60000)) return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The current-user store of the temporary home, as RegistryStore::of hands it out. Tests use it to
// seed values and to check the tool's effect without going through the tool.
RegistryStore& user() { return RegistryStore::of(Hive::CurrentUser); }

// Gives nullopt when the key or the value is absent. Tests dereference the result only where the
// value is expected to exist, and use it as a bool where it must be gone.
std::optional<RegValue> userValue(const QString& path, const QString& name) { return user().value(path, name); }

// A listing of a whole hive: keys in order, each value's name, type and bytes.
void dumpKey(RegistryStore& s, const QString& path, QString& out) {
    // Works depth first: the key's header, then its values in store order with their data in hex,
    // then each sub key. The root is the empty path, so its children are named without a leading
    // backslash. A missing key adds only its header line.
    out += QStringLiteral("[%1]\n").arg(path);
    for (const RegValue& v : s.values(path).value_or(QList<RegValue>{}))
        out += QStringLiteral("%1|%2|%3\n").arg(v.name).arg(v.type).arg(QString::fromLatin1(v.data.toHex()));
    for (const QString& sub : s.subKeys(path).value_or(QStringList{}))
        dumpKey(s, path.isEmpty() ? sub : path + u'\\' + sub, out);
}

// Starts at the empty root path. An empty hive therefore renders as "[]\n", which the
// malformed-command test relies on.
QString dump(Hive hive) {
    QString out;
    dumpKey(RegistryStore::of(hive), QString(), out);
    return out;
}

// Opening with WriteOnly truncates the file, so the faulty-import loop can reuse one file name for
// every case.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives an empty array when the file cannot be opened, so a missing export never equals the
// expected contents.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Covers each add form. A value without /t is stored as REG_SZ in UTF-8. A DWORD is taken from
// decimal or 0x hex, and the type name is matched without regard to case (reg_dword). Binary data
// is given as hex digits, /ve sets the unnamed default value, and a key with no /v simply creates
// it.
TEST(ZarpRegAddQuery, EachTypeIsStoredAndShown) {
    TempHome home;
    const QString key = QStringLiteral("HKCU\\Software\\Ostraline");
    ASSERT_EQ(reg({"add", key, "/v", "Street", "/d", "Endereço"}).out, kDone);
    ASSERT_EQ(reg({"add", key, "/v", "Port", "/t", "REG_DWORD", "/d", "28"}).code, 0);
    ASSERT_EQ(reg({"add", key, "/v", "Mask", "/t", "reg_dword", "/d", "0xFFFFFFFF"}).code, 0);
    ASSERT_EQ(reg({"add", key, "/v", "Blob", "/t", "REG_BINARY", "/d", "00ff10"}).code, 0);
    ASSERT_EQ(reg({"add", key, "/ve", "/d", "main"}).code, 0);
    ASSERT_EQ(reg({"add", key + "\\Sub"}).code, 0);

    const QString path = QStringLiteral("Software\\Ostraline");
    EXPECT_EQ(userValue(path, "Street")->data, QStringLiteral("Endereço").toUtf8());
    // Decimal 28 is 0x1c, stored as four little-endian bytes: 1c 00 00 00.
    EXPECT_EQ(userValue(path, "Port")->data, QByteArray("\x1c\0\0\0", 4));
    EXPECT_EQ(userValue(path, "Mask")->data, QByteArray("\xff\xff\xff\xff", 4));
    EXPECT_EQ(userValue(path, "Blob")->data, QByteArray("\x00\xff\x10", 3));
    EXPECT_EQ(userValue(path, "Blob")->type, quint32(REG_BINARY));

    // The query output names the key with the full hive name and lists values in insertion order
    // with four-space separators. A DWORD is shown as unpadded lowercase hex (0x1c), binary as
    // uppercase hex (00FF10), and the default value as (Default). A blank line follows, then each
    // sub key's path.
    const ToolRun q = reg({"query", "HKEY_CURRENT_USER\\Software\\Ostraline"});
    EXPECT_EQ(q.code, 0);
    EXPECT_EQ(q.out, QStringLiteral("HKEY_CURRENT_USER\\Software\\Ostraline\n"
                                    "    Street    REG_SZ    Endereço\n"
                                    "    Port    REG_DWORD    0x1c\n"
                                    "    Mask    REG_DWORD    0xffffffff\n"
                                    "    Blob    REG_BINARY    00FF10\n"
                                    "    (Default)    REG_SZ    main\n"
                                    "\n"
                                    "HKEY_CURRENT_USER\\Software\\Ostraline\\Sub\n"));
    // The hive abbreviation, key path and value name are all matched without regard to case, yet
    // the output uses the spellings as stored.
    EXPECT_EQ(reg({"query", "hkcu\\software\\OSTRALINE", "/v", "port"}).out,
              QStringLiteral("HKEY_CURRENT_USER\\Software\\Ostraline\n    Port    REG_DWORD    0x1c\n"));
}

// The value is stored as "s" and queried as "S". Its REG_SZ bytes hold a NUL, so the text shown
// stops there: "ab\0cd" prints as "ab".
TEST(ZarpRegAddQuery, TextIsShownUpToTheFirstNul) {
    TempHome home;
    ASSERT_TRUE(user().setValue(QStringLiteral("Software\\T"), RegValue{"s", REG_SZ, QByteArray("ab\0cd", 5)}));
    EXPECT_EQ(reg({"query", "HKCU\\Software\\T", "/v", "S"}).out,
              QStringLiteral("HKEY_CURRENT_USER\\Software\\T\n    s    REG_SZ    ab\n"));
}

// Three ways for a query to find nothing: a missing key, a missing value in an existing key, and
// an existing path asked for under the other hive. Each exits 1, prints the not-found text on
// standard error and prints nothing on standard output.
TEST(ZarpRegAddQuery, MissingKeysAndValuesAreReported) {
    TempHome home;
    ASSERT_EQ(reg({"add", "HKCU\\Software\\Here", "/v", "x", "/d", "1"}).code, 0);
    for (const QStringList& args : {QStringList{"query", "HKCU\\Software\\Nowhere"},
                                    QStringList{"query", "HKCU\\Software\\Here", "/v", "y"},
                                    QStringList{"query", "HKLM\\Software\\Here"}}) {
        const ToolRun r = reg(args);
        EXPECT_EQ(r.code, 1) << args.join(' ').toStdString();
        EXPECT_EQ(r.err, kNotFound);
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// Value names are matched without regard to case, so HOST collides with Host. Without /f the add
// is refused, with a message that names /f, and the data stays "one".
TEST(ZarpRegAddQuery, AnExistingValueIsOnlyReplacedWithForce) {
    TempHome home;
    const QString key = QStringLiteral("HKCU\\Software\\F");
    ASSERT_EQ(reg({"add", key, "/v", "Host", "/d", "one"}).code, 0);
    const ToolRun refused = reg({"add", key, "/v", "HOST", "/d", "two"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains("/f"));
    EXPECT_EQ(userValue("Software\\F", "host")->data, QByteArray("one"));

    // With /f both the type and the data are replaced, but the name keeps its first spelling,
    // Host.
    EXPECT_EQ(reg({"add", key, "/v", "HOST", "/t", "REG_DWORD", "/d", "5", "/f"}).code, 0);
    EXPECT_EQ(userValue("Software\\F", "host")->type, quint32(REG_DWORD));
    EXPECT_EQ(userValue("Software\\F", "host")->name, QStringLiteral("Host"));
    // Creating a key that is already there is not an overwrite.
    EXPECT_EQ(reg({"add", key}).code, 0);
}

// An hklm path must land in the machine store's sqlite file under the temporary home's etc-xdg
// folder, and nothing may appear in the user hive.
TEST(ZarpRegAddQuery, MachineWideKeysGoToTheMachineStore) {
    TempHome home;
    ASSERT_EQ(reg({"add", "hklm\\Software\\Policy", "/v", "Mode", "/d", "strict"}).code, 0);
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/etc-xdg/Ostraline/registry.sqlite3"));
    EXPECT_FALSE(user().keyExists("Software\\Policy"));
    EXPECT_EQ(RegistryStore::of(Hive::LocalMachine).value("Software\\Policy", "mode")->data, QByteArray("strict"));
    EXPECT_EQ(reg({"query", "HKEY_LOCAL_MACHINE\\Software\\Policy", "/v", "Mode"}).out,
              QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Policy\n    Mode    REG_SZ    strict\n"));
}

// Builds D with values b and c and a sub key Sub that holds a.
TEST(ZarpRegDelete, NothingGoesWithoutForceAndMissingThingsAreErrors) {
    TempHome home;
    ASSERT_EQ(reg({"add", "HKCU\\Software\\D\\Sub", "/v", "a", "/d", "1"}).code, 0);
    ASSERT_EQ(reg({"add", "HKCU\\Software\\D", "/v", "b", "/d", "2"}).code, 0);
    ASSERT_EQ(reg({"add", "HKCU\\Software\\D", "/v", "c", "/d", "3"}).code, 0);
    // Snapshot taken before five commands that must all leave the hive unchanged: a key delete and
    // a value delete without /f, a forced delete of a missing key, a forced delete of a missing
    // value, and a forced delete of the hive root itself.
    const QString before = dump(Hive::CurrentUser);

    for (const QStringList& args : {QStringList{"delete", "HKCU\\Software\\D"},
                                    QStringList{"delete", "HKCU\\Software\\D", "/v", "b"}}) {
        const ToolRun r = reg(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains("/f"));
    }
    EXPECT_EQ(reg({"delete", "HKCU\\Software\\None", "/f"}).err, kNotFound);
    EXPECT_EQ(reg({"delete", "HKCU\\Software\\D", "/v", "zz", "/f"}).code, 1);
    // Only a non-zero status is required for deleting the hive root.
    EXPECT_NE(reg({"delete", "HKCU", "/f"}).code, 0);
    EXPECT_EQ(dump(Hive::CurrentUser), before);

    // The value name is matched without regard to case (B removes b), and its sibling c stays.
    EXPECT_EQ(reg({"delete", "HKCU\\Software\\D", "/v", "B", "/f"}).out, kDone);
    EXPECT_FALSE(userValue("Software\\D", "b"));
    EXPECT_TRUE(userValue("Software\\D", "c"));
    // Deleting D also removes its sub key Sub, but its parent Software remains.
    EXPECT_EQ(reg({"delete", "HKCU\\Software\\D", "/f"}).code, 0);
    EXPECT_FALSE(user().keyExists("Software\\D"));
    EXPECT_TRUE(user().keyExists("Software"));
}

TEST(ZarpRegCommandLine, MalformedCommandsFailWithAMessageAndChangeNothing) {
    TempHome home;
    // Every case must fail with a status above 0 and an "ERROR: " message. The doubled backslash
    // makes an empty key segment, and REG_QWORD is not accepted by add. A DWORD must fit
    // 0..4294967295, so -1, 4294967296 and 0x100000000 fail, as do "12a", a bare "0x" and an empty
    // string. Binary data needs an even count of hex digits, so "abc" fails. /d needs a /v or /ve,
    // /v may appear only once, query takes no /f or extra word, and export and import need a file.
    const QList<QStringList> cases = {
        {},
        {"frobnicate", "HKCU\\Software\\X"},
        {"add"},
        {"add", "HKXX\\Software\\X"},
        {"add", "Software\\X"},
        {"add", "HKCU\\Software\\\\X"},
        {"add", "HKCU\\Software\\X", "/v"},
        {"add", "HKCU\\Software\\X", "/v", "n", "/t", "REG_QWORD", "/d", "1"},
        {"add", "HKCU\\Software\\X", "/v", "n", "/t", "REG_DWORD", "/d", "-1"},
        {"add", "HKCU\\Software\\X", "/v", "n", "/t", "REG_DWORD", "/d", "4294967296"},
        {"add", "HKCU\\Software\\X", "/v", "n", "/t", "REG_DWORD", "/d", "0x100000000"},
        {"add", "HKCU\\Software\\X", "/v", "n", "/t", "REG_DWORD", "/d", "12a"},
        {"add", "HKCU\\Software\\X", "/v", "n", "/t", "REG_DWORD", "/d", "0x"},
        {"add", "HKCU\\Software\\X", "/v", "n", "/t", "REG_DWORD", "/d", ""},
        {"add", "HKCU\\Software\\X", "/v", "n", "/t", "REG_BINARY", "/d", "abc"},
        {"add", "HKCU\\Software\\X", "/v", "n", "/t", "REG_BINARY", "/d", "zz"},
        {"add", "HKCU\\Software\\X", "/d", "no name"},
        {"add", "HKCU\\Software\\X", "/v", "a", "/v", "b"},
        {"query", "HKCU\\Software\\X", "/f"},
        {"query", "HKCU\\Software\\X", "extra"},
        {"export", "HKCU\\Software\\X"},
        {"import"},
    };
    for (const QStringList& args : cases) {
        const ToolRun r = reg(args);
        EXPECT_GT(r.code, 0) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("ERROR: ")) << args.join(' ').toStdString();
    }
    // After all the failures the user hive is still empty. The final add shows that 4294967295
    // (0xFFFFFFFF), the upper bound itself, is accepted.
    EXPECT_EQ(dump(Hive::CurrentUser), QStringLiteral("[]\n"));
    EXPECT_EQ(reg({"add", "HKCU\\Software\\X", "/v", "n", "/t", "REG_DWORD", "/d", "4294967295"}).code, 0);
}

TEST(ZarpRegExport, TheFileHasTheExpectedShape) {
    TempHome home;
    RegistryStore& s = user();
    const QString app = QStringLiteral("Software\\Exp");
    // Seeds text holding a backslash and quotes, the default value, a DWORD, binary data, REG_SZ
    // bytes ending in NUL and a type 7 value. Inner exists only as the parent of Deep, and Second
    // has no values.
    ASSERT_TRUE(s.setValue(app, RegValue{"Path", REG_SZ, "C:\\dir \"x\""}));
    ASSERT_TRUE(s.setValue(app, RegValue{"", REG_SZ, "default"}));
    ASSERT_TRUE(s.setValue(app, RegValue{"Count", REG_DWORD, QByteArray("\x1c\0\0\0", 4)}));
    ASSERT_TRUE(s.setValue(app, RegValue{"Raw", REG_BINARY, QByteArray("\x01\x02\xff", 3)}));
    ASSERT_TRUE(s.setValue(app, RegValue{"Nul", REG_SZ, QByteArray("a\0", 2)}));
    ASSERT_TRUE(s.setValue(app, RegValue{"Multi", 7, QByteArray("a\0\0", 3)}));
    ASSERT_TRUE(s.setValue(app + "\\Inner\\Deep", RegValue{"d", REG_SZ, "1"}));
    ASSERT_TRUE(s.createKey(app + "\\Second"));

    const QString file = home.path() + "/out.reg";
    // The key is given in lowercase, but the file uses the stored spelling Software\Exp.
    ASSERT_EQ(reg({"export", "HKCU\\software\\exp", file}).out, kDone);
    // Lines end in CR LF, and a blank line follows the header and each key section. Quoted text
    // escapes backslash and quote, and the default value is written as @. A DWORD is written as
    // eight hex digits (0x1c becomes 0000001c) and binary as hex:. The REG_SZ with a NUL byte goes
    // out as hex(1) and type 7 as hex(7). Inner gets its own section even though it holds no
    // values.
    EXPECT_EQ(readFile(file), QByteArray("Windows Registry Editor Version 5.00\r\n"
                                         "\r\n"
                                         "[HKEY_CURRENT_USER\\Software\\Exp]\r\n"
                                         "\"Path\"=\"C:\\\\dir \\\"x\\\"\"\r\n"
                                         "@=\"default\"\r\n"
                                         "\"Count\"=dword:0000001c\r\n"
                                         "\"Raw\"=hex:01,02,ff\r\n"
                                         "\"Nul\"=hex(1):61,00\r\n"
                                         "\"Multi\"=hex(7):61,00,00\r\n"
                                         "\r\n"
                                         "[HKEY_CURRENT_USER\\Software\\Exp\\Inner]\r\n"
                                         "\r\n"
                                         "[HKEY_CURRENT_USER\\Software\\Exp\\Inner\\Deep]\r\n"
                                         "\"d\"=\"1\"\r\n"
                                         "\r\n"
                                         "[HKEY_CURRENT_USER\\Software\\Exp\\Second]\r\n"
                                         "\r\n"));
    // A failed export reports not found and leaves no file behind.
    EXPECT_EQ(reg({"export", "HKCU\\Software\\Missing", home.path() + "/none.reg"}).err, kNotFound);
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/none.reg"));
}

// Each value is one the plain quoted or dword forms cannot carry on their own: an embedded NUL,
// invalid UTF-8, CR LF, a leading BOM, quotes and backslashes in the name and data, empty text, a
// two-byte DWORD, all 256 byte values, empty binary, and types 7, 11 and 0. The exported files
// must keep every one exactly.
TEST(ZarpRegExport, ExportThenImportRoundTripsEveryValueExactly) {
    QTemporaryDir files;
    QString userBefore;
    QString machineBefore;
    {
        TempHome source;
        RegistryStore& s = user();
        const QString k = QStringLiteral("Software\\Rt");
        QByteArray everyByte;
        for (int i = 0; i < 256; ++i) everyByte.append(char(i));
        const QList<RegValue> values = {
            {"", REG_SZ, "the default"},
            {"Endereço", REG_SZ, QStringLiteral("Endereço: Rua São João, nº 5").toUtf8()},
            {"with nul", REG_SZ, QByteArray("before\0after", 12)},
            {"not utf8", REG_SZ, QByteArray("\xc3\x28\xff", 3)},
            {"lines", REG_SZ, "one\r\ntwo\n"},
            {"bom", REG_SZ, "\xef\xbb\xbfstarts with a BOM"},
            {"quote \"and\\ slash", REG_SZ, "\\\"\\\\"},
            {"empty text", REG_SZ, ""},
            {"dword", REG_DWORD, QByteArray("\x78\x56\x34\x12", 4)},
            {"short dword", REG_DWORD, QByteArray("\x01\x02", 2)},
            {"bytes", REG_BINARY, everyByte},
            {"no bytes", REG_BINARY, ""},
            {"multi", 7, QByteArray("a\0b\0\0", 5)},
            {"qword", 11, QByteArray("\1\2\3\4\5\6\7\x08", 8)},
            {"none", 0, ""},
        };
        for (const RegValue& v : values) ASSERT_TRUE(s.setValue(k, v));
        ASSERT_TRUE(s.setValue(k + "\\Child\\Grand", RegValue{"g", REG_SZ, "x"}));
        ASSERT_TRUE(s.createKey(k + "\\Empty"));
        ASSERT_TRUE(RegistryStore::of(Hive::LocalMachine, true).setValue("Software\\Rt", RegValue{"m", REG_DWORD, QByteArray(4, '\0')}));
        userBefore = dump(Hive::CurrentUser);
        machineBefore = dump(Hive::LocalMachine);
        // Exporting HKCU\Software takes in the whole subtree. Nothing else exists in the user
        // hive, so the re-imported dump can be compared with the full-hive snapshot.
        ASSERT_EQ(reg({"export", "HKCU\\Software", files.filePath("user.reg")}).code, 0);
        ASSERT_EQ(reg({"export", "HKLM\\Software\\Rt", files.filePath("machine.reg")}).code, 0);
    }
    TempHome target;
    EXPECT_EQ(reg({"import", files.filePath("user.reg")}).out, kDone);
    EXPECT_EQ(reg({"import", files.filePath("machine.reg")}).code, 0);
    EXPECT_EQ(dump(Hive::CurrentUser), userBefore);
    EXPECT_EQ(dump(Hive::LocalMachine), machineBefore);
}

TEST(ZarpRegImport, TheFileSyntaxIsUnderstood) {
    TempHome home;
    ASSERT_TRUE(user().setValue("Software\\Old\\Deep", RegValue{"x", REG_SZ, "1"}));
    ASSERT_TRUE(user().setValue("Software\\App", RegValue{"Stale", REG_SZ, "1"}));
    ASSERT_TRUE(user().setValue("Software\\App", RegValue{"Keep", REG_SZ, "1"}));
    const QString file = home.path() + "/in.reg";
    // Exercises the file syntax: a BOM before the header, LF and CR LF endings, ; comment lines,
    // [-key] deleting a key together with Old\Deep, deleting a key that never existed or a value
    // that does not exist, a lowercase hive in a header, "name"=- deleting a value, spaces around
    // =, escaped quote and backslash, and mixed-case dword hex. It also has hex continued over
    // lines ending in a backslash, a typed hex(2) value, empty hex, and one file touching both
    // hives.
    writeFile(file, "\xef\xbb\xbfWindows Registry Editor Version 5.00\n"
                    "\n"
                    "; a comment line\n"
                    "[-HKEY_CURRENT_USER\\Software\\Old]\n"
                    "[-HKEY_CURRENT_USER\\Software\\NeverWas]\n"
                    "\n"
                    "[hkcu\\Software\\App]\r\n"
                    "\"Stale\"=-\r\n"
                    "\"Gone too\"=-\r\n"
                    "@=\"main\"\n"
                    "\"Text\" = \"a \\\"quoted\\\" \\\\ word\"\n"
                    "\"Num\"=dword:FFFFFFFe\n"
                    "\"Long\"=hex:01,02,\\\n"
                    "  03,04,\\\n"
                    "  05\n"
                    "\"Exp\"=hex(2):25,00\n"
                    "\"Empty\"=hex:\n"
                    "\n"
                    "[HKEY_LOCAL_MACHINE\\Software\\Policy]\n"
                    "\"Mode\"=\"strict\"\n");
    const ToolRun r = reg({"import", file});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    EXPECT_FALSE(user().keyExists("Software\\Old"));
    const QString app = QStringLiteral("Software\\App");
    EXPECT_FALSE(userValue(app, "Stale"));
    // Keep is absent from the file and survives, so import merges into a key rather than replacing
    // it.
    EXPECT_TRUE(userValue(app, "Keep"));
    EXPECT_EQ(userValue(app, "")->data, QByteArray("main"));
    EXPECT_EQ(userValue(app, "Text")->data, QByteArray("a \"quoted\" \\ word"));
    // dword:FFFFFFFe reads as 0xfffffffe and is stored little endian: fe ff ff ff.
    EXPECT_EQ(userValue(app, "Num")->data, QByteArray("\xfe\xff\xff\xff", 4));
    EXPECT_EQ(userValue(app, "Long")->data, QByteArray("\1\2\3\4\5"));
    EXPECT_EQ(userValue(app, "Long")->type, quint32(REG_BINARY));
    EXPECT_EQ(userValue(app, "Exp")->type, 2u);
    EXPECT_EQ(userValue(app, "Exp")->data, QByteArray("%\0", 2));
    EXPECT_EQ(userValue(app, "Empty")->data, QByteArray());
    EXPECT_EQ(RegistryStore::of(Hive::LocalMachine).value("Software\\Policy", "Mode")->data, QByteArray("strict"));
}

// Seeds both hives and snapshots them before any import runs.
TEST(ZarpRegImport, AFaultyFileChangesNothing) {
    TempHome home;
    ASSERT_TRUE(user().setValue("Software\\Keep", RegValue{"v", REG_SZ, "original"}));
    ASSERT_TRUE(RegistryStore::of(Hive::LocalMachine, true).setValue("Software\\M", RegValue{"v", REG_SZ, "m"}));
    const QString userBefore = dump(Hive::CurrentUser);
    const QString machineBefore = dump(Hive::LocalMachine);
    const QByteArray good = "Windows Registry Editor Version 5.00\r\n"
                            "\r\n"
                            "[-HKEY_CURRENT_USER\\Software\\Keep]\r\n"
                            "[HKEY_CURRENT_USER\\Software\\New]\r\n"
                            "\"a\"=\"1\"\r\n"
                            "[HKEY_LOCAL_MACHINE\\Software\\M]\r\n"
                            "\"v\"=\"changed\"\r\n"
                            "[HKEY_CURRENT_USER\\Software\\New2]\r\n";
    const struct {
        QByteArray body;
        int line;
    } cases[] = {
        {"Windows Registry Editor Version 4.00\r\n[HKEY_CURRENT_USER\\Software\\New]\r\n", 1},
        {"\r\n" + good, 1},
        {good + "\"b\"=hex:01,0g\r\n", 9},
        {good + "\"b\"=hex:01,,02\r\n", 9},
        {good + "\"b\"=hex:01,\\\n  02,\\\n  zz\r\n\"c\"=\"1\"\r\n", 9},
        {good + "\"b\"=dword:1c\r\n", 9},
        {good + "\"b\"=dword:000000001\r\n", 9},
        {good + "\"b\"=\"unterminated\r\n", 9},
        {good + "\"b\"=\"bad \\escape\"\r\n", 9},
        {good + "\"b\"=\"x\" trailing\r\n", 9},
        {good + "\"b\"=qword:1\r\n", 9},
        {good + "b=\"no quotes\"\r\n", 9},
        {good + "\"b\"\r\n", 9},
        {good + "\"b\"=hex(zz):01\r\n", 9},
        {good + "[HKEY_CLASSES_ROOT\\x]\r\n", 9},
        {good + "[HKEY_CURRENT_USER\\a\\\\b]\r\n", 9},
        {good + "[HKEY_CURRENT_USER\\Software\r\n", 9},
        {good + "[-HKEY_CURRENT_USER]\r\n", 9},
        {good + "[-HKEY_CURRENT_USER\\Software\\Gone]\r\n\"b\"=\"1\"\r\n", 10},
        {good + "\"b\"=\"\xff\xfe\"\r\n", 9},
        {"Windows Registry Editor Version 5.00\r\n\"a\"=\"1\"\r\n", 2},
    };
    const QString file = home.path() + "/bad.reg";
    for (const auto& c : cases) {
        writeFile(file, c.body);
        const ToolRun r = reg({"import", file});
        EXPECT_EQ(r.code, 1) << c.body.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("line %1:").arg(c.line))) << r.err.toStdString();
        EXPECT_EQ(dump(Hive::CurrentUser), userBefore);
        EXPECT_EQ(dump(Hive::LocalMachine), machineBefore);
    }
    // A file that does not exist is an error as well.
    EXPECT_EQ(reg({"import", home.path() + "/no-such.reg"}).code, 1);
    // good on its own must apply, which shows the failures above came only from the appended
    // lines.
    writeFile(file, good);
    EXPECT_EQ(reg({"import", file}).code, 0);
    EXPECT_FALSE(user().keyExists("Software\\Keep"));
    EXPECT_EQ(RegistryStore::of(Hive::LocalMachine).value("Software\\M", "v")->data, QByteArray("changed"));
}

// An import whose machine-hive store cannot be opened must fail without applying the user-hive
// part of the same file.
TEST(ZarpRegImport, AHiveThatCannotBeOpenedLeavesTheOtherUntouched) {
    TempHome home;
    ASSERT_TRUE(user().setValue("Software\\Keep", RegValue{"v", REG_SZ, "original"}));
    const QString before = dump(Hive::CurrentUser);
    // A folder where the machine store's file belongs cannot be opened as a database.
    ASSERT_TRUE(QDir().mkpath(RegistryStore::fileFor(Hive::LocalMachine)));
    const QString file = home.path() + "/two.reg";
    writeFile(file, "Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_CURRENT_USER\\Software\\Keep]\r\n\"v\"=\"changed\"\r\n\r\n"
                    "[HKEY_LOCAL_MACHINE\\Software\\M]\r\n\"v\"=\"m\"\r\n\r\n");
    const ToolRun r = reg({"import", file});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.startsWith("ERROR: ")) << r.err.toStdString();
    EXPECT_EQ(dump(Hive::CurrentUser), before);
}
