/*
 * Turns byte counts, durations and fractions into the dialog's text. FormatFileSize picks a unit
 * band and hands the scaled value to formatar, which applies the picture rules.
 */
#include "update/progress_text.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

QString formatar(double valor, const QString& formato) {
    QString picture = formato;
    if (picture.endsWith(QLatin1Char('%'))) {
        picture.chop(1);
        valor *= 100;
    }
    const qsizetype ponto = picture.indexOf(QLatin1Char('.'));
    // For example, "##0%" with 0.125: the picture becomes "##0" and the value 12.5, with no
    // decimals and a zero before the point. Rounding gives 13, so the result is "13%".
    const int decimais = ponto < 0 ? 0 : int(picture.size() - ponto - 1);
    const bool zeroInteiro = picture.left(ponto < 0 ? picture.size() : ponto).contains(QLatin1Char('0'));
    QLocale local;
    local.setNumberOptions(QLocale::OmitGroupSeparator);
    // Halves go away from zero, as pictures round.
    const double escala = std::pow(10.0, decimais);
    QString texto = local.toString(std::round(valor * escala) / escala, 'f', decimais);
    const QString zero = local.zeroDigit();
    // For example, "###.0" with 0.5 first gives "0.5", and the leading zero is dropped to make
    // ".5"; likewise "-0.5" becomes "-.5".
    if (!zeroInteiro && (texto.startsWith(zero) || texto.startsWith(local.negativeSign() + zero))) {
        texto.remove(texto.indexOf(zero), 1);
    }
    return formato.endsWith(QLatin1Char('%')) ? texto + QLatin1Char('%') : texto;
}

QString FormatFileSize(double tamanho, const QString& formato) {
    constexpr double kKb = 1024.0, kMb = kKb * 1024, kGb = kMb * 1024;
    const auto com = [&formato](const QString& omissao) { return formato.isEmpty() ? omissao : formato; };
    // Up to 1023 bytes, the count is shown as it is, without a picture.
    if (tamanho >= 0 && tamanho <= kKb - 1) {
        QLocale local;
        local.setNumberOptions(QLocale::OmitGroupSeparator);
        return local.toString(tamanho, 'g', 15) + QStringLiteral(" bytes");
    }
    if (tamanho >= kKb && tamanho <= kMb - 1)
        return formatar(tamanho / kKb, com(QStringLiteral("###0"))) + QStringLiteral(" KB");
    if (tamanho >= kMb && tamanho <= kGb - 1)
        return formatar(tamanho / kMb, com(QStringLiteral("###0.0"))) + QStringLiteral(" MB");
    if (tamanho > kGb - 1) return formatar(tamanho / kGb, com(QStringLiteral("###0.0"))) + QStringLiteral(" GB");
    return QString();
}

// Rounded to whole seconds first, so 119.6 s reads "2 min 0 sec" and never "60 sec".
QString FormatTime(double segundos) {
    // NaN, infinity and negatives read as 0 sec; the cap keeps llround in range.
    if (!std::isfinite(segundos) || segundos < 0) segundos = 0;
    segundos = std::min(segundos, 1e9);
    const qint64 s = std::llround(segundos);
    if (s < 60) return QString::number(s) + QStringLiteral(" sec");
    if (s < 3600) return QString::number(s / 60) + QStringLiteral(" min ") + QString::number(s % 60) + QStringLiteral(" sec");
    // Past an hour, minutes are rounded from the raw seconds. For example, 3599.6 s rounds to
    // 3600, reaches this branch and reads "1 hr 0 min".
    const qint64 minutos = std::llround(segundos / 60);
    return QString::number(minutos / 60) + QStringLiteral(" hr ") + QString::number(minutos % 60) + QStringLiteral(" min");
}
