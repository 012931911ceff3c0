/*
 * Builds a detached CMS SignedData in steps: a partial structure with one SHA-1 signer, then the
 * chain certificates and a signing-time attribute. The content is then streamed through
 * CMS_dataInit, which completes the signature, and the DER result is returned as Base64 broken by
 * CR LF. Any step that fails returns OpenSSL's error text or a fixed message.
 */
#include "platform/cms_signer.h"

#include "platform/x509_fields.h"

#include <algorithm>

namespace {
// CMS_BINARY keeps the content bytes as given, without line-ending translation.
constexpr unsigned kFlags = CMS_DETACHED | CMS_BINARY;

bool juntarCadeia(CMS_ContentInfo* cms, const QList<QByteArray>& cadeia) {
    for (const QByteArray& der : cadeia) {
        const X509Ptr x = x509De(der);
        if (!x || CMS_add1_cert(cms, x.get()) != 1) return false;
    }
    return true;
}

bool horaDaAssinatura(CMS_SignerInfo* si, const QDateTime& quando) {
    // ASN1_TIME_set picks UTCTime or GeneralizedTime from the year, and t->type passes that choice
    // on.
    ASN1_TIME* t = ASN1_TIME_set(nullptr, static_cast<time_t>(quando.toSecsSinceEpoch()));
    const bool ok = t && CMS_signed_add1_attr_by_NID(si, NID_pkcs9_signingTime, t->type, t, -1) == 1;
    ASN1_TIME_free(t);
    return ok;
}
// The content's digest, fed in large writes straight to the signed data: detached, so
// nothing of it is kept.
bool digerir(CMS_ContentInfo* cms, const QList<QByteArrayView>& conteudo) {
    const BioPtr bio(CMS_dataInit(cms, nullptr));
    if (!bio) return false;
    // BIO_write takes an int length, so a piece is written in blocks of 1 GiB: a 3 GiB piece takes
    // three writes.
    constexpr qsizetype kBloco = qsizetype(1) << 30;
    for (QByteArrayView parte : conteudo) {
        for (qsizetype at = 0; at < parte.size(); at += kBloco) {
            const int n = static_cast<int>(std::min(kBloco, parte.size() - at));
            if (BIO_write(bio.get(), parte.data() + at, n) != n) return false;
        }
    }
    (void)BIO_flush(bio.get());
    // Completes the digest and the signature; being detached, the result keeps none of the
    // content.
    return CMS_dataFinal(cms, bio.get()) == 1;
}
}  // namespace

QByteArray base64EmLinhas(const QByteArray& bytes) {
    const QByteArray flat = bytes.toBase64();
    QByteArray out;
    // size/38 leaves two bytes per 76 characters, plus 2 spare: 152 characters reserve 158.
    out.reserve(flat.size() + flat.size() / 38 + 2);
    for (qsizetype i = 0; i < flat.size(); i += 76) {
        // Breaks go only between lines, so 100 characters become 76, CR LF, 24.
        if (i > 0) out += "\r\n";
        out += QByteArrayView(flat).sliced(i, std::min<qsizetype>(76, flat.size() - i));
    }
    return out;
}

namespace {
AssinaturaCms falhou() {
    const QString why = opensslError();
    return {{}, why.isEmpty() ? QStringLiteral("A assinatura falhou.") : why};
}
}  // namespace

AssinaturaCms assinarDestacado(X509* cert, EVP_PKEY* key, const QList<QByteArray>& cadeia,
                               const QList<QByteArrayView>& conteudo, const QDateTime& quando) {
    // CMS_PARTIAL leaves the structure open, so the signer, certificates and attribute can be
    // added before the content is streamed.
    const CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, kFlags | CMS_PARTIAL));
    CMS_SignerInfo* si = cms ? CMS_add1_signer(cms.get(), cert, key, EVP_sha1(), kFlags) : nullptr;
    if (!si || !juntarCadeia(cms.get(), cadeia) || !horaDaAssinatura(si, quando))
        return falhou();
    if (!digerir(cms.get(), conteudo)) return falhou();
    const BioPtr out(BIO_new(BIO_s_mem()));
    if (i2d_CMS_bio(out.get(), cms.get()) != 1) return falhou();
    return {base64EmLinhas(bioBytes(out.get())), {}};
}
