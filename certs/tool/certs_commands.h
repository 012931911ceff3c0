#pragma once
// The commands of zarp-certs: list, import, remove and check the user's certificates.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/tool_output.h"

using CertsOutput = ToolOutput;

// Reads the password of a file being imported; nullopt when none can be had.
using LerPalavraPasse = std::function<std::optional<QString>(const QString& ficheiro)>;

CertsOutput certsList(const QStringList& stores);
CertsOutput certsImport(const QString& store, const QString& file, const LerPalavraPasse& password);
CertsOutput certsRemove(const QString& store, const QString& thumbprint);
// A qualifying certificate on a token also makes a test signature, its PIN read through password.
CertsOutput certsCheck(const QString& address, const LerPalavraPasse& password = {});

// "my", "CA", ... → "My", "Ca", "Root"; empty when it is no store.
QString storeName(const QString& word);
