/*
 * Reads msmtp's account blocks into accounts, resolving each value from defaults and parents, and
 * builds the line changes that point one account elsewhere. contasMsmtp walks the text once
 * through partir and keeps each closed account by name, so a later "account X : Y" can inherit
 * from Y; apontar asks authDe whether a password method must be named.
 */
#include "config/msmtp_config.h"

#include "config/key_file.h"
#include "config/line_edit.h"

#include <QDir>
#include <QFile>
#include <QMap>

namespace {
struct Linha {
    QByteArray chave;   // the first word
    QByteArray valor;   // the rest, trimmed
};

// Blank and "#" lines give an empty key, which callers skip; "  port   587 " gives {"port",
// "587"}, and a one-word line such as "tls" gives an empty value.
Linha partir(const QByteArray& linha) {
    const QByteArray t = linha.trimmed();
    if (t.isEmpty() || t.startsWith('#')) return {};
    // The first space splits key from value; a tab is used only when the line has no space at all.
    const qsizetype espaco = t.indexOf(' ') < 0 ? t.indexOf('\t') : t.indexOf(' ');
    if (espaco < 0) return {t, {}};
    return {t.left(espaco), t.mid(espaco + 1).trimmed()};
}

// "account NAME" or "account NAME : PARENT": the name.
QByteArray nomeConta(const QByteArray& valor) { return valor.split(':').value(0).trimmed(); }

// msmtp reads a switch without its word as on.
bool ligado(const QMap<QByteArray, QByteArray>& v, const QByteArray& chave, bool omissao) {
    if (!v.contains(chave)) return omissao;
    const QByteArray x = v.value(chave);
    return x.isEmpty() || x == "on";
}

QString seguranca(const QMap<QByteArray, QByteArray>& v) {
    // Without tls, or with it off, this gives Nenhuma; with tls on, tls_starttls defaults to on,
    // so only an explicit "tls_starttls off" gives SSL/TLS.
    if (!ligado(v, "tls", false)) return QStringLiteral("Nenhuma");
    return ligado(v, "tls_starttls", true) ? QStringLiteral("STARTTLS") : QStringLiteral("SSL/TLS");
}

// "account NAME : P1, P2": what defaults gave, then each parent in turn.
QMap<QByteArray, QByteArray> herdado(const QByteArray& valor, const QMap<QByteArray, QMap<QByteArray, QByteArray>>& porNome,
                                     const QMap<QByteArray, QByteArray>& predefinidos) {
    QMap<QByteArray, QByteArray> v = predefinidos;
    const qsizetype dois = valor.indexOf(':');
    if (dois < 0) return v;
    // Parents are applied left to right over the defaults, so a later parent's value wins; a name
    // not yet closed above contributes an empty map.
    for (const QByteArray& pai : valor.mid(dois + 1).split(','))
        v.insert(porNome.value(pai.trimmed()));
    return v;
}

ContaCorreio conta(const QByteArray& nome, const QMap<QByteArray, QByteArray>& v, const QString& ficheiro) {
    ContaCorreio c;
    c.nome = QString::fromUtf8(nome);
    c.email = QString::fromUtf8(v.value("from"));
    c.servidor = QString::fromUtf8(v.value("host"));
    c.seguranca = seguranca(v);
    bool ok = false;
    c.porta = v.value("port").toInt(&ok);
    // A missing, unreadable or non-positive port takes the default for the security: SSL/TLS gives
    // 465, anything else 25.
    if (!ok || c.porta <= 0) c.porta = c.seguranca == QStringLiteral("SSL/TLS") ? 465 : 25;
    c.chave = ficheiro + QLatin1Char(':') + c.nome;
    return c;
}

QStringList ficheiros() {
    const QString config = emConfig(QStringLiteral("msmtp/config"));
    const QString rc = QDir::homePath() + QStringLiteral("/.msmtprc");
    // Only one file is returned: ~/.msmtprc when it exists, else the XDG one, else none.
    if (QFile::exists(rc)) return {rc};
    return QFile::exists(config) ? QStringList{config} : QStringList{};
}

// The account's own "auth", else what defaults gave it.
QByteArray authDe(const QByteArray& texto, const QByteArray& conta) {
    if (const auto l = linhaDe(texto, kFormatoMsmtp, conta, "auth")) return partir(*l).valor;
    QByteArray auth;
    bool emDefaults = false;
    // Without the account's own line, the last "auth" of any defaults block counts; an "account"
    // line ends that block.
    for (const QByteArray& l : texto.split('\n')) {
        const Linha p = partir(l);
        if (p.chave == "account" || p.chave == "defaults") emDefaults = p.chave == "defaults";
        else if (emDefaults && p.chave == "auth") auth = p.valor;
    }
    return auth;
}

// Toward the relay msmtp's "auth on" would pick no password method over the plain hop: it is named.
QList<Alteracao> apontar(const QByteArray& texto, const ContaCorreio& c, const QString& host, quint16 porta,
                         const QString& seguranca) {
    const QByteArray s = seccaoDaChave(c.chave);
    QList<Alteracao> a{{s, "host", "host " + host.toUtf8()}, {s, "port", "port " + QByteArray::number(porta)},
                       {s, "tls", seguranca == QStringLiteral("Nenhuma") ? QByteArray("tls off") : QByteArray("tls on")}};
    if (seguranca != QStringLiteral("Nenhuma"))
        a.append({s, "tls_starttls", seguranca == QStringLiteral("SSL/TLS") ? QByteArray("tls_starttls off") : QByteArray("tls_starttls on")});
    if (seguranca == QStringLiteral("Nenhuma") && authDe(texto, s) == "on") a.append({s, "auth", QByteArray("auth plain")});
    return a;
}

bool emUso(const QString&) { return false; }  // msmtp runs only while it sends
}  // namespace

ClienteLinux clienteMsmtp() {
    return {QStringLiteral("msmtp (mutt, neomutt)"), QStringLiteral("~/.msmtprc ou ~/.config/msmtp/config"), &kFormatoMsmtp,
            ficheiros, contasMsmtp, nullptr, apontar, emUso};
}

QList<ContaCorreio> contasMsmtp(const QByteArray& texto, const QString& ficheiro) {
    QList<ContaCorreio> contas;
    QMap<QByteArray, QMap<QByteArray, QByteArray>> porNome;
    QMap<QByteArray, QByteArray> predefinidos, actual;
    QByteArray nome;
    bool emDefaults = false;
    // Closes the block being read: a named account is stored by name for later children and
    // listed, while a defaults block has no name and is not listed.
    auto fechar = [&] {
        if (!nome.isEmpty()) {
            porNome[nome] = actual;
            contas.append(conta(nome, actual, ficheiro));
        }
        nome.clear();
    };
    for (const QByteArray& l : texto.split('\n')) {
        const Linha p = partir(l);
        if (p.chave == "defaults" || p.chave == "account") {
            fechar();
            emDefaults = p.chave == "defaults";
            // A defaults block starts from the defaults gathered so far, so a second one adds to
            // the first; its values reach only the accounts below it.
            actual = emDefaults ? predefinidos : herdado(p.valor, porNome, predefinidos);
            if (!emDefaults) nome = nomeConta(p.valor);
            if (nome == "default") nome.clear();  // "account default : NAME" only names the default
            continue;
        }
        if (p.chave.isEmpty()) continue;
        if (emDefaults) predefinidos[p.chave] = p.valor;
        actual[p.chave] = p.valor;
    }
    fechar();
    return contas;
}
