/*
 * Carries out the zarp-certs commands over the certificate stores that CertificateComponent reads.
 * It lists each store's folder and certificates, copies a file into a store's folder with
 * owner-only permissions, deletes the file of a certificate picked by thumbprint, and checks which
 * certificates of "My" qualify for an address. Each command returns a CertsOutput of exit status,
 * standard output and standard error text, and turns a RunError from a store into an "ERROR: "
 * result. Importing into "My" first proves that the file's private key opens and matches its
 * certificate. The check fills the issuer table before judging any certificate.
 */
#include "certs/tool/certs_commands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <openssl/pem.h>

#include "certs/certificador.h"
#include "certs/issuer_table.h"
#include "platform/certificate_component.h"
#include "platform/certificate_files.h"
#include "platform/run_error.h"
#include "platform/x509_fields.h"
#include "settings/settings_record.h"

namespace {
// The store names storeName accepts, in the spelling it returns to callers.
const QStringList kStores = {QStringLiteral("My"), QStringLiteral("Ca"), QStringLiteral("Root")};
// Owner read and write only; certsImport adds owner execute for the store folder.
constexpr auto kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Error result: the reason after "ERROR: " on standard error, with status 1 unless a caller gives
// another (certsRemove uses 2 for a malformed thumbprint).
CertsOutput falha(const QString& why, int status = 1) { return {status, {}, QStringLiteral("ERROR: ") + why + u'\n'}; }

// Formats the time as given and appends the literal text UTC; no conversion is made here.
QString data(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'")); }

// One entry of the listing: the certificate's place, or the bare file name when it has no place,
// then six indented fields.
QString describe(const Certificado& c) {
    return QStringLiteral("%1\n  subject:    %2\n  e-mail:     %3\n  serial:     %4\n  thumbprint: %5\n  valid:      %6 to %7\n")
        .arg(c.lugar.isEmpty() ? QFileInfo(c.ficheiro).fileName() : c.lugar, c.subjectText, c.subjectEmail, c.serialNumber, c.thumbprint,
             data(c.validFrom), data(c.validTo));
}

// Text for each refusal in certsCheck's lines; a value outside the enum gives an empty string.
QString reason(Recusa r) {
    switch (r) {
    case Recusa::Nenhuma: return QStringLiteral("qualifies");
    case Recusa::Expirado: return QStringLiteral("expired or not yet valid");
    case Recusa::SemAssinaturaDigital: return QStringLiteral("no digital signature in its key usage");
    case Recusa::ForaDaListaEku: return QStringLiteral("none of its extended key usages is in the EKU list");
    case Recusa::OutroEndereco: return QStringLiteral("it belongs to another address");
    case Recusa::EmissorNaoConfiavel: return QStringLiteral("its issuer is not trusted");
    case Recusa::EmissorNaoEncontrado: return QStringLiteral("its issuer was found in neither Ca nor Root");
    }
    return {};
}

// QFile::copy does not overwrite, so an existing target fails here; the copy only counts as done
// once its permissions are restricted too.
bool copyPrivate(const QString& from, const QString& to) {
    return QFile::copy(from, to) && QFile::setPermissions(to, kPrivate);
}

// Re-encodes a DER certificate as PEM through a memory BIO; the result is empty when the DER
// cannot be parsed or written.
QByteArray pemDe(const QByteArray& der) {
    const X509Ptr x = x509De(der);
    const BioPtr out(BIO_new(BIO_s_mem()));
    if (!x || PEM_write_bio_X509(out.get(), x.get()) != 1) return {};
    return bioBytes(out.get());
}

// NewOnly makes the write fail rather than replace an existing file; success needs every byte
// written and flushed.
bool writePrivate(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivate) && f.write(bytes) == bytes.size() && f.flush();
}

// The key of a personal file, with its password when it has one; the certificate the key belongs to.
std::optional<QString> checkKey(const QString& file, const LerPalavraPasse& password, QByteArray& certDer) {
    // The first attempt is made without a password; only a file that reports needing one is asked
    // for it.
    Chave chave = lerChave(file, nullptr);
    if (chave.estado == EstadoChave::PrecisaPalavraPasse) {
        // No callback, or a callback that returns nullopt, ends the import with the file named as
        // needing its password.
        const std::optional<QString> p = password ? password(file) : std::nullopt;
        if (!p) return QStringLiteral("%1 needs its password").arg(file);
        const QByteArray bytes = p->toUtf8();
        chave = lerChave(file, &bytes);
    }
    if (chave.estado != EstadoChave::Lida) return QStringLiteral("%1: wrong password, or no private key in it").arg(file);
    // A certificate carried with the key replaces the one read earlier; otherwise certDer keeps
    // what the caller passed, which may be empty and then fails the match below.
    if (chave.cert) certDer = derDe(chave.cert.get());
    const X509Ptr cert = x509De(certDer);
    // X509_check_private_key compares the key with the certificate's public key, so a file whose
    // key and certificate disagree is never copied.
    if (!cert || X509_check_private_key(cert.get(), chave.key.get()) != 1)
        return QStringLiteral("%1: its private key does not belong to its certificate").arg(file);
    return std::nullopt;
}

CertsOutput importPersonal(const QString& file, const QString& target, const LerPalavraPasse& password) {
    const LeituraCertificados lidos = lerFicheiroPessoal(file);
    // A PKCS #12 file whose certificate reading reported an error is not refused here: the key
    // check decides, and the certificate taken from its key is later saved as a PEM companion.
    const bool needsCompanion = ePkcs12(file) && !lidos.erro.isEmpty();
    if (!needsCompanion && !lidos.erro.isEmpty()) return falha(file + QStringLiteral(": ") + lidos.erro);
    QByteArray der = lidos.certs.isEmpty() ? QByteArray() : lidos.certs.first().der;
    if (const auto why = checkKey(file, password, der)) return falha(*why);
    if (!copyPrivate(file, target)) return falha(QStringLiteral("cannot write %1").arg(target));
    if (needsCompanion) {
        // The companion is named from the target; if it cannot be written, the copied file is
        // removed so the store is not left holding the file without it.
        if (!writePrivate(ficheiroCompanheiro(target), pemDe(der))) {
            QFile::remove(target);
            return falha(QStringLiteral("cannot write %1").arg(ficheiroCompanheiro(target)));
        }
    }
    return {0, QStringLiteral("Imported into My: %1").arg(target) + u'\n', {}};
}

// Only the extension is compared, lower-cased: "My" has its own list, and Ca and Root share the
// other.
bool acceptedName(const QString& store, const QString& file) {
    return extensoesDaLoja(store == QStringLiteral("My")).contains(QFileInfo(file).suffix().toLower());
}
}  // namespace

