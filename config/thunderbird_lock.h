#pragma once
// Prefs an administrator locked in Thunderbird's installation (lockPref in its autoconfig
// file or its default prefs, or a policy that names them): Thunderbird takes them over
// whatever a profile says.
#include <QByteArray>
#include <QString>
#include <QStringList>

// Where Thunderbird is installed on this machine; ZARP_THUNDERBIRD_DIRS (":"-separated) names
// others, for installations elsewhere.
QStringList pastasThunderbird();
// The file that locks the pref, or empty when nothing does.
QString prefTrancada(const QByteArray& pref);
