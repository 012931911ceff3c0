/*
 * Tests the registry store, which keeps hive keys and typed values in an SQLite file. The tests
 * cover paths that match in any case but keep their first spelling, enumeration in creation order,
 * byte-exact round trips, key and tree deletion, file locations taken from HOME and the XDG
 * variables, file permissions, a read-only machine hive, transactions, two connections on one
 * file, and a writer process that is killed mid-run. Each test builds a TempHome first, and
 * fileFor resolves under that folder. Extra RegistryStore objects built from storeFile() therefore
 * share one file with the hive's store from RegistryStore::of.
 */
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/support.h"

namespace {

// Key path used by most tests; its mixed case is what the lookups in other cases are checked
// against.
const QString kApp = QStringLiteral("Software\\Ostraline\\App");

// Shorthand for a REG_SZ value whose data is the raw bytes passed in.
RegValue sz(const QString& name, const QByteArray& data) { return RegValue{name, REG_SZ, data}; }

QStringList valueNames(RegistryStore& s, const QString& path) {
    QStringList names;
    // values() gives an empty optional for a missing key; value_or turns that into an empty list,
    // so the helper answers {} instead of failing.
    for (const RegValue& v : s.values(path).value_or(QList<RegValue>{})) names << v.name;
    return names;
}

// Path of the current user's file under the active TempHome, used to open extra connections and to
// inspect the file directly.
QString storeFile() { return RegistryStore::fileFor(Hive::CurrentUser); }

}  // namespace

TEST(RegistryStoreNames, KeysAndValuesMatchInAnyCaseAndKeepTheirSpelling) {
    TempHome home;
    RegistryStore& s = RegistryStore::of(Hive::CurrentUser);
    ASSERT_TRUE(s.createKey(kApp));
    EXPECT_TRUE(s.keyExists(QStringLiteral("SOFTWARE\\ostraline\\APP")));
    EXPECT_EQ(s.subKeys(QStringLiteral("software\\OSTRALINE")), QStringList{QStringLiteral("App")});

    ASSERT_TRUE(s.setValue(kApp, sz(QStringLiteral("SmartHost"), "mail.example")));
    // Writing under a differently cased path and name updates the existing value: its data becomes
    // relay.example, its name stays SmartHost, and no second value appears.
    ASSERT_TRUE(s.setValue(QStringLiteral("software\\ostraline\\app"), sz(QStringLiteral("SMARTHOST"), "relay.example")));
    const auto v = s.value(kApp, QStringLiteral("smarthost"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->name, QStringLiteral("SmartHost"));
    EXPECT_EQ(v->data, QByteArray("relay.example"));
    EXPECT_EQ(valueNames(s, kApp), QStringList{QStringLiteral("SmartHost")});
    // The intermediate key made by createKey keeps the spelling of the path that created it, not
    // the casing used in later lookups.
    EXPECT_EQ(s.subKeys(QStringLiteral("Software")), QStringList{QStringLiteral("Ostraline")});
}

TEST(RegistryStoreNames, PathsTolerateOuterBackslashesButNotEmptyNames) {
    TempHome home;
    RegistryStore& s = RegistryStore::of(Hive::CurrentUser);
    // A leading and a trailing backslash are stripped, so this makes key a with child b.
    ASSERT_TRUE(s.createKey(QStringLiteral("\\a\\b\\")));
    EXPECT_TRUE(s.keyExists(QStringLiteral("a\\b")));
    EXPECT_TRUE(s.keyExists(QStringLiteral("\\a\\b")));

    // A doubled backslash leaves an empty name between the two, and every operation rejects it:
    // lookups find nothing, writes fail and set lastError, deleteKey reports kRegNotFound, and no
    // key c appears under a.
    EXPECT_FALSE(s.keyExists(QStringLiteral("a\\\\b")));
    EXPECT_FALSE(s.createKey(QStringLiteral("a\\\\c")));
    EXPECT_FALSE(s.lastError().isEmpty());
    EXPECT_FALSE(s.setValue(QStringLiteral("a\\\\c"), sz(QStringLiteral("x"), "y")));
    EXPECT_EQ(s.deleteKey(QStringLiteral("a\\\\b")), kRegNotFound);
    EXPECT_EQ(s.subKeys(QStringLiteral("a")), QStringList{QStringLiteral("b")});
}

TEST(RegistryStoreOrder, ValuesAndSubKeysEnumerateInCreationOrder) {
    TempHome home;
    RegistryStore& s = RegistryStore::of(Hive::CurrentUser);
    // Subkeys come back in the order they were made, not sorted: zeta comes before Alpha.
    for (const char* name : {"zeta", "Alpha", "mid"}) ASSERT_TRUE(s.createKey(kApp + u'\\' + QLatin1String(name)));
    EXPECT_EQ(s.subKeys(kApp), (QStringList{"zeta", "Alpha", "mid"}));

    for (const char* name : {"z", "B", "a"}) ASSERT_TRUE(s.setValue(kApp, sz(QLatin1String(name), "1")));
    // b matches B in another case, so B's data is replaced in place and it stays at index 1 with
    // its own spelling.
    ASSERT_TRUE(s.setValue(kApp, sz(QStringLiteral("b"), "changed")));
    // Z matches z, so index 0 keeps its position and spelling but takes the DWORD type and the new
    // data; the list stays at three values.
    ASSERT_TRUE(s.setValue(kApp, RegValue{QStringLiteral("Z"), REG_DWORD, QByteArray(4, '\x07')}));
    const auto values = s.values(kApp);
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 3);
    EXPECT_EQ(valueNames(s, kApp), (QStringList{"z", "B", "a"}));
    EXPECT_EQ((*values)[0].type, quint32(REG_DWORD));
    EXPECT_EQ((*values)[1].data, QByteArray("changed"));
}

