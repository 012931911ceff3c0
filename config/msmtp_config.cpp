#include "config/msmtp_config.h"

#include <QDir>
#include <QFile>
#include <QMap>

namespace {
struct Linha {
    QByteArray chave;   // the first word
    QByteArray valor;   // the rest, trimmed
};

Linha partir(const QByteArray& linha) {
    const QByteArray t = linha.trimmed();
    if (t.isEmpty() || t.startsWith('#')) return {};
    const qsizetype espaco = t.indexOf(' ') < 0 ? t.indexOf('\t') : t.indexOf(' ');
    if (espaco < 0) return {t, {}};
    return {t.left(espaco), t.mid(espaco + 1).trimmed()};
}

// "account NAME" or "account NAME : PARENT": the name.
QByteArray nomeConta(const QByteArray& valor) { return valor.split(':').value(0).trimmed(); }

QString seguranca(const QMap<QByteArray, QByteArray>& v) {
    if (v.value("tls", "off") != "on") return QStringLiteral("Nenhuma");
    return v.value("tls_starttls", "on") == "on" ? QStringLiteral("STARTTLS") : QStringLiteral("SSL/TLS");
}

ContaCorreio conta(const QByteArray& nome, const QMap<QByteArray, QByteArray>& v, const QString& ficheiro) {
    ContaCorreio c;
    c.nome = QString::fromUtf8(nome);
    c.email = QString::fromUtf8(v.value("from"));
    c.servidor = QString::fromUtf8(v.value("host"));
    c.seguranca = seguranca(v);
    bool ok = false;
    c.porta = v.value("port").toInt(&ok);
    if (!ok || c.porta <= 0) c.porta = c.seguranca == QStringLiteral("SSL/TLS") ? 465 : 25;
    c.chave = ficheiro + QLatin1Char(':') + c.nome;
    return c;
}
}  // namespace

QString ficheiroMsmtp() {
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    const QString config = (xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : QString::fromLocal8Bit(xdg)) +
                           QStringLiteral("/msmtp/config");
    const QString rc = QDir::homePath() + QStringLiteral("/.msmtprc");
    if (QFile::exists(rc)) return rc;
    return QFile::exists(config) ? config : QString();
}

QList<ContaCorreio> contasMsmtp(const QByteArray& texto, const QString& ficheiro) {
    QList<ContaCorreio> contas;
    QMap<QByteArray, QMap<QByteArray, QByteArray>> porNome;
    QMap<QByteArray, QByteArray> predefinidos, actual;
    QByteArray nome;
    bool emDefaults = false;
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
            const QByteArray pai = p.valor.contains(':') ? p.valor.split(':').value(1).trimmed() : QByteArray();
            actual = emDefaults ? predefinidos : porNome.value(pai, predefinidos);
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

QByteArray redireccionarMsmtp(const QByteArray& texto, const QString& conta, quint16 portaRelay) {
    QList<QByteArray> linhas = texto.split('\n');
    qsizetype inicio = -1, fim = linhas.size();
    QByteArray auth;         // the account's own, else what defaults gave it
    bool emDefaults = false;
    for (qsizetype i = 0; i < linhas.size(); ++i) {
        const Linha p = partir(linhas[i]);
        if (p.chave == "account" || p.chave == "defaults") {
            if (inicio >= 0) {
                fim = i;
                break;
            }
            emDefaults = p.chave == "defaults";
            if (p.chave == "account" && nomeConta(p.valor) == conta.toUtf8()) inicio = i;
            continue;
        }
        if (p.chave == "auth" && (emDefaults || inicio >= 0)) auth = p.valor;
    }
    if (inicio < 0) return {};
    QMap<QByteArray, QByteArray> novos{{"host", "127.0.0.1"}, {"port", QByteArray::number(portaRelay)}, {"tls", "off"}};
    if (auth == "on") novos["auth"] = "plain";  // msmtp offers no password method over a plain hop by itself
    for (qsizetype i = inicio + 1; i < fim; ++i) {
        const Linha p = partir(linhas[i]);
        if (!novos.contains(p.chave)) continue;
        const qsizetype desde = linhas[i].indexOf(p.chave);
        linhas[i] = linhas[i].left(desde + p.chave.size()) + ' ' + novos.take(p.chave);
    }
    // Keys the account took from defaults get a line of its own, right after its name.
    qsizetype onde = inicio + 1;
    for (auto it = novos.cbegin(); it != novos.cend(); ++it) linhas.insert(onde++, it.key() + ' ' + it.value());
    return linhas.join('\n');
}
