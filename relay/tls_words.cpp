/*
 * Turns refused-certificate reasons into Portuguese sentences for the user.
 */
#include "relay/tls_words.h"

QString motivoTls(FalhaTls f) {
    switch (f) {
    case FalhaTls::Expirado: return QStringLiteral("O certificado do servidor expirou.");
    case FalhaTls::AindaNaoValido: return QStringLiteral("O certificado do servidor ainda não é válido.");
    case FalhaTls::EmitenteDesconhecido:
        return QStringLiteral("O certificado do servidor foi emitido por uma entidade desconhecida.");
    case FalhaTls::OutroNome: return QStringLiteral("O certificado do servidor pertence a outro nome.");
    case FalhaTls::AutoAssinado: return QStringLiteral("O certificado do servidor é auto-assinado.");
    // Outra, and any value not listed, falls through to the general sentence.
    case FalhaTls::Outra: break;
    }
    return QStringLiteral("O certificado do servidor não é válido.");
}

QStringList motivosTls(const ResultadoTls& r) {
    QStringList out;
    // Keeps the order of r.falhas, one sentence per reason.
    for (const FalhaTls f : r.falhas) out << motivoTls(f);
    return out;
}