TEST(RegistryStoreValues, EveryTypeAndByteComesBackUnchanged) {
    TempHome home;
    RegistryStore& s = RegistryStore::of(Hive::CurrentUser);
    QByteArray everyByte;
    // All 256 byte values, to show binary data goes through without any text conversion.
    for (int i = 0; i < 256; ++i) everyByte.append(char(i));
    // The cases are the unnamed default value, a non-ASCII name with UTF-8 data, an embedded NUL
    // inside REG_SZ, empty binary data, and a raw type number 7 that must come back as given.
    const QList<RegValue> written = {
        RegValue{QString(), REG_SZ, QByteArray("default")},
        RegValue{QStringLiteral("Endereço"), REG_SZ, QStringLiteral("Rua São João").toUtf8()},
        RegValue{QStringLiteral("nul"), REG_SZ, QByteArray("a\0b", 3)},
        RegValue{QStringLiteral("bytes"), REG_BINARY, everyByte},
        RegValue{QStringLiteral("empty"), REG_BINARY, QByteArray()},
        RegValue{QStringLiteral("port"), REG_DWORD, QByteArray("\x19\x00\x00\x00", 4)},
        RegValue{QStringLiteral("multi"), 7, QByteArray("x\0y\0\0", 5)},
    };
    for (const RegValue& v : written) ASSERT_TRUE(s.setValue(kApp, v)) << s.lastError().toStdString();

    // Closing and reopening makes this a round trip through the file rather than through the same
    // open connection.
    RegistryStore::closeAll();
    RegistryStore& again = RegistryStore::of(Hive::CurrentUser);
    const auto read = again.values(kApp);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), written.size());
    // Names, types and bytes must match index by index, so creation order also survives reopening.
    for (qsizetype i = 0; i < written.size(); ++i) {
        EXPECT_EQ((*read)[i].name, written[i].name);
        EXPECT_EQ((*read)[i].type, written[i].type);
        EXPECT_EQ((*read)[i].data, written[i].data) << written[i].name.toStdString();
    }
    // An empty name addresses the default value; an unknown name gives an empty optional.
    EXPECT_EQ(again.value(kApp, QString())->data, QByteArray("default"));
    EXPECT_FALSE(again.value(kApp, QStringLiteral("absent")));
}

