/*
 * Checks a downloaded updater against a detached signature, using keys from the machine-wide PEM
 * file. lerSignatarios collects the public keys of every certificate and PUBLIC KEY block. A
 * 64-byte signature is tried as raw Ed25519; anything else, or a failed Ed25519 check, goes
 * through CMS verification. That verification is followed by a check that each signer's key is
 * among the listed ones. verificarActualizador fetches the signature from beside the updater's
 * path and returns an empty string on success or when no key path is set.
 */
#include "update/updater_signature.h"

#include <QFile>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <algorithm>
#include <vector>

#include "platform/openssl_util.h"
#include "settings/registo.h"
#include "update/http_request.h"
#include "update/version_check.h"

namespace {
constexpr int kEd25519 = 64;  // bytes of a raw Ed25519 signature

struct Signatarios {
    std::vector<X509Ptr> certificados;
    std::vector<PkeyPtr> chaves;  // of the certificates too
};

Signatarios lerSignatarios(const QByteArray& pem) {
    Signatarios s;
    BioPtr bio = memoryBio(pem);
    for (;;) {
        char* nome = nullptr;
        char* cabecalho = nullptr;
        unsigned char* dados = nullptr;
        long n = 0;
        // Reads PEM blocks in turn until none is left. Blocks of other types are skipped, and the
        // three buffers PEM_read_bio allocates are freed each time.
        if (PEM_read_bio(bio.get(), &nome, &cabecalho, &dados, &n) != 1) break;
        const unsigned char* p = dados;
        if (qstrcmp(nome, PEM_STRING_X509) == 0) {
            if (X509* x = d2i_X509(nullptr, &p, n)) {
                s.certificados.emplace_back(x);
                // A certificate adds both itself, so CMS_verify can find signers, and its public
                // key.
                if (EVP_PKEY* k = X509_get_pubkey(x)) s.chaves.emplace_back(k);
            }
        } else if (qstrcmp(nome, PEM_STRING_PUBLIC) == 0) {
            if (EVP_PKEY* k = d2i_PUBKEY(nullptr, &p, n)) s.chaves.emplace_back(k);
        }
        OPENSSL_free(nome);
        OPENSSL_free(cabecalho);
        OPENSSL_free(dados);
    }
    ERR_clear_error();  // the end of the file reads as an error
    return s;
}

bool ed25519Confere(const QByteArray& dados, const QByteArray& assinatura, const Signatarios& s) {
    for (const PkeyPtr& k : s.chaves) {
        // Only Ed25519 keys can check a raw signature. Ed25519 needs the one-shot EVP_DigestVerify
        // with no digest.
        if (EVP_PKEY_get_id(k.get()) != EVP_PKEY_ED25519) continue;
        std::unique_ptr<EVP_MD_CTX, OsslDeleter<EVP_MD_CTX_free>> ctx(EVP_MD_CTX_new());
        const auto* sig = reinterpret_cast<const unsigned char*>(assinatura.constData());
        const auto* msg = reinterpret_cast<const unsigned char*>(dados.constData());
        if (ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) == 1 &&
            EVP_DigestVerify(ctx.get(), sig, size_t(assinatura.size()), msg, size_t(dados.size())) == 1)
            return true;
    }
    // Failed attempts leave errors queued; clearing them keeps them out of a later opensslError
    // text.
    ERR_clear_error();
    return false;
}

CmsPtr lerCms(const QByteArray& assinatura) {
    BioPtr bio = memoryBio(assinatura);
    // Text starting with a PEM header is read as PEM; anything else is read as DER.
    if (assinatura.startsWith("-----BEGIN")) return CmsPtr(PEM_read_bio_CMS(bio.get(), nullptr, nullptr, nullptr));
    return CmsPtr(d2i_CMS_bio(bio.get(), nullptr));
}

