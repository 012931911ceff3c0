/*
 * Keeps a tree of named keys holding named, typed values, in the style of a registry, in an SQLite
 * file. There is one file for the user and one machine-wide file, each placed by the XDG
 * variables. Keys link to their parent by id, with the root as id 0, which has no row. Names are
 * matched in lower case while the first spelling is kept. RegistryStore::of keeps one instance per
 * file and mode under a mutex. Impl opens read-only stores lazily, runs each change as a
 * transaction unless begin() already opened one, and keeps the text of the last failure for
 * lastError.
 */
#include "platform/registry_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "values" is an SQL keyword, hence the quotes wherever the table is named.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS keys ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL, folded TEXT NOT NULL, UNIQUE(parent, folded));"
    "CREATE TABLE IF NOT EXISTS \"values\" ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, key_id INTEGER NOT NULL,"
    " name TEXT NOT NULL, folded TEXT NOT NULL, type INTEGER NOT NULL,"
    " data BLOB NOT NULL, UNIQUE(key_id, folded));";

// AUTOINCREMENT ids start at 1, so 0 is never a real key, and findChild can use 0 to mean there is
// none.
constexpr qint64 kRootId = 0;

// "Software" and "SOFTWARE" fold to the same text and so name the same key or value.
QString fold(const QString& name) { return name.toLower(); }

