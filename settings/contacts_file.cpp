/*
 * textoContactos writes each record after a blank line between a fixed header and trailer;
 * lerContactos reads the records between them back, stopping at the first one without exactly
 * three fields.
 */
#include "settings/contacts_file.h"

#include "platform/ansi.h"

namespace {
const QString kCabecalho = QStringLiteral("ZARP Proxy Plug-in\r\n\r\n\tLista de Contactos\r\n\r\n");
const QString kRodape = QStringLiteral("\r\n\r\n\r\n\r\nOstraline & KLV");
const QString kSeparador = QStringLiteral(" ; ");
}  // namespace

QByteArray textoContactos(const QList<Contacto>& contactos) {
    QString t = kCabecalho;
    for (const Contacto& c : contactos) t += QStringLiteral("\r\n\r\n") + c.nome + kSeparador + c.email + kSeparador + c.opcao;
    return toAnsi(t + kRodape);
}

bool partiriaRegisto(const QString& campo) {
    return campo.contains(kSeparador) || campo.contains(QLatin1Char('\n')) || campo.contains(QLatin1Char('\r'));
}

LeituraContactos lerContactos(const QByteArray& bytes) {
    const QString texto = fromAnsi(bytes);
    LeituraContactos r;
    const qsizetype inicio = texto.indexOf(QStringLiteral("\r\n\r\n\r\n\r\n"));
    if (inicio < 0) {
        r.linhaErro = static_cast<int>(texto.count(QStringLiteral("\r\n"))) + 1;
        return r;
    }
    // The header's last two line breaks and the first record's two leading ones form the first run
    // of four, so pos+8 is where the first name starts.
    qsizetype pos = inicio + 8;
    const qsizetype fim = texto.indexOf(QStringLiteral("\r\n\r\n\r\n\r\n"), pos);
    const QString bloco = texto.mid(pos, fim < 0 ? -1 : fim - pos);
    for (const QString& registo : bloco.split(QStringLiteral("\r\n\r\n"))) {
        const QStringList campos = registo.split(kSeparador);
        // More fields than three would put a name's part in the address.
        if (campos.size() != 3) {
            r.linhaErro = static_cast<int>(texto.left(pos).count(QStringLiteral("\r\n"))) + 1;
            return r;
        }
        r.contactos.append({campos[0], campos[1], campos[2]});
        // Steps over the record and the four-character break pair after it, keeping pos at the
        // start of the next record.
        pos += registo.size() + 4;
    }
    return r;
}