TEST(RegistryStoreDelete, DeleteKeyReportsMissingAndNonEmptyKeys) {
    TempHome home;
    RegistryStore& s = RegistryStore::of(Hive::CurrentUser);
    // setValue makes both App and Leaf, so App now has a child.
    ASSERT_TRUE(s.setValue(kApp + QStringLiteral("\\Leaf"), sz(QStringLiteral("v"), "1")));

    EXPECT_EQ(s.deleteKey(QStringLiteral("Software\\Nothing")), kRegNotFound);
    // deleteKey refuses a key that still has subkeys with kRegAccessDenied and leaves it in place;
    // the empty path, which is the hive root, is refused the same way.
    EXPECT_EQ(s.deleteKey(kApp), kRegAccessDenied);
    EXPECT_EQ(s.deleteKey(QString()), kRegAccessDenied);
    EXPECT_TRUE(s.keyExists(kApp));

    // The last segment matches in any case. With Leaf gone, App has no children, which is why it
    // can be deleted at the end.
    EXPECT_EQ(s.deleteKey(kApp + QStringLiteral("\\LEAF")), kRegOk);
    EXPECT_FALSE(s.keyExists(kApp + QStringLiteral("\\Leaf")));
    // A key made again under the old name starts without the old values.
    ASSERT_TRUE(s.createKey(kApp + QStringLiteral("\\Leaf")));
    EXPECT_EQ(s.values(kApp + QStringLiteral("\\Leaf"))->size(), 0);
    EXPECT_EQ(s.deleteKey(kApp + QStringLiteral("\\Leaf")), kRegOk);
    EXPECT_EQ(s.deleteKey(kApp), kRegOk);
}

TEST(RegistryStoreDelete, DeleteTreeTakesEverythingBelowAndSparesSiblings) {
    TempHome home;
    RegistryStore& s = RegistryStore::of(Hive::CurrentUser);
    // Builds Gone with its own value and a subtree a\b, plus a sibling Kept, so the test can show
    // what deleteTree removes and what it spares.
    ASSERT_TRUE(s.setValue(QStringLiteral("Software\\Gone\\a\\b"), sz(QStringLiteral("x"), "1")));
    ASSERT_TRUE(s.setValue(QStringLiteral("Software\\Gone"), sz(QStringLiteral("y"), "2")));
    ASSERT_TRUE(s.setValue(QStringLiteral("Software\\Kept"), sz(QStringLiteral("z"), "3")));

    // deleteTree matches in any case and removes the key, all of its descendants and their values.
    EXPECT_TRUE(s.deleteTree(QStringLiteral("software\\gone")));
    EXPECT_FALSE(s.keyExists(QStringLiteral("Software\\Gone")));
    EXPECT_EQ(s.subKeys(QStringLiteral("Software")), QStringList{QStringLiteral("Kept")});
    EXPECT_EQ(s.value(QStringLiteral("Software\\Kept"), QStringLiteral("z"))->data, QByteArray("3"));
    // Re-created keys must not inherit orphaned values.
    ASSERT_TRUE(s.createKey(QStringLiteral("Software\\Gone\\a\\b")));
    EXPECT_EQ(s.values(QStringLiteral("Software\\Gone\\a\\b"))->size(), 0);

    // A missing key and the empty root path both make deleteTree return false, and the hive is
    // left as it was.
    EXPECT_FALSE(s.deleteTree(QStringLiteral("Software\\Never")));
    EXPECT_FALSE(s.deleteTree(QString()));
    EXPECT_TRUE(s.keyExists(QStringLiteral("Software\\Kept")));
}

TEST(RegistryStoreDelete, DeleteValueRemovesOnlyThatValue) {
    TempHome home;
    RegistryStore& s = RegistryStore::of(Hive::CurrentUser);
    ASSERT_TRUE(s.setValue(kApp, sz(QStringLiteral("a"), "1")));
    ASSERT_TRUE(s.setValue(kApp, sz(QStringLiteral("b"), "2")));
    // The name matches in any case. The second attempt returns false because the value is already
    // gone, and a missing key also returns false.
    EXPECT_TRUE(s.deleteValue(kApp, QStringLiteral("A")));
    EXPECT_FALSE(s.deleteValue(kApp, QStringLiteral("a")));
    EXPECT_FALSE(s.deleteValue(QStringLiteral("Software\\None"), QStringLiteral("b")));
    EXPECT_EQ(valueNames(s, kApp), QStringList{QStringLiteral("b")});
}

