#pragma once
// Sizes, durations and percentages as the download dialog shows them.
#include <QString>

// A number through a picture such as "###0", "###0.0", "###.0" or "##0%": as many decimals as
// the picture has after ".", a leading 0 only when a "0" stands before the point, and "%"
// multiplies by 100. The decimal mark is the locale's.
QString formatar(double valor, const QString& formato);

// "N bytes", "N KB", "N MB" or "N GB"; the format applies to the three larger bands.
QString FormatFileSize(double tamanho, const QString& formato = QString());
// "S sec", "M min S sec" or "H hr M min".
QString FormatTime(double segundos);