// Owns one prepared statement; binding takes copies so callers may pass temporaries.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) {
        // If preparing fails, s_ stays null: every bind is skipped and step returns SQLITE_ERROR,
        // so the caller sees a failure.
        if (db) sqlite3_prepare_v2(db, sql, -1, &s_, nullptr);
    }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool ok() const { return s_ != nullptr; }
    Stmt& bind(int i, qint64 v) {
        if (s_) sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    Stmt& bind(int i, const QString& v) {
        const QByteArray u = v.toUtf8();
        // An empty string still passes a non-null pointer, so SQLite stores empty text rather than
        // NULL, which the NOT NULL columns would reject.
        if (s_) sqlite3_bind_text(s_, i, u.isEmpty() ? "" : u.constData(), int(u.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bindBlob(int i, const QByteArray& v) {
        // For the same reason, empty data is stored as a zero-length blob, not NULL.
        if (s_) sqlite3_bind_blob(s_, i, v.isEmpty() ? "" : v.constData(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    int step() { return s_ ? sqlite3_step(s_) : SQLITE_ERROR; }
    qint64 integer(int c) const { return sqlite3_column_int64(s_, c); }
    QString text(int c) const {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s_, c)),
                                 sqlite3_column_bytes(s_, c));
    }
    QByteArray blob(int c) const {
        const void* p = sqlite3_column_blob(s_, c);
        const int n = sqlite3_column_bytes(s_, c);
        return n > 0 ? QByteArray(static_cast<const char*>(p), n) : QByteArray();
    }

private:
    sqlite3_stmt* s_ = nullptr;
};

// Names joined by "\"; one leading and one trailing "\" are tolerated, empty names are not.
std::optional<QStringList> splitPath(QString path) {
    if (path.startsWith(u'\\')) path.remove(0, 1);
    if (path.endsWith(u'\\')) path.chop(1);
    // Both "" and "\" end here as an empty list, which resolves to the root.
    if (path.isEmpty()) return QStringList{};
    const QStringList parts = path.split(u'\\');
    // For example, "\Software\Ostraline\" gives two names, while "A\\B" gives nullopt because of
    // its empty middle name.
    for (const QString& p : parts)
        if (p.isEmpty()) return std::nullopt;
    return parts;
}

QString envPath(const char* name) { return QFile::decodeName(qgetenv(name)); }

QString homeDir() {
    const QString home = envPath("HOME");
    return home.isEmpty() ? QDir::homePath() : home;
}

QString configHome() {
    const QString v = envPath("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require.
    return QDir::isAbsolutePath(v) ? v : homeDir() + QStringLiteral("/.config");
}

QString firstConfigDir() {
    // Only the first absolute entry is used; with none, the default is /etc/xdg.
    const QStringList dirs = envPath("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts);
    for (const QString& d : dirs)
        if (QDir::isAbsolutePath(d)) return d;
    return QStringLiteral("/etc/xdg");
}

// Creates the store's folder and an empty file with the given modes when they are missing,
// so SQLite never creates them with the process umask alone.
void prepareFile(const QString& file, mode_t dirMode, mode_t fileMode) {
    const QString folder = QFileInfo(file).path();
    // mkpath creates the levels above with default modes. Only the store's own folder gets
    // dirMode, and a folder that already exists keeps its mode.
    QDir().mkpath(QFileInfo(folder).path());
    ::mkdir(QFile::encodeName(folder).constData(), dirMode);
    // O_EXCL creates the file only when it is missing, so an existing store keeps its modes and
    // content.
    const int fd = ::open(QFile::encodeName(file).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, fileMode);
    if (fd >= 0) ::close(fd);
}

// Entries are keyed by file plus "|rw" or "|ro", so a read-only and a writable store on one file
// are separate connections.
std::map<QString, std::unique_ptr<RegistryStore>>& cache() {
    static std::map<QString, std::unique_ptr<RegistryStore>> stores;
    return stores;
}

std::mutex& cacheMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

struct RegistryStore::Impl {
    sqlite3* db = nullptr;
    QString file;
    bool writable = false;
    bool inTxn = false;
    QString error;

    ~Impl() { sqlite3_close(db); }

    bool fail(const QString& message) {
        error = message;
        return false;
    }
    bool failDb() { return fail(db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("the store is not open")); }

    bool exec(const char* sql) {
        // failDb always returns false, so exec is false on any error and error holds SQLite's
        // message.
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK || failDb();
    }

    // A read-only store whose file is missing stays closed until the file appears.
    bool ensureOpen() {
        if (db) return true;
        // A writable store that failed to open at construction is not tried again.
        if (writable) return fail(QStringLiteral("the store could not be opened: ") + file);
        if (!QFileInfo::exists(file)) return fail(QStringLiteral("the store does not exist: ") + file);
        return open();
    }

    bool open() {
        const int flags = writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, flags, nullptr) != SQLITE_OK)
            return closeWith(QString::fromUtf8(sqlite3_errmsg(db)));
        // Waits up to 10 seconds for another connection's lock before an operation fails as busy.
        sqlite3_busy_timeout(db, 10000);
        if (!writable) return true;
        if (exec("PRAGMA journal_mode=DELETE") && exec("PRAGMA synchronous=FULL") && exec(kSchema)) return true;
        return closeWith(error);
    }

    bool closeWith(const QString& message) {
        sqlite3_close(db);
        db = nullptr;
        return fail(message);
    }

    bool canWrite() {
        if (!writable) return fail(QStringLiteral("the store is read-only: ") + file);
        return ensureOpen();
    }

    // SQLite ends a transaction by itself on some errors; keep our flag honest.
    void syncTxnState() {
        // After such an automatic rollback autocommit is on again; clearing inTxn lets commit()
        // report that no transaction is open, and lets the next mutate open its own.
        if (inTxn && sqlite3_get_autocommit(db)) inTxn = false;
    }

    // Runs body as one transaction unless the caller already holds one.
    template <class F>
    bool mutate(F&& body) {
        if (!canWrite()) return false;
        // Inside a transaction from begin(), the body's changes wait for the caller's commit or
        // rollback, and a failing body does not roll them back here.
        const bool own = !inTxn;
        // IMMEDIATE takes the write lock before the body runs, so a busy store fails up front
        // instead of part way through the changes.
        if (own && !exec("BEGIN IMMEDIATE")) return false;
        bool ok = body();
        if (own) {
            ok = ok && exec("COMMIT");
            // Rolls back only if SQLite has not already ended the transaction.
            if (!ok && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        syncTxnState();
        return ok;
    }

    // The child's id, 0 when there is none, -1 on a database error.
    qint64 findChild(qint64 parent, const QString& name) {
        Stmt q(db, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
        q.bind(1, parent).bind(2, fold(name));
        const int rc = q.step();
        if (rc == SQLITE_ROW) return q.integer(0);
        if (rc == SQLITE_DONE) return 0;
        failDb();
        return -1;
    }

    qint64 insertKey(qint64 parent, const QString& name) {
        Stmt q(db, "INSERT INTO keys(parent, name, folded) VALUES(?1, ?2, ?3)");
        q.bind(1, parent).bind(2, name).bind(3, fold(name));
        if (q.step() != SQLITE_DONE) {
            failDb();
            return -1;
        }
        return sqlite3_last_insert_rowid(db);
    }

    // The names of a key path; a malformed path is a failure of its own.
    std::optional<QStringList> partsOf(const QString& path) {
        auto parts = splitPath(path);
        if (!parts) fail(QStringLiteral("invalid key path: ") + path);
        return parts;
    }

    std::optional<qint64> resolve(const QString& path) {
        if (!ensureOpen()) return std::nullopt;
        // Names are looked up from the root one level at a time. A missing level sets "key not
        // found"; a database error keeps SQLite's message instead.
        const auto parts = partsOf(path);
        if (!parts) return std::nullopt;
        qint64 id = kRootId;
        for (const QString& name : *parts) {
            id = findChild(id, name);
            if (id <= 0) {
                if (id == 0) fail(QStringLiteral("key not found: ") + path);
                return std::nullopt;
            }
        }
        return id;
    }

    // Finds or creates every key along the path.
    std::optional<qint64> ensureKey(const QString& path) {
        const auto parts = partsOf(path);
        if (!parts) return std::nullopt;
        qint64 id = kRootId;
        for (const QString& name : *parts) {
            qint64 child = findChild(id, name);
            // Missing levels are created in order: for "A\B\C" with only A present, B is inserted
            // under A, then C under B. Under mutate, a failure part way rolls all of them back.
            if (child == 0) child = insertKey(id, name);
            if (child < 0) return std::nullopt;
            id = child;
        }
        return id;
    }

    std::optional<bool> hasChildren(qint64 id) {
        Stmt q(db, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
        q.bind(1, id);
        const int rc = q.step();
        // Both ROW and DONE are answers (has children or has none); anything else is an error and
        // gives nullopt.
        if (rc == SQLITE_ROW || rc == SQLITE_DONE) return rc == SQLITE_ROW;
        failDb();
        return std::nullopt;
    }

    bool run(Stmt& q) { return q.step() == SQLITE_DONE || failDb(); }

    bool removeKey(qint64 id) {
        Stmt vals(db, "DELETE FROM \"values\" WHERE key_id = ?1");
        Stmt key(db, "DELETE FROM keys WHERE id = ?1");
        vals.bind(1, id);
        key.bind(1, id);
        // Values go before their key, and a failure in the first statement skips the second.
        return run(vals) && run(key);
    }

    bool removeTree(qint64 id) {
        // The recursive query gathers the id and all its descendants. Values are removed first,
        // then keys, both inside mutate's transaction.
        Stmt vals(db,
                  "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL"
                  " SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id)"
                  " DELETE FROM \"values\" WHERE key_id IN (SELECT id FROM sub)");
        Stmt keys(db,
                  "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL"
                  " SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id)"
                  " DELETE FROM keys WHERE id IN (SELECT id FROM sub)");
        vals.bind(1, id);
        keys.bind(1, id);
        return run(vals) && run(keys);
    }

    // Overwriting keeps the row, so the value keeps its place and first spelling.
    bool upsert(qint64 keyId, const RegValue& v) {
        Stmt q(db,
               "INSERT INTO \"values\"(key_id, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
               " ON CONFLICT(key_id, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
        q.bind(1, keyId).bind(2, v.name).bind(3, fold(v.name)).bind(4, qint64(v.type)).bindBlob(5, v.data);
        return run(q);
    }

    long deleteKeyIn(const QString& path) {
        const auto id = resolve(path);
        if (!id) return kRegNotFound;
        if (*id == kRootId) {
            fail(QStringLiteral("the root key cannot be deleted"));
            return kRegAccessDenied;
        }
        const auto children = hasChildren(*id);
        // A database error is treated like having sub-keys, giving access denied, but only the
        // real sub-key case replaces the message failDb left.
        if (children.value_or(true)) {
            if (children) fail(QStringLiteral("the key has sub-keys: ") + path);
            return kRegAccessDenied;
        }
        return removeKey(*id) ? kRegOk : kRegAccessDenied;
    }
};

QString RegistryStore::fileFor(Hive hive) {
    const QString base = hive == Hive::CurrentUser ? configHome() : firstConfigDir();
    return base + QStringLiteral("/Ostraline/registry.sqlite3");
}

RegistryStore& RegistryStore::of(Hive hive, bool writable) {
    // The user's store is always opened writable, even when a reader asks for it.
    const bool rw = writable || hive == Hive::CurrentUser;
    const QString file = fileFor(hive);
    std::lock_guard<std::mutex> lock(cacheMutex());
    std::unique_ptr<RegistryStore>& slot = cache()[file + (rw ? QStringLiteral("|rw") : QStringLiteral("|ro"))];
    if (!slot) {
        // Everyone reads the machine-wide store; only its owner reads the user's.
        if (rw && hive == Hive::LocalMachine) prepareFile(file, 0755, 0644);
        // The instance stays cached, and references to it stay valid until closeAll destroys it.
        slot = std::make_unique<RegistryStore>(file, rw);
    }
    return *slot;
}

void RegistryStore::closeAll() {
    std::lock_guard<std::mutex> lock(cacheMutex());
    // Destroys every store and closes its connection; references that of() handed out are no
    // longer valid afterwards.
    cache().clear();
}

RegistryStore::RegistryStore(const QString& file, bool writable) : d(std::make_unique<Impl>()) {
    d->file = file;
    d->writable = writable;
    if (writable) {
        // A writable store gets its folder and file with owner-only modes and is opened at once; a
        // read-only one opens as soon as its file exists.
        prepareFile(file, 0700, 0600);
        d->open();
    } else {
        d->ensureOpen();
    }
}

RegistryStore::~RegistryStore() = default;

bool RegistryStore::isOpen() const { return d->db != nullptr; }

QString RegistryStore::lastError() const { return d->error; }

bool RegistryStore::keyExists(const QString& path) { return d->resolve(path).has_value(); }

bool RegistryStore::createKey(const QString& path) {
    return d->mutate([&] { return d->ensureKey(path).has_value(); });
}

long RegistryStore::deleteKey(const QString& path) {
    // On a read-only store nothing is deleted; the result still tells an existing key (access
    // denied) from a missing one.
    if (!d->canWrite()) return keyExists(path) ? kRegAccessDenied : kRegNotFound;
    long result = kRegOk;
    d->mutate([&] {
        result = d->deleteKeyIn(path);
        // result carries the exact code, while the returned bool only decides whether mutate
        // commits.
        return result == kRegOk;
    });
    return result;
}

bool RegistryStore::deleteTree(const QString& path) {
    return d->mutate([&] {
        const auto id = d->resolve(path);
        // d->fail returns false, so mutate rolls back.
        if (id && *id == kRootId) return d->fail(QStringLiteral("the root key cannot be deleted"));
        return id && d->removeTree(*id);
    });
}

std::optional<RegValue> RegistryStore::value(const QString& path, const QString& name) {
    const auto id = d->resolve(path);
    if (!id) return std::nullopt;
    Stmt q(d->db, "SELECT name, type, data FROM \"values\" WHERE key_id = ?1 AND folded = ?2");
    q.bind(1, *id).bind(2, fold(name));
    const int rc = q.step();
    // Returns the name as first stored, which may differ in case from the one asked for.
    if (rc == SQLITE_ROW) return RegValue{q.text(0), quint32(q.integer(1)), q.blob(2)};
    if (rc == SQLITE_DONE)
        d->fail(QStringLiteral("value not found: ") + name);
    else
        d->failDb();
    return std::nullopt;
}

bool RegistryStore::setValue(const QString& path, const RegValue& v) {
    return d->mutate([&] {
        const auto id = d->ensureKey(path);
        return id && d->upsert(*id, v);
    });
}

bool RegistryStore::deleteValue(const QString& path, const QString& name) {
    return d->mutate([&] {
        const auto id = d->resolve(path);
        if (!id) return false;
        Stmt q(d->db, "DELETE FROM \"values\" WHERE key_id = ?1 AND folded = ?2");
        q.bind(1, *id).bind(2, fold(name));
        if (!d->run(q)) return false;
        // When no row was deleted, the result is "value not found" and false, and mutate rolls
        // back an unchanged transaction.
        return sqlite3_changes(d->db) > 0 || d->fail(QStringLiteral("value not found: ") + name);
    });
}

std::optional<QList<RegValue>> RegistryStore::values(const QString& path) {
    const auto id = d->resolve(path);
    if (!id) return std::nullopt;
    // Ordering by id gives insertion order; an overwritten value keeps its place, because upsert
    // keeps its row.
    Stmt q(d->db, "SELECT name, type, data FROM \"values\" WHERE key_id = ?1 ORDER BY id");
    q.bind(1, *id);
    QList<RegValue> out;
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) out.append(RegValue{q.text(0), quint32(q.integer(1)), q.blob(2)});
    if (rc != SQLITE_DONE) {
        d->failDb();
        return std::nullopt;
    }
    return out;
}

std::optional<QStringList> RegistryStore::subKeys(const QString& path) {
    const auto id = d->resolve(path);
    if (!id) return std::nullopt;
    Stmt q(d->db, "SELECT name FROM keys WHERE parent = ?1 ORDER BY id");
    q.bind(1, *id);
    QStringList out;
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) out.append(q.text(0));
    if (rc != SQLITE_DONE) {
        d->failDb();
        return std::nullopt;
    }
    return out;
}

bool RegistryStore::begin() {
    if (!d->canWrite()) return false;
    // Transactions do not nest.
    if (d->inTxn) return d->fail(QStringLiteral("a transaction is already open"));
    if (!d->exec("BEGIN IMMEDIATE")) return false;
    // While inTxn is set, mutate skips its own BEGIN and COMMIT, so every change joins this
    // transaction.
    d->inTxn = true;
    return true;
}

bool RegistryStore::commit() {
    // If SQLite already rolled back on an error, syncing first makes commit report that no
    // transaction is open.
    d->syncTxnState();
    if (!d->inTxn) return d->fail(QStringLiteral("no transaction is open"));
    const bool ok = d->exec("COMMIT");
    if (!ok && !sqlite3_get_autocommit(d->db)) sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
    // The flag is cleared even when COMMIT fails, since the rollback above has ended the
    // transaction.
    d->inTxn = false;
    return ok;
}

void RegistryStore::rollback() {
    // With no transaction open, this only clears the flag.
    if (d->inTxn && !sqlite3_get_autocommit(d->db)) sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
    d->inTxn = false;
}
