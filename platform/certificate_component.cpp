#include "platform/certificate_component.h"

QList<Certificado> NoCertificateComponent::store(const QString&) { return {}; }

QList<Certificado> NoCertificateComponent::findBySubject(const QString&, const QString&, bool) {
    return {};
}

bool NoCertificateComponent::timeValid(const Certificado& c, const QDateTime& at) {
    return c.validFrom <= at && at <= c.validTo;
}

SignResult NoCertificateComponent::signDetached(const Certificado&, const QByteArray&, const QDateTime&) {
    return {-1, QStringLiteral("Signing is not available in this build"), {}};
}
