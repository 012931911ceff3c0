/*
 * Sets which certificate the record signs with, from the qualifying list and the user's stored
 * settings. A single qualifying certificate is taken without asking. With several, the stored
 * AskCertificado, Certificado and "Certificado #" values decide between a fixed choice and asking
 * each time.
 */
#include "certs/certificate_choice.h"

#include "settings/registo.h"

void escolherCertificadoInicial(Configuracao& c, const QList<Certificado>& qualificados) {
    // Cleared first, so every return leaves them empty unless a choice is made.
    c.nomeCertificado.clear();
    c.serieCertificado.clear();
    // With no qualifying certificate the two flags keep whatever they held.
    if (qualificados.isEmpty()) return;
    if (qualificados.size() == 1) {
        c.askCertificado = false;
        c.xekCertificado = true;
        c.nomeCertificado = qualificados.first().subjectName;
        c.serieCertificado = qualificados.first().serialNumber;
        return;
    }
    auto askEveryTime = [&c] {
        c.askCertificado = true;
        c.xekCertificado = false;
        c.nomeCertificado.clear();
        c.serieCertificado.clear();
    };
    if (lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("AskCertificado")) == QStringLiteral("Sim"))
        return askEveryTime();
    c.askCertificado = false;
    c.xekCertificado = true;
    const QString nome = lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Certificado"));
    // The serial is read only when a name is stored; either one empty falls back to asking every
    // time.
    const QString serie = nome.isEmpty() ? QString()
        : lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Certificado #"));
    if (nome.isEmpty() || serie.isEmpty()) return askEveryTime();
    c.nomeCertificado = nome;
    c.serieCertificado = serie;
}
