#pragma once
// Keys of a mail client's own text file changed in place: a key's line is replaced, added or
// taken out, and every other byte stays as it was.
#include <QByteArray>
#include <QList>
#include <optional>

// The lines of one section: [inicio, fim), and where a key it lacks is added.
struct Bloco {
    qsizetype inicio = 0;
    qsizetype fim = 0;
    qsizetype inserir = 0;
};

// How a file's keys lie in it.
struct Formato {
    std::optional<Bloco> (*bloco)(const QList<QByteArray>& linhas, const QByteArray& seccao);
    QByteArray (*chave)(const QByteArray& linha);  // the key a line sets, or empty
};

// A key of a section takes this whole line, or loses its line when there is none.
struct Alteracao {
    QByteArray seccao;
    QByteArray chave;
    std::optional<QByteArray> linha;
};

// "[Section]" and "key=value" (KDE, GNOME and Claws Mail key files).
extern const Formato kFormatoIni;
// "account NAME" blocks of "key value" lines (msmtp).
extern const Formato kFormatoMsmtp;
// One block of user_pref("name", value); lines (Thunderbird's prefs.js); the section is "".
extern const Formato kFormatoPrefs;

// The text with the changes made; nullopt when a section is not in it.
std::optional<QByteArray> editarLinhas(const QByteArray& texto, const Formato& f, const QList<Alteracao>& alteracoes);
// The whole line that sets a key of a section, if any (the last, where it is set twice).
std::optional<QByteArray> linhaDe(const QByteArray& texto, const Formato& f, const QByteArray& seccao, const QByteArray& chave);