TEST(RegistryStoreFiles, LocationsFollowTheEnvironment) {
    TempHome home;
    // With the environment TempHome sets up, the user file lies under home/.config and the machine
    // file under home/etc-xdg.
    EXPECT_EQ(RegistryStore::fileFor(Hive::CurrentUser), home.path() + "/.config/Ostraline/registry.sqlite3");
    EXPECT_EQ(RegistryStore::fileFor(Hive::LocalMachine), home.path() + "/etc-xdg/Ostraline/registry.sqlite3");

    // Only the first entry of a colon-separated XDG_CONFIG_DIRS is used; with the variable unset,
    // the machine store falls back to /etc/xdg.
    qputenv("XDG_CONFIG_DIRS", QByteArray("/first/dir:/second/dir"));
    EXPECT_EQ(RegistryStore::fileFor(Hive::LocalMachine), QStringLiteral("/first/dir/Ostraline/registry.sqlite3"));
    qunsetenv("XDG_CONFIG_DIRS");
    EXPECT_EQ(RegistryStore::fileFor(Hive::LocalMachine), QStringLiteral("/etc/xdg/Ostraline/registry.sqlite3"));
    // Without XDG_CONFIG_HOME the user store falls back to HOME/.config, so changing HOME moves
    // it.
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(RegistryStore::fileFor(Hive::CurrentUser), home.path() + "/.config/Ostraline/registry.sqlite3");
    qputenv("HOME", QByteArray("/elsewhere"));
    EXPECT_EQ(RegistryStore::fileFor(Hive::CurrentUser), QStringLiteral("/elsewhere/.config/Ostraline/registry.sqlite3"));
    // Restores HOME to the temporary folder so nothing after this runs against /elsewhere.
    qputenv("HOME", home.path().toUtf8());
}

TEST(RegistryStoreFiles, TheUsersStoreIsPrivate) {
    TempHome home;
    // Opening the user's store creates the file. Mask 0x0077 covers Qt's group and other
    // permission bits, which must all be clear, and the folder must be read, write and execute for
    // its owner only.
    ASSERT_TRUE(RegistryStore::of(Hive::CurrentUser).isOpen());
    const QFileInfo file(storeFile());
    ASSERT_TRUE(file.exists());
    EXPECT_EQ(file.permissions() & 0x0077, 0) << "file readable by others";
    const QFileInfo folder(file.path());
    EXPECT_EQ(folder.permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                        QFile::WriteUser | QFile::ExeUser);
}

TEST(RegistryStoreMachine, AMissingMachineStoreReadsAsEmptyAndRefusesWrites) {
    TempHome home;
    // Without the admin flag, a machine hive whose file does not exist creates nothing. Every read
    // reports absent, writes and begin fail, deleteKey answers kRegNotFound, and the file is still
    // missing afterwards.
    RegistryStore& m = RegistryStore::of(Hive::LocalMachine);
    EXPECT_FALSE(m.keyExists(QString()));
    EXPECT_FALSE(m.keyExists(QStringLiteral("Software")));
    EXPECT_FALSE(m.value(QStringLiteral("Software"), QStringLiteral("x")));
    EXPECT_FALSE(m.values(QString()));
    EXPECT_FALSE(m.subKeys(QString()));
    EXPECT_FALSE(m.setValue(QStringLiteral("Software"), sz(QStringLiteral("x"), "1")));
    EXPECT_FALSE(m.createKey(QStringLiteral("Software")));
    EXPECT_FALSE(m.begin());
    EXPECT_EQ(m.deleteKey(QStringLiteral("Software")), kRegNotFound);
    EXPECT_FALSE(QFileInfo::exists(RegistryStore::fileFor(Hive::LocalMachine)));
}

