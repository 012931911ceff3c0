#pragma once
// Key names as the administrator writes them, and the text format that exports keys:
// writing it and reading it back, over plain data, without touching a store.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "platform/registry_store.h"

struct RegKeyRef {
    Hive hive = Hive::CurrentUser;
    QString path;  // below the hive's root, names joined by "\"; empty for the root
};

// "HKCU\a\b", "HKEY_LOCAL_MACHINE\a", "hklm" ...; nullopt for another root or an empty name.
std::optional<RegKeyRef> parseKeyName(const QString& name);
// The long form: "HKEY_CURRENT_USER\a\b", or just the root's name.
QString fullKeyName(const RegKeyRef& key);

struct RegFileValue {
    QString name;  // empty for the default value
    bool remove = false;
    quint32 type = REG_SZ;
    QByteArray data;
};

struct RegFileSection {
    RegKeyRef key;
    bool remove = false;  // the key and everything below it go
    QList<RegFileValue> values;
};

struct RegParseError {
    int line = 0;
    QString message;
};

struct RegParseResult {
    QList<RegFileSection> sections;
    std::optional<RegParseError> error;
};

// UTF-8 with CR LF line ends; nullopt when a key or value name holds a line break,
// which the format cannot carry.
std::optional<QByteArray> writeRegFile(const QList<RegFileSection>& sections);
// The whole file, or the first fault found with its line number (sections then empty).
RegParseResult parseRegFile(const QByteArray& bytes);
