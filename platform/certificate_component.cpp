/*
 * Lists the user's certificate stores and signs with one of their certificates. store reads a
 * store's folder through pasta, which keeps each file's parsed result in lidos_ keyed by path and
 * parses it again only when marca's stamp of size and times changes; for "My" it then appends the
 * token certificates. chainFromCa climbs "Ca" from a certificate toward its root, and signDetached
 * either hands the signer to its token or loads the key file, checks the key against the
 * certificate and signs with that chain.
 */
#include "platform/certificate_component.h"

#include <QDir>
#include <QFileInfo>

#include "platform/clock.h"
#include "platform/cms_signer.h"
#include "platform/paths.h"
#include "platform/pkcs11_tokens.h"
#include "platform/run_error.h"
#include "platform/x509_fields.h"

namespace {
// Name filters for the store folder: pessoal true gives "*.p12", "*.pfx" and "*.pem".
QStringList padroes(bool pessoal) {
    QStringList out;
    for (const QString& e : extensoesDaLoja(pessoal)) out << QStringLiteral("*.") + e;
    return out;
}
// Caps the links chainFromCa follows, which also ends a loop of certificates that issue one
// another.
constexpr int kMaxChain = 8;

// Size and times of a file and of the certificate file beside it: what a change would touch.
QString marca(const QFileInfo& f) {
    // The stamp covers the companion .crt too, because a PKCS #12 file that needs a password is
    // listed from that file; a missing companion counts as 0, so a 2048-byte file gives
    // "2048/<mtime>/<ctime>/0", and any part that differs forces a new read.
    const QFileInfo c(ficheiroCompanheiro(f.filePath()));
    return QStringLiteral("%1/%2/%3/%4")
        .arg(f.size())
        .arg(f.lastModified().toMSecsSinceEpoch())
        .arg(f.metadataChangeTime().toMSecsSinceEpoch())
        .arg(c.exists() ? c.lastModified().toMSecsSinceEpoch() : 0);
}

// A failed SignResult carries no Base64 output.
SignResult falha(long error, const QString& description) { return {error, description, {}}; }

// The key of the signer's file, asking for its password only when it has one.
SignResult chaveDe(const Certificado& signer, const PasswordPrompt& prompt, Chave& chave) {
    // First try without a password; a key that opens this way never reaches the prompt.
    chave = lerChave(signer.ficheiro, nullptr);
    if (chave.estado == EstadoChave::PrecisaPalavraPasse) {
        // A missing prompt is treated like a cancel and gives kCertCancelled.
        std::optional<QString> pass = prompt ? prompt(signer.subjectName) : std::nullopt;
        if (!pass) return falha(kCertCancelled, QStringLiteral("A operação foi cancelada pelo utilizador."));
        QByteArray bytes = pass->toUtf8();
        chave = lerChave(signer.ficheiro, &bytes);
        // Overwrites the UTF-8 copy of the password once it has been used.
        bytes.fill('\0');
    }
    // A wrong password, an unreadable file and a file without a usable key all end here.
    if (chave.estado != EstadoChave::Lida)
        return falha(kCertBadKey, QStringLiteral("Chave inválida ou palavra-passe errada."));
    // The default SignResult has error 0, which the caller reads as success.
    return {};
}
}  // namespace

// An empty folder argument picks "certs" under the user's data folder.
CertificateComponent::CertificateComponent(QString folder)
    : folder_(folder.isEmpty() ? Paths::userDataFolder() + QStringLiteral("/certs") : std::move(folder)) {}

QString CertificateComponent::storeFolder(const QString& name) const { return folder_ + QLatin1Char('/') + name; }

void CertificateComponent::skipped(const QString& path, const QString& why) {
    // pasta runs again on every store call, so named_ keeps each path from being reported more
    // than once per component.
    if (named_.contains(path)) return;
    named_.insert(path);
    if (notice_) notice_(QStringLiteral("Certificado ignorado: ") + path + QStringLiteral(" (") + why + QLatin1Char(')'));
}