// Every signer of the CMS must hold one of the given keys; whatever certificates it carries
// prove nothing by themselves.
bool signatariosConhecidos(CMS_ContentInfo* cms, const Signatarios& s) {
    // OpenSSL fills the signers only during CMS_verify, so cmsConfere must call this second. Only
    // the stack is freed here, not the certificates in it.
    STACK_OF(X509)* quem = CMS_get0_signers(cms);
    const int n = quem ? sk_X509_num(quem) : 0;
    // No signers at all counts as not known.
    bool todos = n > 0;
    for (int i = 0; i < n && todos; ++i) {
        EVP_PKEY* k = X509_get0_pubkey(sk_X509_value(quem, i));
        todos = std::any_of(s.chaves.begin(), s.chaves.end(), [k](const PkeyPtr& c) { return k && EVP_PKEY_eq(k, c.get()) == 1; });
    }
    sk_X509_free(quem);
    return todos;
}

bool cmsConfere(const QByteArray& dados, const QByteArray& assinatura, const Signatarios& s, QString& motivo) {
    const CmsPtr cms = lerCms(assinatura);
    if (!cms) {
        motivo = QStringLiteral("A assinatura não é uma assinatura CMS nem Ed25519.");
        return false;
    }
    struct Pilha {
        STACK_OF(X509)* p = sk_X509_new_null();
        ~Pilha() { sk_X509_free(p); }  // the certificates stay with their owners
    } certs;
    // The certificates are passed as extra certificates, so CMS_verify can find signers whose
    // certificate the signature does not carry.
    for (const X509Ptr& x : s.certificados) sk_X509_push(certs.p, x.get());
    BioPtr conteudo = memoryBio(dados);
    // CMS_NO_SIGNER_CERT_VERIFY skips chain validation, so trust rests on signatariosConhecidos.
    // CMS_BINARY checks the bytes without line-ending translation.
    const bool ok = CMS_verify(cms.get(), certs.p, nullptr, conteudo.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1;
    if (!ok) {
        motivo = QStringLiteral("A assinatura não confere com o programa descarregado: ") + opensslError();
        return false;
    }
    if (!signatariosConhecidos(cms.get(), s)) {
        motivo = QStringLiteral("A assinatura não é de nenhuma das chaves de actualização.");
        return false;
    }
    return true;
}
}  // namespace

QString chaveActualizacao() {
    return lerValor(Hive::LocalMachine, kChaveZarp, QStringLiteral("Chave Actualizacao")).trimmed();
}

QString caminhoAssinatura(const QString& caminhoActualizador) {
    QString c = caminhoActualizador;
    // For example, "/zarp/updater.11?" becomes "/zarp/updater.11.sig?", keeping the "?" that the
    // stamp follows.
    if (c.endsWith(QLatin1Char('?'))) c.chop(1);
    return c + QStringLiteral(".sig?");
}

bool assinaturaConfere(const QByteArray& dados, const QByteArray& assinatura, const QByteArray& pemChaves, QString& motivo) {
    const Signatarios s = lerSignatarios(pemChaves);
    if (s.chaves.empty()) {
        motivo = QStringLiteral("O ficheiro \"Chave Actualizacao\" não tem nenhuma chave.");
        return false;
    }
    // A 64-byte signature that fails as Ed25519 still goes to CMS, which reports it as neither
    // kind if it does not parse.
    if (assinatura.size() == kEd25519 && ed25519Confere(dados, assinatura, s)) return true;
    return cmsConfere(dados, assinatura, s, motivo);
}

QString verificarActualizador(const QString& caminhoActualizador, const QString& ficheiro) {
    const QString chave = chaveActualizacao();
    // No key path means updates are unsigned and no check is made.
    if (chave.isEmpty()) return {};
    const QString sig = ficheiro + QStringLiteral(".sig");
    // The file is removed before the download and after reading, so no earlier signature file is
    // read and none is left beside the program.
    QFile::remove(sig);
    if (!descarregaFicheiro(enderecoServidor(caminhoAssinatura(caminhoActualizador)), sig))
        return QStringLiteral("Não foi possível obter a assinatura do programa de actualização.");
    const QByteArray assinatura = lerFicheiro(sig);
    QFile::remove(sig);
    QFile f(chave);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("Não foi possível ler a chave de actualização ") + chave + '.';
    QString motivo;
    if (assinaturaConfere(lerFicheiro(ficheiro), assinatura, f.readAll(), motivo)) return {};
    return motivo;
}
