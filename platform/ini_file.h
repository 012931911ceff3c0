#pragma once
// "[Section]" / "key=value" files as desktop programs write them (KDE, GNOME, Claws Mail,
// Thunderbird's profiles.ini).
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// A file's whole bytes; empty when it cannot be read.
QByteArray lerTudo(const QString& ficheiro);

struct SeccaoIni {
    QByteArray nome;
    QMap<QByteArray, QByteArray> valores;
};

// The sections in file order; a key is taken as written, its value trimmed.
QList<SeccaoIni> lerIni(const QByteArray& texto);
const SeccaoIni* seccao(const QList<SeccaoIni>& s, const QByteArray& nome);
