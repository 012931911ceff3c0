/*
 * Builds the text around a message that goes as a service request. This covers the stamp, the
 * removal of a client's multipart preamble sentence and the request envelope whose cabeca and
 * cauda enclose the message. It also covers the LICENSE value and the outer multipart/signed
 * message. The stamp names the boundaries and fills LICENSE. preencherLicenca must run before the
 * envelope is signed, because cabeca is part of the signed bytes.
 */
#include "envelope/service_request.h"

#include <QList>
#include <cstring>

#include "platform/byte_search.h"

namespace {
const QByteArray kCrLf = "\r\n";

// With major 3, minor 1 and revision 7, VERSION reads "3.1 7" while the title reads "ZARP Plug-in
// v3.1 rev. 7".
QByteArray versao() {
    return QByteArray::number(ZARP_VERSION_MAJOR) + '.' + QByteArray::number(ZARP_VERSION_MINOR) + ' ' +
           QByteArray::number(ZARP_VERSION_REVISION);
}

QByteArray titulo() {
    return "ZARP Plug-in v" + QByteArray::number(ZARP_VERSION_MAJOR) + '.' + QByteArray::number(ZARP_VERSION_MINOR) +
           " rev. " + QByteArray::number(ZARP_VERSION_REVISION);
}

// Removes the first occurrence of what, when it is there.
bool removerPrimeira(QByteArray& texto, const QByteArray& what) {
    const qsizetype at = indiceDe(texto, what);
    if (at < 0) return false;
    texto.remove(at, what.size());
    return true;
}

// The sentence as UTF-8 and as Latin-1 bytes: mail clients write either.
QList<QByteArray> formas(const QString& frase) { return {frase.toUtf8(), frase.toLatin1()}; }
}  // namespace

QByteArray carimbo(const QDateTime& t) { return t.toString(QStringLiteral("ddMMyyyy.HHmmss")).toLatin1(); }

QByteArray semPreambulo(QByteArray texto, qsizetype fimCabecalho) {
    // A header block that declares a text body is taken to have no preamble; the match is
    // case-sensitive.
    if (QByteArrayView(texto).first(fimCabecalho).contains("Content-Type: text")) return texto;
    // Only the stretch from the header's end to the next blank line is searched for the sentence.
    const qsizetype proximo = indiceDe(texto, "\r\n\r\n", fimCabecalho + 4);
    if (proximo < 0) return texto;
    const QByteArrayView trecho = QByteArrayView(texto).sliced(fimCabecalho, proximo - fimCabecalho);
    // The UTF-8 form is tried before Latin-1, and only the first form found is removed.
    for (const QByteArray& pt : formas(QStringLiteral("Esta é uma mensagem com várias partes em formato MIME.")))
        if (indiceDe(trecho, pt) >= 0) {
            // The blank line before the sentence goes with it. "To: x\r\n\r\nPT\r\n\r\n--b"
            // becomes "To: x\r\n\r\n--b", while the English sentence only loses one CR LF.
            removerPrimeira(texto, "\r\n\r\n" + pt);
            return texto;
        }
    const QByteArray en = "This is a multi-part message in MIME format.";
    if (indiceDe(trecho, en) >= 0) removerPrimeira(texto, "\r\n" + en);
    return texto;
}

