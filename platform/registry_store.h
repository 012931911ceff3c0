#pragma once
// A registry-like store of keys and typed values, kept in one SQLite file per hive.
// Key and value names compare case-insensitively and keep the spelling they were
// created with; values and sub-keys enumerate in creation order.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

struct sqlite3;

enum class Hive { CurrentUser, LocalMachine };

// Value types, numbered as the Windows registry numbers them.
enum RegType : quint32 { REG_SZ = 1, REG_BINARY = 3, REG_DWORD = 4 };

// Windows result codes that callers of the store compare against.
constexpr long kRegOk = 0;
constexpr long kRegNotFound = 2;
constexpr long kRegAccessDenied = 5;

struct RegValue {
    QString name;
    quint32 type = REG_SZ;
    QByteArray data;
};

class RegistryStore {
public:
    // The file that holds a hive, from the XDG base directories (HOME redirects them).
    static QString fileFor(Hive hive);
    // The store of a hive, opened once per file path and shared by the process.
    // The current user's store is created on first use; the machine-wide one is
    // opened read-only unless writable is set (the administrator's tool).
    static RegistryStore& of(Hive hive, bool writable = false);
    // Drops the shared connections (tests that switch HOME call it).
    static void closeAll();

    RegistryStore(const QString& file, bool writable);
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    bool isOpen() const;
    QString lastError() const;

    // Key paths are names joined by "\"; an empty path is the hive's root.
    bool keyExists(const QString& path);
    bool createKey(const QString& path);  // creates every missing key on the way
    // kRegOk, kRegNotFound, or kRegAccessDenied when the key has sub-keys.
    long deleteKey(const QString& path);
    bool deleteTree(const QString& path);

    std::optional<RegValue> value(const QString& path, const QString& name);
    bool setValue(const QString& path, const RegValue& v);  // creates the key when missing
    bool deleteValue(const QString& path, const QString& name);

    // nullopt when the key does not exist.
    std::optional<QList<RegValue>> values(const QString& path);
    std::optional<QStringList> subKeys(const QString& path);

    // Several changes as one: either all of them are kept or none.
    bool begin();
    bool commit();
    void rollback();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
