#pragma once
// The version check: the update server's version file against the program's own numbers.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class UserInterface;

struct Versao {
    int major = 0;
    int minor = 0;
    int revision = 0;
};

// "major.minor", a line break, the revision; nullopt when it is not that.
std::optional<Versao> lerVersao(QByteArray texto);
bool maisRecente(const Versao& servidor, const Versao& programa);
Versao versaoPrograma();
// The updater's path on the update server: version 1.0 has its own.
QString caminhoActualizador(const Versao& programa);

// Where the files the update fetches are written.
QString pastaPrograma();

// Fetches the url into the file: https, or http only from an administrator's address; redirects
// only to https, at most five. False on any failure.
bool descarregaFicheiro(const QUrl& url, const QString& ficheiro);
QByteArray lerFicheiro(const QString& ficheiro);

// The program the package manager installed: its files are the package's, not an updater's.
bool instaladoPeloPacote();

// The whole check. abrirActual opens the download dialog; nota goes to the trace. A packaged
// program says where the newer version comes from instead of downloading it.
void verificaVersao(UserInterface& ui, const std::function<void()>& abrirActual, const std::function<void(const QString&)>& nota,
                    bool pacote = instaladoPeloPacote());
