// The service request envelope: the From field, the preamble, the stamp and the layout.
#include <gtest/gtest.h>

#include "envelope/from_header.h"
#include "envelope/service_request.h"
#include "support.h"

namespace {
// Returns only the address from campoFrom; an empty optional means there was no single address to
// compare.
std::optional<QByteArray> from(const QByteArray& header) { return campoFrom(header).endereco; }
}  // namespace

TEST(FromField, TheFieldNamedFromGivesTheAddress) {
    // The field name is matched without regard to case, and a comma inside a quoted display name
    // does not split the address.
    EXPECT_EQ(from("Subject: x\r\nFROM: \"Silva, Ana\" <Ana@Origem.pt>\r\nTo: b@c.pt"), QByteArray("Ana@Origem.pt"));
    EXPECT_EQ(from("from:ana@origem.pt"), QByteArray("ana@origem.pt"));  // no angle brackets
    // A trailing comment in parentheses is dropped, and in the next case an encoded display name
    // on a folded line is passed over.
    EXPECT_EQ(from("From: ana@origem.pt (Ana Silva)"), QByteArray("ana@origem.pt"));
    EXPECT_EQ(from("From: =?UTF-8?Q?Ana_Jo=C3=A3o?=\r\n\t<ana@origem.pt>\r\nX: y"), QByteArray("ana@origem.pt"));  // folded
    // Other fields that merely end in "From:" or quote it are not the From field.
    EXPECT_EQ(from("Resent-From: <outra@x.pt>\r\nSubject: from: <b@x.pt>\r\nFrom: <ana@origem.pt>"),
              QByteArray("ana@origem.pt"));
    // No address, several, a group, or no From field at all: nothing to compare.
    EXPECT_FALSE(from("From: <a@x.pt>, <b@x.pt>"));
    // A group with no members gives no address.
    EXPECT_FALSE(from("From: undisclosed:;"));
    EXPECT_FALSE(from("From: "));
    // presente tells a missing From field apart from one that exists but gives no address.
    EXPECT_FALSE(campoFrom("Subject: x").presente);
}

// The second argument is where the header ends. The sentence is removed in its Latin-1 form, its
// UTF-8 form and in English, but only after a multipart Content-Type.
TEST(Envelope, PreambleSentenceGoesOnlyFromMultipartMessages) {
    const QByteArray head = "Content-Type: multipart/mixed; boundary=\"b\"";
    const QByteArray pt = QStringLiteral("Esta é uma mensagem com várias partes em formato MIME.").toLatin1();
    const QByteArray ptText = head + "\r\n\r\n" + pt + "\r\n\r\n--b\r\n" + pt + "\r\n--b--";
    // The sentence and the blank line after it go, so the header's blank line is followed directly
    // by the first boundary.
    EXPECT_EQ(semPreambulo(ptText, head.size()), head + "\r\n\r\n--b\r\n" + pt + "\r\n--b--");
    const QByteArray utf8 = QStringLiteral("Esta é uma mensagem com várias partes em formato MIME.").toUtf8();
    EXPECT_EQ(semPreambulo(head + "\r\n\r\n" + utf8 + "\r\n\r\n--b", head.size()), head + "\r\n\r\n--b");
    const QByteArray en = "This is a multi-part message in MIME format.";
    const QByteArray part = "\r\n--b\r\nContent-Type: text/plain\r\n\r\ncorpo";
    // Here a single CR LF follows the sentence, and the result again has the header, one blank
    // line, then the boundary.
    EXPECT_EQ(semPreambulo(head + "\r\n\r\n" + en + part, head.size()), head + "\r\n" + part);
    const QByteArray plain = "Content-Type: text/plain\r\n\r\n" + en + "\r\n\r\nfim";
    // A text/plain message keeps the same sentence.
    EXPECT_EQ(semPreambulo(plain, plain.indexOf("\r\n\r\n")), plain);
    // A sentence with nothing after it is left in place.
    EXPECT_EQ(semPreambulo(head + "\r\n\r\n" + en, head.size()), head + "\r\n\r\n" + en);  // no blank line after it
}

// The stamp is two-digit day, two-digit month, four-digit year, a dot, then two-digit hour, minute
// and second; single digits are zero-padded, so hour 3 becomes "03".
TEST(Envelope, StampIsDayMonthYearDotTime) {
    EXPECT_EQ(carimbo(QDateTime(QDate(2026, 12, 7), QTime(16, 7, 30))), QByteArray("07122026.160730"));
    EXPECT_EQ(carimbo(QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5))), QByteArray("02012027.030405"));
}

TEST(Envelope, LayoutCarriesTheRequestAndTheMessage) {
    // The boundary and a comma-separated recipient list give the parts that go before and after
    // the message.
    const Envelope partes = construirEnvelope("B", "a@x.pt,b@x.pt,c@x.pt");
    const QByteArray e = partes.cabeca + "Subject: s\r\n\r\n.linha" + partes.cauda;
    // VERSION reads "major.minor revision", taken from the three version macros.
    const QByteArray v = QByteArray::number(ZARP_VERSION_MAJOR) + '.' + QByteArray::number(ZARP_VERSION_MINOR) + ' ' +
                         QByteArray::number(ZARP_VERSION_REVISION);
    // Each recipient gets its own TO line. The tail adds CR LF before the closing boundary,
    // because the message given here ends without one.
    EXPECT_EQ(e, "Content-Type: multipart/mixed;\r\n\tboundary=\"B\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n\r\n"
                 "--B\r\nContent-Type: text/plain;\r\n\tCharset = \"iso-8859-1\"\r\n\r\n"
                 "<ZARPMAILREQ>\r\n\t<VERSION>" + v + "</VERSION>\r\n\t<LICENSE>NULL</LICENSE>\r\n"
                 "\t<TO>a@x.pt</TO>\r\n\t<TO>b@x.pt</TO>\r\n\t<TO>c@x.pt</TO>\r\n</ZARPMAILREQ>\r\n\r\n"
                 "--B\r\nContent-Disposition: attachment;\r\n\tfilename = \"mail.eml\"\r\n"
                 "Content-Type: message/rfc822;\r\n\tName = \"mail.eml\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
                 "Subject: s\r\n\r\n.linha\r\n--B--\r\n");
    QByteArray cabeca = partes.cabeca;
    // The license text and the stamp without its dot take the place of NULL, giving "0A1B"
    // followed by the fourteen digits.
    preencherLicenca(cabeca, QStringLiteral("0A1B"), "07122026.160730");
    EXPECT_EQ(cabeca, QByteArray(partes.cabeca).replace("NULL", "0A1B07122026160730"));
}