TEST(RegistryStoreMachine, TheAdminWritesAndOrdinaryReadersSeeItReadOnly) {
    TempHome home;
    RegistryStore& reader = RegistryStore::of(Hive::LocalMachine);
    EXPECT_FALSE(reader.keyExists(QStringLiteral("Software")));

    // The second argument to of() grants writing; the admin's write creates the file readable by
    // others, so ordinary readers can open it.
    RegistryStore& admin = RegistryStore::of(Hive::LocalMachine, true);
    ASSERT_TRUE(admin.setValue(QStringLiteral("Software\\Policy"), sz(QStringLiteral("Mode"), "strict")));
    EXPECT_TRUE(QFileInfo(RegistryStore::fileFor(Hive::LocalMachine)).permissions() & QFile::ReadOther);

    // The reader made before the file existed picks it up.
    EXPECT_EQ(reader.value(QStringLiteral("software\\policy"), QStringLiteral("mode"))->data, QByteArray("strict"));
    // The reader stays read-only even though the file now exists. Writes fail, deleteKey answers
    // kRegAccessDenied rather than kRegNotFound, deleteTree fails, and the admin still reads the
    // original data.
    EXPECT_FALSE(reader.setValue(QStringLiteral("Software\\Policy"), sz(QStringLiteral("Mode"), "lax")));
    EXPECT_EQ(reader.deleteKey(QStringLiteral("Software\\Policy")), kRegAccessDenied);
    EXPECT_FALSE(reader.deleteTree(QStringLiteral("Software")));
    EXPECT_EQ(admin.value(QStringLiteral("Software\\Policy"), QStringLiteral("Mode"))->data, QByteArray("strict"));
}

TEST(RegistryStoreTransactions, RollbackLeavesNothingAndCommitKeepsAll) {
    TempHome home;
    RegistryStore& s = RegistryStore::of(Hive::CurrentUser);
    ASSERT_TRUE(s.setValue(kApp, sz(QStringLiteral("kept"), "1")));

    // Only one transaction at a time: a second begin while one is open fails.
    ASSERT_TRUE(s.begin());
    EXPECT_FALSE(s.begin());
    ASSERT_TRUE(s.setValue(kApp + QStringLiteral("\\New"), sz(QStringLiteral("n"), "2")));
    ASSERT_TRUE(s.deleteValue(kApp, QStringLiteral("kept")));
    // All three changes succeed inside the transaction. The rollback must undo all of them, so the
    // kept value and the existing App key come back.
    ASSERT_TRUE(s.deleteTree(QStringLiteral("Software\\Ostraline")));
    s.rollback();
    EXPECT_FALSE(s.keyExists(kApp + QStringLiteral("\\New")));
    EXPECT_EQ(s.value(kApp, QStringLiteral("kept"))->data, QByteArray("1"));
    // After the rollback no transaction is open, so commit has nothing to finish and returns
    // false.
    EXPECT_FALSE(s.commit());

    ASSERT_TRUE(s.begin());
    ASSERT_TRUE(s.setValue(kApp, sz(QStringLiteral("a"), "1")));
    ASSERT_TRUE(s.setValue(kApp, sz(QStringLiteral("b"), "2")));
    ASSERT_TRUE(s.commit());
    // A separate connection on the same file sees the two committed values after the one written
    // earlier, in creation order.
    RegistryStore other(storeFile(), false);
    EXPECT_EQ(valueNames(other, kApp), (QStringList{"kept", "a", "b"}));
}

TEST(RegistryStoreSharing, TwoConnectionsToOneFileSeeEachOthersWrites) {
    TempHome home;
    // Two writable connections on one file. A write through either one is seen by the other's next
    // read, and a name in another case updates the same value.
    RegistryStore first(storeFile(), true);
    RegistryStore second(storeFile(), true);
    ASSERT_TRUE(first.isOpen() && second.isOpen());

    ASSERT_TRUE(first.setValue(kApp, sz(QStringLiteral("from"), "first")));
    EXPECT_EQ(second.value(kApp, QStringLiteral("from"))->data, QByteArray("first"));
    ASSERT_TRUE(second.setValue(kApp, sz(QStringLiteral("FROM"), "second")));
    EXPECT_EQ(first.value(kApp, QStringLiteral("from"))->data, QByteArray("second"));
    ASSERT_TRUE(second.deleteTree(QStringLiteral("Software")));
    EXPECT_FALSE(first.keyExists(kApp));

    // While one holds a transaction, the other's view stays on the committed state.
    ASSERT_TRUE(first.begin());
    // Until first commits, second reads only the committed state, in which Pending does not exist.
    ASSERT_TRUE(first.createKey(QStringLiteral("Pending")));
    EXPECT_FALSE(second.keyExists(QStringLiteral("Pending")));
    ASSERT_TRUE(first.commit());
    EXPECT_TRUE(second.keyExists(QStringLiteral("Pending")));
}

