/*
 * Reads the store files with OpenSSL: authorities' files as PEM or DER certificates, and personal
 * files as a PKCS #12 bundle or a PEM file holding a certificate and its key. lerPem passes once
 * over every PEM block, collecting the certificates and noting whether a key is present and
 * whether it is encrypted. The personal readers use that to pick the user's certificate without
 * asking for a password. lerChave later loads the key itself, first without a password and then
 * with one, and reports through EstadoChave which case applies.
 */
#include "platform/certificate_files.h"
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <openssl/pem.h>

#include "platform/x509_fields.h"

namespace {
// The result of one pass over a PEM file; temChave and chaveCifrada describe the last private-key
// block seen.
struct Pem {
    std::vector<X509Ptr> certs;
    bool temChave = false;
    bool chaveCifrada = false;
};

std::optional<QByteArray> conteudo(const QString& path) {
    QFile f(path);
    // A file that cannot be opened gives nullopt, unlike an empty file, which gives an empty
    // array.
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

Pem lerPem(const QByteArray& bytes) {
    Pem pem;
    const BioPtr bio = memoryBio(bytes);
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long len = 0;
    // Each block's name, headers and body are allocated for the caller; the loop ends at the first
    // failure, and the normal end of input is one.
    while (PEM_read_bio(bio.get(), &name, &header, &data, &len) == 1) {
        const QByteArray kind(name);
        if (kind == "CERTIFICATE" || kind == "X509 CERTIFICATE" || kind == "TRUSTED CERTIFICATE") {
            const unsigned char* p = data;
            // TRUSTED CERTIFICATE blocks carry OpenSSL's trust data after the certificate, which
            // only d2i_X509_AUX accepts; a block that fails to decode is dropped without notice.
            X509* x = kind == "TRUSTED CERTIFICATE" ? d2i_X509_AUX(nullptr, &p, len) : d2i_X509(nullptr, &p, len);
            if (x) pem.certs.emplace_back(x);
        } else if (kind.endsWith("PRIVATE KEY")) {
            pem.temChave = true;
            // Encryption shows either in the block name ("ENCRYPTED PRIVATE KEY") or in a header
            // line that mentions ENCRYPTED.
            pem.chaveCifrada = kind.startsWith("ENCRYPTED") || QByteArray(header).contains("ENCRYPTED");
        }
        // PEM_read_bio allocates new buffers for each block, so they are freed on every pass of
        // the loop.
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
    }
    opensslError();  // the end of the file shows as an error
    return pem;
}

LeituraCertificados erro(const QString& texto) { return {{}, texto}; }

// Supplies no password, so an encrypted key fails instead of OpenSSL prompting on the terminal.
int semPalavraPasse(char*, int, int, void*) { return 0; }

int comPalavraPasse(char* buf, int size, int, void* u) {
    const auto* p = static_cast<const QByteArray*>(u);
    // A password longer than OpenSSL's buffer returns -1, which fails the read rather than cutting
    // the password short.
    if (p->size() > size) return -1;
    memcpy(buf, p->constData(), static_cast<size_t>(p->size()));
    return static_cast<int>(p->size());
}

Chave chavePkcs12(const QByteArray& bytes, const QByteArray* palavraPasse) {
    const BioPtr bio = memoryBio(bytes);
    const Pkcs12Ptr p12(d2i_PKCS12_bio(bio.get(), nullptr));
    Chave c;
    if (!p12) {
        opensslError();
        return c;
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    // Without a password the empty string is tried, which opens bundles saved with an empty
    // password.
    const QByteArray pass = palavraPasse ? *palavraPasse : QByteArray("");
    if (PKCS12_parse(p12.get(), pass.constData(), &key, &cert, nullptr) != 1) {
        opensslError();
        // A failure with no password given means one may be needed; with one given, the password
        // or the file is wrong.
        c.estado = palavraPasse ? EstadoChave::Invalida : EstadoChave::PrecisaPalavraPasse;
        return c;
    }
    c.key.reset(key);
    c.cert.reset(cert);
    // A bundle that parses but holds no key is still Invalida.
    c.estado = key ? EstadoChave::Lida : EstadoChave::Invalida;
    return c;
}

Chave chavePem(const QByteArray& bytes, const Pem& pem, const QByteArray* palavraPasse) {
    Chave c;
    if (!pem.temChave) return c;
    // Uses the header flag from lerPem to ask for the password before any decryption is attempted.
    if (pem.chaveCifrada && !palavraPasse) {
        c.estado = EstadoChave::PrecisaPalavraPasse;
        return c;
    }
    const BioPtr bio = memoryBio(bytes);
    QByteArray pass = palavraPasse ? *palavraPasse : QByteArray();
    // Reads the file's first private key; with semPalavraPasse, an encrypted key the headers did
    // not flag simply fails.
    c.key.reset(palavraPasse ? PEM_read_bio_PrivateKey(bio.get(), nullptr, comPalavraPasse, &pass)
                             : PEM_read_bio_PrivateKey(bio.get(), nullptr, semPalavraPasse, nullptr));
    opensslError();
    c.estado = c.key ? EstadoChave::Lida : EstadoChave::Invalida;
    return c;
}

LeituraCertificados pessoalPkcs12(const QString& path, const QByteArray& bytes) {
    Chave c = chavePkcs12(bytes, nullptr);
    if (c.estado == EstadoChave::Lida && c.cert) return {{lerCertificado(c.cert.get(), path)}, {}};
    // Invalida, or Lida without a certificate, means the file is unusable rather than locked.
    if (c.estado != EstadoChave::PrecisaPalavraPasse) return erro(QStringLiteral("não é um ficheiro PKCS #12 com certificado e chave"));
    const QString companheiro = ficheiroCompanheiro(path);
    // A locked bundle can only be listed through its companion, such as "id.p12.crt" beside
    // "id.p12".
    if (!QFileInfo::exists(companheiro))
        return erro(QStringLiteral("precisa de palavra-passe; importe-o com zarp-certs import My"));
    LeituraCertificados lidos = lerFicheiroAutoridades(companheiro);
    if (!lidos.erro.isEmpty() || lidos.certs.isEmpty()) return erro(QStringLiteral("o certificado ao lado não se lê"));
    // Keeps only the companion's first certificate and points ficheiro at the bundle, so signing
    // loads the key from the .p12 and not from the .crt.
    lidos.certs = {lidos.certs.first()};
    lidos.certs.first().ficheiro = path;
    return lidos;
}

// The certificate that goes with the key, when the key can be read without a password.
LeituraCertificados pessoalPem(const QString& path, const QByteArray& bytes) {
    Pem pem = lerPem(bytes);
    if (pem.certs.empty()) return erro(QStringLiteral("não contém nenhum certificado"));
    if (!pem.temChave) return erro(QStringLiteral("não contém a chave privada"));
    // The certificate of the key; with the key still locked, the first that is no authority.
    X509* escolhido = pem.certs.front().get();
    // An encrypted key stays closed here; the empty Chave makes the loop fall back to the
    // not-an-authority test.
    const Chave chave = pem.chaveCifrada ? Chave{} : chavePem(bytes, pem, nullptr);
    // Walks from the last certificate to the first, so among several matches the earliest in the
    // file wins; with no match the first certificate stays chosen.
    for (auto it = pem.certs.rbegin(); it != pem.certs.rend(); ++it) {
        X509* x = it->get();
        if (chave.key ? X509_check_private_key(x, chave.key.get()) == 1 : X509_check_ca(x) == 0) escolhido = x;
    }
    // Discards the errors left by checks against certificates that did not match.
    opensslError();
    return {{lerCertificado(escolhido, path)}, {}};
}
}  // namespace

QStringList extensoesDaLoja(bool pessoal) {
    return pessoal ? QStringList{QStringLiteral("p12"), QStringLiteral("pfx"), QStringLiteral("pem")}
                   : QStringList{QStringLiteral("pem"), QStringLiteral("crt"), QStringLiteral("cer"), QStringLiteral("der")};
}

bool ePkcs12(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QStringLiteral("p12") || suffix == QStringLiteral("pfx");
}

LeituraCertificados lerFicheiroAutoridades(const QString& path) {
    const auto bytes = conteudo(path);
    if (!bytes) return erro(QStringLiteral("não se consegue ler"));
    Pem pem = lerPem(*bytes);
    LeituraCertificados out;
    for (const X509Ptr& x : pem.certs) out.certs.append(lerCertificado(x.get(), path));
    if (out.certs.isEmpty()) {
        // No PEM certificate decoded, so the whole file is tried as one DER certificate.
        if (const X509Ptr x = x509De(*bytes)) out.certs.append(lerCertificado(x.get(), path));
        opensslError();
    }
    if (out.certs.isEmpty()) out.erro = QStringLiteral("não contém nenhum certificado");
    return out;
}

LeituraCertificados lerFicheiroPessoal(const QString& path) {
    // Both this function and lerChave load the providers, since either can be the first to parse a
    // key.
    loadOpensslProviders();
    const auto bytes = conteudo(path);
    if (!bytes) return erro(QStringLiteral("não se consegue ler"));
    return ePkcs12(path) ? pessoalPkcs12(path, *bytes) : pessoalPem(path, *bytes);
}

Chave lerChave(const QString& path, const QByteArray* palavraPasse) {
    loadOpensslProviders();
    const auto bytes = conteudo(path);
    if (!bytes) return {};
    // The file is read again on every call; nothing of the key is kept between calls.
    return ePkcs12(path) ? chavePkcs12(*bytes, palavraPasse) : chavePem(*bytes, lerPem(*bytes), palavraPasse);
}
