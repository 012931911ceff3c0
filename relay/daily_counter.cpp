/*
 * Converts between the stored day-month-year text and a three-field date, compares two dates field
 * by field, and builds today's date from the platform clock. Any text that is not a real calendar
 * date reads as all zero.
 */
#include "relay/daily_counter.h"

#include <QDate>
#include <QStringList>

#include "platform/clock.h"

DataRegisto lerData(const QString& texto) {
    const QStringList parts = texto.trimmed().split(QLatin1Char('-'));
    if (parts.size() != 3) return {};
    bool ok[3] = {};
    const int d = parts[0].toInt(&ok[0]), m = parts[1].toInt(&ok[1]), y = parts[2].toInt(&ok[2]);
    // Each part can parse as a number and still not be a day, as in "31-2-2023", so QDate checks
    // the combination.
    if (!ok[0] || !ok[1] || !ok[2] || !QDate(y, m, d).isValid()) return {};
    return {static_cast<qint16>(d), static_cast<qint16>(m), static_cast<qint16>(y)};
}

bool mesmoDia(const DataRegisto& a, const DataRegisto& b) {
    return a.ano == b.ano && a.mes == b.mes && a.dia == b.dia;
}

// No leading zeros are written, so "5-9-2003" is the form produced, and it reads back through
// lerData.
QString textoData(const DataRegisto& d) { return QStringLiteral("%1-%2-%3").arg(d.dia).arg(d.mes).arg(d.ano); }

DataRegisto hoje() {
    const QDate t = Clock::now().date();
    return {static_cast<qint16>(t.day()), static_cast<qint16>(t.month()), static_cast<qint16>(t.year())};
}