// Case-insensitive match, e.g. "root" gives "Root"; an empty or unknown word gives an empty
// string, which callers treat as no store.
QString storeName(const QString& word) {
    for (const QString& s : kStores)
        if (s.compare(word, Qt::CaseInsensitive) == 0) return s;
    return {};
}

CertsOutput certsList(const QStringList& stores) {
    CertificateComponent certs;
    CertsOutput r;
    // Notices from reading the stores go to standard error, one per line, without stopping the
    // listing.
    certs.setNotice([&r](const QString& note) { r.err += note + u'\n'; });
    try {
        for (const QString& s : stores) {
            r.out += QStringLiteral("[%1] %2\n").arg(s, certs.storeFolder(s));
            for (const Certificado& c : certs.store(s)) r.out += describe(c);
        }
    } catch (const RunError& e) {
        return falha(e.description);
    }
    return r;
}

CertsOutput certsImport(const QString& store, const QString& file, const LerPalavraPasse& password) {
    if (!QFileInfo(file).isFile()) return falha(QStringLiteral("%1 is not a file").arg(file));
    if (!acceptedName(store, file))
        return falha(store == QStringLiteral("My") ? QStringLiteral("My takes .p12, .pfx or .pem files")
                                                   : store + QStringLiteral(" takes .pem, .crt, .cer or .der files"));
    // The copy keeps the source's file name inside the store's folder, e.g. /x/a.pem imported into
    // Ca becomes <Ca folder>/a.pem; an existing name is refused rather than replaced.
    const QString folder = CertificateComponent().storeFolder(store);
    const QString target = folder + u'/' + QFileInfo(file).fileName();
    if (QFileInfo::exists(target)) return falha(QStringLiteral("%1 already exists").arg(target));
    if (!QDir().mkpath(folder)) return falha(QStringLiteral("cannot create %1").arg(folder));
    // The folder is set to owner read, write and execute whether or not it already existed; the
    // result is not checked.
    QFile::setPermissions(folder, kPrivate | QFileDevice::ExeOwner);
    // Personal files take the key-checking path; authority files are only parsed to prove they
    // hold certificates, then copied.
    if (store == QStringLiteral("My")) return importPersonal(file, target, password);
    const LeituraCertificados lidos = lerFicheiroAutoridades(file);
    if (!lidos.erro.isEmpty()) return falha(file + QStringLiteral(": ") + lidos.erro);
    if (!copyPrivate(file, target)) return falha(QStringLiteral("cannot write %1").arg(target));
    return {0, QStringLiteral("Imported into %1: %2\n").arg(store, target), {}};
}

