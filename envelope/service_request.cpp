#include "envelope/service_request.h"

#include <QList>

namespace {
const QByteArray kCrLf = "\r\n";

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
    const qsizetype at = texto.indexOf(what);
    if (at < 0) return false;
    texto.remove(at, what.size());
    return true;
}

// The sentence as UTF-8 and as Latin-1 bytes: mail clients write either.
QList<QByteArray> formas(const QString& frase) { return {frase.toUtf8(), frase.toLatin1()}; }
}  // namespace

QByteArray carimbo(const QDateTime& t) { return t.toString(QStringLiteral("ddMMyyyy.HHmmss")).toLatin1(); }

QByteArray semPreambulo(QByteArray texto, qsizetype fimCabecalho) {
    if (texto.left(fimCabecalho).contains("Content-Type: text")) return texto;
    const qsizetype proximo = texto.indexOf("\r\n\r\n", fimCabecalho + 4);
    if (proximo < 0) return texto;
    const QByteArray trecho = texto.mid(fimCabecalho, proximo - fimCabecalho);
    for (const QByteArray& pt : formas(QStringLiteral("Esta é uma mensagem com várias partes em formato MIME.")))
        if (trecho.contains(pt)) {
            removerPrimeira(texto, "\r\n\r\n" + pt);
            return texto;
        }
    const QByteArray en = "This is a multi-part message in MIME format.";
    if (trecho.contains(en)) removerPrimeira(texto, "\r\n" + en);
    return texto;
}

QByteArray construirEnvelope(const QByteArray& fronteira, const QByteArray& listaDestinatarios,
                             const QByteArray& texto) {
    QByteArray e;
    e.reserve(texto.size() + 1024 + listaDestinatarios.size() * 2);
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
    e += texto + kCrLf;
    e += "--" + fronteira + "--\r\n";
    return e;
}

void preencherLicenca(QByteArray& envelope, const QString& serie, const QByteArray& carimbo) {
    const QByteArray nulo = "<LICENSE>NULL</LICENSE>";
    const qsizetype at = envelope.indexOf(nulo);
    if (at < 0) return;
    QByteArray stamp = carimbo;
    stamp.replace(".", "");
    envelope.replace(at, nulo.size(), "<LICENSE>" + serie.toLatin1() + stamp + "</LICENSE>");
}

QByteArray embrulharAssinado(const QByteArray& envelope, const QByteArray& assinatura, const QString& from,
                             const QByteArray& listaDestinatarios, const QByteArray& carimbo) {
    const QByteArray s = "----=_NextPart_OST_Capsulas_" + carimbo;
    QByteArray m;
    m.reserve(envelope.size() + assinatura.size() + 1024);
    m += "Thread-Topic: " + titulo() + kCrLf;
    m += "From: " + from.toUtf8() + kCrLf;
    m += "To: " + listaDestinatarios + kCrLf;
    m += "Subject: " + titulo() + kCrLf;
    m += "MIME-Version: 1.0\r\nContent-Type: multipart/signed;\r\n";
    m += "\tprotocol=\"application/pkcs7-signature\";\r\n\tmicalg=SHA1;\r\n";
    m += "\tboundary=\"" + s + "\"\r\n";
    m += "Content-Transfer-Encoding: 7bit\r\n";
    m += "X-MimeOLE: Produced By Microsoft MimeOLE V6.00.2727.1300\r\n\r\n";
    m += "This is a multi-part message in MIME format.\r\n\r\n";
    m += "--" + s + kCrLf;
    m += envelope;
    m += "\r\n--" + s + kCrLf;
    m += "Content-Disposition: attachment;\r\n\tfilename = \"smime.p7s\"\r\n";
    m += "Content-Type: application/pkcs7-signature;\r\n\tName = \"smime.p7s\"\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n";
    m += assinatura + "\r\n\r\n";
    m += "--" + s + "--\r\n";
    return m;
}
