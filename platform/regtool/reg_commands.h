#pragma once
// The zarp-reg commands over the registry stores. Each returns what the tool prints and
// its exit status, so the caller decides where the text goes.

#include <QByteArray>
#include <QString>
#include <optional>

#include "platform/registry_store.h"
#include "platform/regtool/reg_file.h"
#include "platform/tool_output.h"

using RegOutput = ToolOutput;

struct AddRequest {
    RegKeyRef key;
    std::optional<RegValue> value;  // none: only the key is created
    bool force = false;             // overwrite an existing value
};

RegOutput queryCommand(const RegKeyRef& key, const std::optional<QString>& valueName);
RegOutput addCommand(const AddRequest& request);
// Without a value name the key goes with everything below it.
RegOutput deleteCommand(const RegKeyRef& key, const std::optional<QString>& valueName, bool force);
RegOutput exportCommand(const RegKeyRef& key, const QString& file);
// All or nothing: the file is checked whole before any store changes.
RegOutput importCommand(const QString& file);

// REG_SZ, REG_DWORD and REG_BINARY, in any letter case.
std::optional<quint32> typeFromName(const QString& name);
QString typeName(quint32 type);
// The bytes a /d argument stands for under a type; nullopt when it does not fit the type.
std::optional<QByteArray> encodeData(quint32 type, const QString& text);
// The data column of a query line.
QString displayData(const RegValue& v);