CertsOutput certsRemove(const QString& store, const QString& thumbprint) {
    // The argument is normalized as the issuer list is: spaces and colons dropped and upper-cased.
    // It must come out as exactly one 40-digit entry, so "ab:cd:..." works, but two entries
    // separated by ";" are refused with status 2.
    const QStringList wanted = thumbprintsEmissores(thumbprint);
    if (wanted.size() != 1) return falha(QStringLiteral("a thumbprint is 40 hexadecimal digits"), 2);
    CertificateComponent certs;
    CertsOutput r;
    try {
        const QList<Certificado> all = certs.store(store);
        for (const Certificado& c : all) {
            // A match for which noToken holds is refused before any file is touched, with a
            // message naming its place.
            if (c.thumbprint == wanted.first() && noToken(c))
                return falha(QStringLiteral("that certificate is on %1: manage it with the card's own tools (or Thunderbird's "
                                            "certificate manager)").arg(c.lugar));
            // Non-matching certificates and ones whose file is gone are passed over; several files
            // holding the same thumbprint are each removed.
            if (c.thumbprint != wanted.first() || !QFile::exists(c.ficheiro)) continue;
            // Counts the certificates read from the same file; deleting a file that holds more
            // than one would take the others with it, so it is refused.
            const auto together = std::count_if(all.begin(), all.end(), [&c](const Certificado& o) { return o.ficheiro == c.ficheiro; });
            if (together > 1)
                return falha(QStringLiteral("%1 holds %2 certificates; edit or remove that file yourself").arg(c.ficheiro).arg(together));
            if (!QFile::remove(c.ficheiro)) return falha(QStringLiteral("cannot remove %1").arg(c.ficheiro));
            // Any companion file goes too; the result of its removal is not checked.
            QFile::remove(ficheiroCompanheiro(c.ficheiro));
            r.out += QStringLiteral("Removed %1\n").arg(c.ficheiro);
        }
    } catch (const RunError& e) {
        return falha(e.description);
    }
    // Nothing removed means no file matched, which is reported as a failure.
    return r.out.isEmpty() ? falha(QStringLiteral("no certificate of %1 has that thumbprint").arg(store)) : r;
}

namespace {
// A token's certificate is only known to sign once it did: the card, its PIN and its key.
QString assinaturaDeTeste(CertificateComponent& certs, const Certificado& c, const LerPalavraPasse& password) {
    // Signs a fixed text at the current UTC time; each question the signer asks, such as a PIN, is
    // passed to the password callback, and with no callback the answer is nullopt.
    const SignResult s = certs.signDetached(c, {QByteArrayView("zarp-certs check")}, QDateTime::currentDateTimeUtc(),
                                            [&password](const QString& pergunta) { return password ? password(pergunta) : std::nullopt; });
    // The returned text is appended to the certificate's line in certsCheck, which looks for the
    // word "failed" to tell the two outcomes apart.
    return s.error == 0 ? QStringLiteral("; a test signature on %1 was made").arg(c.lugar)
                        : QStringLiteral("; the test signature on %1 failed: %2").arg(c.lugar, s.description);
}
}  // namespace

CertsOutput certsCheck(const QString& address, const LerPalavraPasse& password) {
    // The issuer table is filled before recusa is asked about any certificate; it is rebuilt from
    // scratch on each call.
    criarTabelaEmissores();
    const QString eku = lerDefinicao(QStringLiteral("EKU"));
    CertificateComponent certs;
    // Status starts at 1 and only turns 0 once some certificate qualifies without a failed test
    // signature, so an empty store or all refusals exit with 1.
    CertsOutput r{1, {}, {}};
    certs.setNotice([&r](const QString& note) { r.err += note + u'\n'; });
    try {
        for (const Certificado& c : certs.store(QStringLiteral("My"))) {
            // The address is lower-cased before it is compared with the certificate's.
            const Recusa why = recusa(certs, c, address.toLower(), eku);
            QString assinou;
            // Only qualifying certificates for which noToken holds get the test signature; the
            // others are judged on their fields alone.
            if (why == Recusa::Nenhuma && noToken(c)) assinou = assinaturaDeTeste(certs, c, password);
            if (why == Recusa::Nenhuma && !assinou.contains(QStringLiteral("failed"))) r.status = 0;
            r.out += QStringLiteral("%1 (%2, %3): %4%5\n").arg(c.subjectName, c.subjectEmail, c.thumbprint, reason(why), assinou);
        }
    } catch (const RunError& e) {
        return falha(e.description);
    }
    // An empty store still exits with 1, with this line as its output.
    if (r.out.isEmpty()) r.out = QStringLiteral("No certificate in My.\n");
    return r;
}
