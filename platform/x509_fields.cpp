/*
 * Turns an OpenSSL X509 into the relay's Certificado: each field comes from a small helper over
 * the subject, issuer, extensions, dates or DER encoding, and the helpers free what OpenSSL
 * allocates for them. The issuance checks parse again the DER stored in both certificates.
 */
#include "platform/x509_fields.h"

#include <openssl/bn.h>
#include <openssl/x509v3.h>

namespace {
QString utf8(const ASN1_STRING* s) {
    unsigned char* out = nullptr;
    const int n = ASN1_STRING_to_UTF8(&out, s);
    // A negative length means the conversion failed, and the field then reads as empty.
    if (n < 0) return {};
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(out), n);
    OPENSSL_free(out);
    return text;
}

QString entry(const X509_NAME* name, int nid) {
    const int i = X509_NAME_get_index_by_NID(name, nid, -1);
    return i < 0 ? QString() : utf8(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i)));
}

// The first e-mail of the subject's (or the issuer's) alternative names.
QString altEmail(X509* x, int nid = NID_subject_alt_name) {
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x, nid, nullptr, nullptr));
    QString email;
    // The loop stops at the first e-mail, and a certificate without the extension gives an empty
    // result.
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names) && email.isEmpty(); ++i) {
        const GENERAL_NAME* g = sk_GENERAL_NAME_value(names, i);
        if (g->type == GEN_EMAIL) email = utf8(g->d.rfc822Name);
    }
    GENERAL_NAMES_free(names);
    return email;
}

// The first of common name, unit, organisation, e-mail: what a person calls the certificate.
QString simpleName(const X509_NAME* name, const QString& email) {
    // Example: a subject with no CN but O=Acme gives Acme; with none of the four, the
    // alternative-name e-mail passed in is used.
    for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress})
        if (QString v = entry(name, nid); !v.isEmpty()) return v;
    return email;
}

QString nameText(const X509_NAME* name) {
    QStringList parts;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
        const int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(e));
        // Unknown attribute types print as "?", and the e-mail attribute prints as E instead of
        // OpenSSL's short name.
        const char* sn = nid == NID_undef ? "?" : OBJ_nid2sn(nid);
        if (nid == NID_pkcs9_emailAddress) sn = "E";
        parts << QString::fromLatin1(sn) + QLatin1Char('=') + utf8(X509_NAME_ENTRY_get_data(e));
    }
    return parts.join(QStringLiteral(", "));
}

QDateTime when(const ASN1_TIME* t) {
    struct tm tm = {};
    if (!ASN1_TIME_to_tm(t, &tm)) return {};
    // struct tm counts years from 1900 and months from 0, hence the offsets; the result is in UTC.
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                     QTime(tm.tm_hour, tm.tm_min, tm.tm_sec), Qt::UTC);
}

QString serial(X509* x) {
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(x), nullptr);
    char* hex = bn ? BN_bn2hex(bn) : nullptr;
    QString text = hex ? QString::fromLatin1(hex) : QString();
    // A zero serial comes back as "0" and is shown as "00".
    if (text == QStringLiteral("0")) text = QStringLiteral("00");
    OPENSSL_free(hex);
    BN_free(bn);
    return text.toUpper();
}

QString thumbprint(X509* x) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    X509_digest(x, EVP_sha1(), md, &n);
    // This is the SHA-1 digest of the DER encoding in uppercase hex: 20 bytes give 40 characters.
    return QByteArray(reinterpret_cast<const char*>(md), n).toHex().toUpper();
}

bool digitalSignature(X509* x) {
    auto* ku = static_cast<ASN1_BIT_STRING*>(X509_get_ext_d2i(x, NID_key_usage, nullptr, nullptr));
    // Bit 0 of keyUsage is digitalSignature, and without the extension the flag is false.
    const bool on = ku && ASN1_BIT_STRING_get_bit(ku, 0);
    ASN1_BIT_STRING_free(ku);
    return on;
}

QStringList ekus(X509* x) {
    auto* list = static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(x, NID_ext_key_usage, nullptr, nullptr));
    QStringList out;
    for (int i = 0; list && i < sk_ASN1_OBJECT_num(list); ++i) {
        char oid[128];
        // The final 1 asks for the dotted numeric OID rather than a name; an OID longer than the
        // buffer is cut short.
        OBJ_obj2txt(oid, sizeof oid, sk_ASN1_OBJECT_value(list, i), 1);
        out << QString::fromLatin1(oid);
    }
    EXTENDED_KEY_USAGE_free(list);
    return out;
}

}  // namespace

QByteArray derDe(X509* x) {
    unsigned char* out = nullptr;
    const int n = i2d_X509(x, &out);
    // A failed encoding gives an empty array instead of a negative size.
    QByteArray bytes(reinterpret_cast<const char*>(out), n < 0 ? 0 : n);
    OPENSSL_free(out);
    return bytes;
}

Certificado lerCertificado(X509* x, const QString& ficheiro) {
    Certificado c;
    c.serialNumber = serial(x);
    c.thumbprint = thumbprint(x);
    c.subjectName = simpleName(X509_get_subject_name(x), altEmail(x));
    c.issuerName = simpleName(X509_get_issuer_name(x), altEmail(x, NID_issuer_alt_name));
    c.subjectEmail = altEmail(x);
    // The subject e-mail falls back from the alternative name to the e-mail attribute of the
    // subject name.
    if (c.subjectEmail.isEmpty()) c.subjectEmail = entry(X509_get_subject_name(x), NID_pkcs9_emailAddress);
    c.subjectText = nameText(X509_get_subject_name(x));
    c.validFrom = when(X509_get0_notBefore(x));
    c.validTo = when(X509_get0_notAfter(x));
    c.digitalSignature = digitalSignature(x);
    c.ekus = ekus(x);
    c.der = derDe(x);
    c.ficheiro = ficheiro;
    return c;
}

X509Ptr x509De(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(bytes.size())));
}

bool emitidoPor(const Certificado& c, const Certificado& emissor) {
    const X509Ptr x = x509De(c.der);
    const X509Ptr i = x509De(emissor.der);
    // Both tests must pass: the issuer's name and key must match the certificate, and the
    // signature must verify with the issuer's public key.
    const bool ok = x && i && X509_check_issued(i.get(), x.get()) == X509_V_OK &&
                    X509_verify(x.get(), X509_get0_pubkey(i.get())) == 1;
    opensslError();
    return ok;
}

// A certificate counts as self-signed when it passes both tests as its own issuer.
bool autoAssinado(const Certificado& c) { return emitidoPor(c, c); }