namespace {

// Outcome of one writer run. lastReported is the last number the writer printed, or -1 if none.
// inSequence stays true only if the numbers ran 0, 1, 2 and so on with no gap or repeat.
// stderrText is kept to explain a failed run.
struct WriterRun {
    long lastReported = -1;
    bool inSequence = true;
    QString stderrText;
};

// Starts the writer, lets it commit at least `atLeast` values, then kills it outright.
WriterRun killWriterAfter(long atLeast) {
    WriterRun run;
    QProcess writer;
    // The count argument is far above any target, so the writer is still running at the kill. If
    // it fails to start, the default run with lastReported -1 is returned and the caller's check
    // fails.
    writer.start(QStringLiteral(REGISTRY_WRITER_BIN), {QStringLiteral("100000000")});
    if (!writer.waitForStarted()) return run;
    QByteArray pending;
    // Appends new output to pending and consumes only complete lines, so a number split across two
    // reads is parsed once, whole. For example, after 5, a 6 keeps inSequence true, while an 8
    // makes it false for good.
    const auto drain = [&] {
        pending += writer.readAllStandardOutput();
        for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0; pending.remove(0, nl + 1)) {
            const long n = pending.left(nl).toLong();
            run.inSequence = run.inSequence && n == run.lastReported + 1;
            run.lastReported = n;
        }
    };
    while (run.lastReported < atLeast && writer.waitForReadyRead(30000)) drain();
    // An outright kill, not a request to stop, so the file sees an abrupt end that may fall in the
    // middle of a write.
    writer.kill();
    writer.waitForFinished();
    // Reads whatever was printed between the last wait and the writer's death, so lastReported
    // counts every report that was sent.
    drain();
    run.stderrText = QString::fromUtf8(writer.readAllStandardError());
    return run;
}

QString integrityCheck(const QString& file) {
    sqlite3* db = nullptr;
    QString result = QStringLiteral("cannot open");
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &q, nullptr);
        if (sqlite3_step(q) == SQLITE_ROW) result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
        sqlite3_finalize(q);
    }
    // Runs on both paths: sqlite3_close accepts a null handle and also frees the handle left by a
    // failed open.
    sqlite3_close(db);
    return result;
}

}  // namespace

TEST(RegistryStoreDurability, AKilledWriterLeavesEveryCommittedValueIntact) {
    // Three targets make the kill land at different points in the writer's work.
    for (long target : {200L, 237L, 311L}) {
        TempHome home;
        const WriterRun run = killWriterAfter(target);
        ASSERT_GE(run.lastReported, target) << run.stderrText.toStdString();
        EXPECT_TRUE(run.inSequence);

        RegistryStore& s = RegistryStore::of(Hive::CurrentUser);
        const auto values = s.values(QStringLiteral("Software\\Burst"));
        ASSERT_TRUE(values) << s.lastError().toStdString();
        // The write in flight at the kill may or may not have made it.
        ASSERT_GE(values->size(), run.lastReported + 1);
        ASSERT_LE(values->size(), run.lastReported + 2);
        // Each surviving value is checked in order, with vi holding value-i, so a lost or
        // reordered commit shows up here.
        for (qsizetype i = 0; i < values->size(); ++i) {
            EXPECT_EQ((*values)[i].name, QStringLiteral("v%1").arg(i));
            EXPECT_EQ((*values)[i].type, quint32(REG_SZ));
            ASSERT_EQ((*values)[i].data, "value-" + QByteArray::number(i));
        }
        // The raw file must also pass SQLite's own check after the abrupt end.
        EXPECT_EQ(integrityCheck(storeFile()), QStringLiteral("ok"));
    }
}
