/*
 * Asks systemctl about four mail server units in a fixed order, reading LoadState and ActiveState
 * from its "show" output. Any systemctl failure gives status 0 with a reason. A running unit gives
 * 2. Otherwise the first loaded unit gives 4. stopLocalMailServer runs "systemctl stop" on the
 * unit the probe named.
 */
#include "platform/service_probe.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {
constexpr int kTimeoutMs = 5000;
const QStringList kUnits = {QStringLiteral("postfix"), QStringLiteral("exim4"),
                            QStringLiteral("opensmtpd"), QStringLiteral("sendmail")};

// Runs systemctl; nullopt-like empty output with ok=false when it cannot be run.
bool systemctl(const QStringList& args, QString* out) {
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    if (exe.isEmpty()) return false;
    QProcess p;
    p.start(exe, args);
    // A run that takes longer than five seconds or crashes counts as failed; a nonzero exit also
    // returns false, though out is filled by then.
    if (!p.waitForFinished(kTimeoutMs) || p.exitStatus() != QProcess::NormalExit) return false;
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitCode() == 0;
}

QString property(const QString& text, const QString& name) {
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.startsWith(name + QLatin1Char('='))) return line.mid(name.size() + 1).trimmed();
    return {};
}
}  // namespace

// Running when any of the servers runs; stopped when one is installed and none runs.
MailServiceStatus probeLocalMailServer() {
    MailServiceStatus installed{0, {}, QStringLiteral("no local mail server is installed")};
    for (const QString& unit : kUnits) {
        QString out;
        const QStringList args = {QStringLiteral("show"), QStringLiteral("--property=LoadState,ActiveState"),
                                  unit + QStringLiteral(".service")};
        // One failing call ends the whole probe, even after earlier units were examined.
        if (!systemctl(args, &out)) return {0, {}, QStringLiteral("systemctl is not available")};
        if (property(out, QStringLiteral("LoadState")) != QStringLiteral("loaded")) continue;
        if (property(out, QStringLiteral("ActiveState")) == QStringLiteral("active")) return {2, unit, {}};
        // Only the first loaded but inactive unit is kept; a later running unit still wins.
        if (installed.status == 0) installed = {4, unit, {}};
    }
    return installed;
}

bool stopLocalMailServer(const QString& unit) {
    return systemctl({QStringLiteral("stop"), unit + QStringLiteral(".service")}, nullptr);
}
