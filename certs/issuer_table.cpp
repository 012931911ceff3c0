#include "certs/issuer_table.h"

#include <QRegularExpression>

#include "settings/registo.h"

namespace {
constexpr int kLinhasFixas = 16;

QList<EmissorConfiavel>& table() {
    static QList<EmissorConfiavel> rows;
    return rows;
}
}  // namespace

const QList<EmissorConfiavel>& tabelaEmissores() { return table(); }

QStringList thumbprintsEmissores(const QString& valor) {
    static const QRegularExpression kSeparadores(QStringLiteral("[\\s:]"));
    static const QRegularExpression kHex(QStringLiteral("^[0-9A-F]{40}$"));
    QStringList out;
    for (QString t : valor.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        t = t.remove(kSeparadores).toUpper();
        if (kHex.match(t).hasMatch()) out << t;
    }
    return out;
}

// The service's own CA thumbprints are not known to this build: its rows keep empty
// thumbprints, which match no certificate, until an administrator lists the service's
// current issuers in "Emissores".
void criarTabelaEmissores() {
    QList<EmissorConfiavel>& rows = table();
    rows = QList<EmissorConfiavel>(kLinhasFixas);
    const QString extra = lerValor(Hive::LocalMachine, kChaveZarp, QStringLiteral("Emissores"));
    for (const QString& t : thumbprintsEmissores(extra))
        rows.append({QStringLiteral("Emissores"), {}, {}, {}, {}, t, {}});
}
