/*
 * Lists the private-key ids by querying the key4.db SQLite file directly, without going through
 * NSS or needing the database password.
 */
#include "platform/nss_keys.h"

#include <QFile>
#include <QRegularExpression>
#include <sqlite3.h>

namespace {
QString pastaDe(const QString& parametros) {
    // configdir='sql:/p/db' gives "/p/db"; with no match the folder is empty and the path becomes
    // "/key4.db".
    static const QRegularExpression re(QStringLiteral("configdir='sql:([^']*)'"));
    return re.match(parametros).captured(1);
}
}  // namespace

QList<QByteArray> idsDaBaseNss(const QString& parametros) {
    const QString f = pastaDe(parametros) + QStringLiteral("/key4.db");
    QList<QByteArray> ids;
    sqlite3* db = nullptr;
    // sqlite3_open_v2 may give a handle even when it fails, so the handle is closed on failure
    // too; closing null does nothing.
    if (!QFile::exists(f) || sqlite3_open_v2(QFile::encodeName(f).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return ids;
    }
    // Waits up to two seconds for a lock held by another process before a step gives up.
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* q = nullptr;
    // Class 3 is CKO_PRIVATE_KEY, stored as a big-endian 32-bit number.
    if (sqlite3_prepare_v2(db, "SELECT a102 FROM nssPrivate WHERE hex(a0) = '00000003'", -1, &q, nullptr) == SQLITE_OK)
        while (sqlite3_step(q) == SQLITE_ROW)
            ids << QByteArray(static_cast<const char*>(sqlite3_column_blob(q, 0)), sqlite3_column_bytes(q, 0));
    sqlite3_finalize(q);
    sqlite3_close(db);
    return ids;
}
