#pragma once
// Evolution's source registry keeps the sources it has loaded and writes them back itself: while
// it runs, a source is changed through it (its D-Bus interface), or it would put the old text back.
#include <QByteArray>
#include <QString>
#include <optional>

// Writes the source's whole text through the registry: empty when it took it, otherwise why not;
// nullopt when no registry runs on this session's bus.
std::optional<QString> escreverNoRegisto(const QString& uid, const QByteArray& texto);