QList<Certificado> CertificateComponent::pasta(const QString& name) {
    const QDir dir(storeFolder(name));
    if (!dir.exists()) return {};
    // "My" in any case is the personal store, which takes other extensions and looks for a
    // certificate with its key.
    const bool personal = name.compare(QStringLiteral("My"), Qt::CaseInsensitive) == 0;
    // Listing needs read permission and entering needs execute permission; a folder lacking either
    // throws, while a missing folder gives an empty store.
    if (!QFileInfo(dir.path()).isReadable() || !QFileInfo(dir.path()).isExecutable())
        throw RunError{kCertStoreUnreadable, QStringLiteral("Não é possível abrir a loja de certificados ") + name};
    QList<Certificado> out;
    const auto files = dir.entryInfoList(padroes(personal), QDir::Files, QDir::Name);
    for (const QFileInfo& f : files) {
        // The reference points into lidos_ and is used before the next lido call inserts into that
        // hash. Every error path leaves certs empty, so a failed file only produces the notice.
        const LeituraCertificados& lidos = lido(f.filePath(), personal);
        if (!lidos.erro.isEmpty()) skipped(f.filePath(), lidos.erro);
        out += lidos.certs;
    }
    return out;
}

// "My" is the folder, then the user's tokens and certificate databases.
QList<Certificado> CertificateComponent::store(const QString& name) {
    QList<Certificado> out = pasta(name);
    // Token certificates come after the folder's, and only for "My".
    if (name.compare(QStringLiteral("My"), Qt::CaseInsensitive) == 0) out += certificadosDosTokens(modulosPkcs11());
    return out;
}

const LeituraCertificados& CertificateComponent::lido(const QString& path, bool personal) {
    const QString agora = marca(QFileInfo(path));
    // operator[] adds an empty entry for a new path; its empty marca never equals a computed
    // stamp, so the first visit always parses.
    Lido& l = lidos_[path];
    if (l.marca != agora) l = {agora, personal ? lerFicheiroPessoal(path) : lerFicheiroAutoridades(path)};
    return l.certs;
}

QList<Certificado> CertificateComponent::findBySubject(const QString& storeName, const QString& subject,
                                                       bool validOnly) {
    QList<Certificado> out;
    // One moment for the whole list, so every certificate is checked against the same time.
    const QDateTime now = Clock::now();
    for (const Certificado& c : store(storeName))
        if (c.subjectText.contains(subject, Qt::CaseInsensitive) && (!validOnly || timeValid(c, now))) out.append(c);
    return out;
}

QList<Certificado> CertificateComponent::chainFromCa(const Certificado& c) {
    // "Ca" is read once per call; each step looks for an issuer of the current certificate other
    // than that certificate itself.
    const QList<Certificado> ca = store(QStringLiteral("Ca"));
    QList<Certificado> chain;
    const Certificado* atual = &c;
    for (int depth = 0; depth < kMaxChain; ++depth) {
        const auto it = std::find_if(ca.begin(), ca.end(), [atual](const Certificado& i) {
            return i.thumbprint != atual->thumbprint && emitidoPor(*atual, i);
        });
        // Stops when "Ca" holds no issuer or the issuer is self-signed, which is left out:
        // intermediate A under root R gives just [A].
        if (it == ca.end() || autoAssinado(*it)) break;
        chain.append(*it);
        // atual is taken again after each append, because append may move the elements already in
        // chain.
        atual = &chain.last();
    }
    return chain;
}

SignResult CertificateComponent::signDetached(const Certificado& signer, const QList<QByteArrayView>& content,
                                              const QDateTime& signingTime, const PasswordPrompt& prompt) {
    // A certificate with a module belongs to a PKCS #11 token, which does the signing itself; the
    // chain from "Ca" is still passed on as DER.
    if (noToken(signer)) {
        QList<QByteArray> cadeia;
        for (const Certificado& i : chainFromCa(signer)) cadeia.append(i.der);
        return assinarNoToken(signer, cadeia, content, signingTime, prompt, notice_);
    }
    Chave chave;
    // A non-zero error from chaveDe, a cancel included, is returned unchanged.
    if (SignResult r = chaveDe(signer, prompt, chave); r.error != 0) return r;
    const X509Ptr cert = x509De(signer.der);
    // The key must match the certificate recorded for the signer, so a signature is never made
    // with a key the listed certificate does not carry.
    if (!cert || X509_check_private_key(cert.get(), chave.key.get()) != 1) {
        // Empties the OpenSSL error queue so this failure's text does not show up in a later
        // error.
        opensslError();
        return falha(kCertBadKey, QStringLiteral("A chave privada não corresponde ao certificado."));
    }
    QList<QByteArray> cadeia;
    for (const Certificado& i : chainFromCa(signer)) cadeia.append(i.der);
    const AssinaturaCms a = assinarDestacado(cert.get(), chave.key.get(), cadeia, content, signingTime);
    // Signing failures have no code of their own here and come back as -1 with OpenSSL's text.
    if (!a.erro.isEmpty()) return falha(-1, a.erro);
    return {0, {}, a.base64};
}