Envelope construirEnvelope(const QByteArray& fronteira, const QByteArray& listaDestinatarios) {
    QByteArray e;
    e += "Content-Type: multipart/mixed;\r\n\tboundary=\"" + fronteira + "\"\r\n";
    e += "Content-Transfer-Encoding: 7bit\r\n\r\n\r\n";
    e += "--" + fronteira + kCrLf;
    e += "Content-Type: text/plain;\r\n\tCharset = \"iso-8859-1\"\r\n\r\n";
    e += "<ZARPMAILREQ>\r\n\t<VERSION>" + versao() + "</VERSION>\r\n\t<LICENSE>NULL</LICENSE>\r\n";
    if (!listaDestinatarios.isEmpty())
        for (const QByteArray& to : listaDestinatarios.split(',')) e += "\t<TO>" + to + "</TO>\r\n";
    e += "</ZARPMAILREQ>\r\n\r\n";
    e += "--" + fronteira + kCrLf;
    e += "Content-Disposition: attachment;\r\n\tfilename = \"mail.eml\"\r\n";
    e += "Content-Type: message/rfc822;\r\n\tName = \"mail.eml\"\r\n";
    e += "Content-Transfer-Encoding: 7bit\r\n\r\n";
    // cauda begins with CR LF so the attached message ends its last line before the closing
    // boundary.
    return {e, "\r\n--" + fronteira + "--\r\n"};
}

void preencherLicenca(QByteArray& cabeca, const QString& serie, const QByteArray& carimbo) {
    const QByteArray nulo = "<LICENSE>NULL</LICENSE>";
    const qsizetype at = cabeca.indexOf(nulo);
    if (at < 0) return;
    QByteArray stamp = carimbo;
    // Serial 0A1B and stamp 07122026.160730 give <LICENSE>0A1B07122026160730</LICENSE>.
    stamp.replace(".", "");
    cabeca.replace(at, nulo.size(), "<LICENSE>" + serie.toLatin1() + stamp + "</LICENSE>");
}

QByteArray embrulharAssinado(QByteArray texto, const Envelope& e, const QByteArray& assinatura, const QString& from,
                             const QByteArray& listaDestinatarios, const QByteArray& carimbo) {
    // The outer boundary shares the stamp with the inner one but differs from it by name.
    const QByteArray s = "----=_NextPart_OST_Capsulas_" + carimbo;
    QByteArray antes;
    antes += "Thread-Topic: " + titulo() + kCrLf;
    antes += "From: " + from.toUtf8() + kCrLf;
    antes += "To: " + listaDestinatarios + kCrLf;
    antes += "Subject: " + titulo() + kCrLf;
    antes += "MIME-Version: 1.0\r\nContent-Type: multipart/signed;\r\n";
    antes += "\tprotocol=\"application/pkcs7-signature\";\r\n\tmicalg=SHA1;\r\n";
    antes += "\tboundary=\"" + s + "\"\r\n";
    antes += "Content-Transfer-Encoding: 7bit\r\n";
    antes += "X-MimeOLE: Produced By Microsoft MimeOLE V6.00.2727.1300\r\n\r\n";
    antes += "This is a multi-part message in MIME format.\r\n\r\n";
    antes += "--" + s + kCrLf + e.cabeca;
    QByteArray depois = e.cauda;
    depois += "\r\n--" + s + kCrLf;
    depois += "Content-Disposition: attachment;\r\n\tfilename = \"smime.p7s\"\r\n";
    depois += "Content-Type: application/pkcs7-signature;\r\n\tName = \"smime.p7s\"\r\n";
    depois += "Content-Transfer-Encoding: base64\r\n\r\n";
    depois += assinatura + "\r\n\r\n";
    depois += "--" + s + "--\r\n";
    // Grown where it lies (realloc) and moved once within its buffer: a fresh buffer of a
    // large message would cost a page fault per page.
    const qsizetype n = texto.size();
    // The 8 bytes reserved beyond the final size are the room kept for CR LF "." CR LF, which
    // needs five.
    texto.reserve(n + antes.size() + depois.size() + 8);
    texto.resize(n + antes.size() + depois.size());
    char* d = texto.data();
    // The message moves first, towards the end, before antes overwrites its start. memmove is used
    // because the two ranges overlap.
    std::memmove(d + antes.size(), d, static_cast<size_t>(n));
    std::memcpy(d, antes.constData(), static_cast<size_t>(antes.size()));
    std::memcpy(d + antes.size() + n, depois.constData(), static_cast<size_t>(depois.size()));
    return texto;
}
