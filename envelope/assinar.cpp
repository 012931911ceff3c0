/*
 * Turns a client's outgoing message into a signed service request. The From field is checked
 * against the envelope sender and the multipart preamble is dropped. A request envelope is built
 * around the message, then a certificate is chosen and checked. Its serial and the stamp fill
 * LICENSE, and the envelope bytes are signed and wrapped. Any failure returns empty, meaning the
 * message must not go; several failures tell the user first. criarAssinatura also turns a RunError
 * from any step into a message box.
 */
#include "envelope/assinar.h"

#include "certs/certificador.h"
#include "envelope/from_header.h"
#include "envelope/service_request.h"
#include "platform/byte_search.h"
#include "platform/clock.h"
#include "platform/run_error.h"
#include "settings/settings_record.h"

namespace {
QString num(long n) { return QString::number(n); }

// The From address must be the envelope sender; otherwise the message stays here.
bool remetenteConfere(const QByteArray& cabecalho, const QByteArray& remetente, const ServicosAssinatura& s) {
    const CampoFrom from = campoFrom(cabecalho);
    // The message's address is trimmed and lowercased, while remetente is only trimmed.
    if (from.endereco && from.endereco->trimmed().toLower() == remetente.trimmed()) return true;
    // When the field names no single address (several mailboxes, a group or no field), the
    // diagnostic shows the whole field text instead.
    const QString naMensagem = QString::fromUtf8(from.endereco ? from.endereco->trimmed() : from.valor);
    const QString configurado = QString::fromUtf8(remetente);
    // Without a log writer, only the dialog is shown.
    if (s.gravar)
        s.gravar(QStringLiteral("E-mail da msg: ") + naMensagem + QStringLiteral("\r\nE-mail cfg: ") + configurado +
                     QStringLiteral("\r\n\r\nCabeçalho: \r\n") + QString::fromLatin1(cabecalho),
                 QStringLiteral("EnderecoDif"));
    s.ui.ask({QStringLiteral("Os endereços da mensagem não coincidem!"),
              QStringLiteral("E-mail configurado: \r\n") + configurado + QStringLiteral("\r\n\r\nE-mail da mensagem: \r\n") +
                  naMensagem + QStringLiteral("\r\n\r\nA mensagem não será enviada!"),
              QStringLiteral("Erro nos endereços"), 4, 9});
    return false;
}

bool lembrado(const Configuracao& c) { return !c.nomeCertificado.isEmpty() && !c.serieCertificado.isEmpty(); }

// None qualifies: the chooser says so. One: that one. Several: the stored choice, asked for when missing.
std::optional<Certificado> escolherCertificado(const QByteArray& remetente, const ServicosAssinatura& s) {
    // A missing list ends the choice without asking anything. An empty list opens the chooser and
    // yields no certificate.
    const auto lista = GetCertificados(s.certs, s.ui, QString::fromUtf8(remetente), configuracao().eku);
    if (!lista) return std::nullopt;
    if (lista->isEmpty()) {
        s.ui.certificateChooser(QString::fromUtf8(remetente));
        return std::nullopt;
    }
    if (lista->size() == 1) return lista->first();
    // The configuration is read again after the chooser, so a name and serial it stored are used.
    // If either is still empty, nothing is signed.
    if (!lembrado(configuracao())) {
        s.ui.certificateChooser(QString::fromUtf8(remetente));
        if (!lembrado(configuracao())) return std::nullopt;
    }
    // The stored name and serial are looked up anew, not searched for in the list above.
    return procurarCertificado(s.certs, configuracao().nomeCertificado, configuracao().serieCertificado);
}

bool utilizavel(const Certificado& c, const ServicosAssinatura& s) {
    return c.digitalSignature && timeValid(c, Clock::now()) && Confiavel(s.certs, c);
}

// A card's refusal is told in the card's words: a person who does not hear "PIN incorrecto"
// may try again until the card locks.
void erroAssinatura(const SignResult& r, const ServicosAssinatura& s, bool token) {
    // An existing object, and a bad key on a certificate that is not on a token, are passed over
    // without a message.
    if (r.error == kCertObjectExists || (r.error == kCertBadKey && !token)) return;
    QString text = QStringLiteral("Metodo: signMessage\r\nErro: ") + num(r.error) + QStringLiteral("\r\n") + r.description;
    if (r.error == kCertCancelled) text += QStringLiteral("\r\nInstale o MDAC_TYP");
    s.ui.messageBox({kTitulo, text, Icone::Exclamacao, r.error == kCertCancelled});
}

struct Assinado {
    QByteArray assinatura;
    QString from;
};

// Picks the certificate, fills the LICENSE field and signs the envelope's bytes.
Assinado signMessage(Envelope& e, const QByteArray& texto, const QByteArray& stamp, const QByteArray& remetente,
                     const ServicosAssinatura& s) {
    const std::optional<Certificado> cert = escolherCertificado(remetente, s);
    // A certificate without the digital-signature use, outside its validity now, or not trusted
    // yields no signature and no message.
    if (!cert || !utilizavel(*cert, s)) return {};
    // LICENSE must be filled before signing, because cabeca is part of the signed bytes.
    preencherLicenca(e.cabeca, cert->serialNumber, stamp);
    const SignResult r = s.certs.signDetached(*cert, {e.cabeca, texto, e.cauda}, Clock::now(),
                                              [&s](const QString& nome) { return s.ui.keyPassword(nome); });
    // A zero error with empty base64 also counts as a failure, but shows nothing.
    if (r.error != 0 || r.base64.isEmpty()) {
        if (r.error != 0) erroAssinatura(r, s, noToken(*cert));
        return {};
    }
    return {r.base64, cert->subjectEmail};
}

QByteArray assinar(QByteArray texto, const QByteArray& remetente, const QByteArray& listaDestinatarios,
                   const ServicosAssinatura& s) {
    const qsizetype fimCabecalho = indiceDe(texto, "\r\n\r\n");
    // Without a blank line, the whole text is taken as the message: neither the From check nor the
    // preamble removal runs.
    if (fimCabecalho >= 0) {
        if (!remetenteConfere(texto.left(fimCabecalho), remetente, s)) return {};
        texto = semPreambulo(std::move(texto), fimCabecalho);
    }
    // One stamp names both boundaries and fills LICENSE. For example, 07122026.160730 gives the
    // boundary ----=_NextPart_OST_Original_07122026.160730.
    const QByteArray stamp = carimbo(Clock::now());
    Envelope e = construirEnvelope("----=_NextPart_OST_Original_" + stamp, listaDestinatarios);
    const Assinado a = signMessage(e, texto, stamp, remetente, s);
    if (a.assinatura.isEmpty()) return {};
    return embrulharAssinado(std::move(texto), e, a.assinatura, a.from, listaDestinatarios, stamp);
}
}  // namespace

QByteArray criarAssinatura(QByteArray texto, const QByteArray& remetente, const QByteArray& listaDestinatarios,
                           const ServicosAssinatura& s) {
    try {
        return assinar(std::move(texto), remetente, listaDestinatarios, s);
    } catch (const RunError& e) {  // a store that became unreadable while the message was signed
        s.ui.messageBox({kTitulo,
                         QStringLiteral("Metodo: criarAssinatura\r\nErro: ") + num(e.number) + QStringLiteral("\r\n") +
                             e.description + QStringLiteral("\r\nzarpp"),
                         Icone::Exclamacao, true});
        return {};
    }
}
