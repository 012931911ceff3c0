/*
 * Splits the upstream server's byte stream into whole SMTP replies and runs small byte-level tests
 * on single lines. The reader state is shared between calls. acrescentar only appends chunks to
 * pendente. lerResposta then scans forward from lido, so no byte is scanned twice, while linha
 * marks where the current line began. Once a final line is found, the reply is cut from the front
 * and both indices return to zero. All other functions here are stateless.
 */
#include "relay/smtp_reply.h"

#include <QList>
#include <QSysInfo>

namespace {
constexpr qsizetype kMaxLinha = 4096;       // text of one reply line, CR LF aside
constexpr qsizetype kMaxPendente = 64 * 1024;

bool digito(char c) { return c >= '0' && c <= '9'; }

Leitura invalida(const QString& motivo) { return {Leitura::Invalida, {}, motivo}; }

// What the line's fourth byte says: the last line (' ' or the line's end), or more to come ('-').
enum class Forma { Ultima, Continua, Nenhuma };

Forma forma(QByteArrayView line) {
    // Callers pass only lines that end in LF, so this drops either CR LF or a lone LF.
    // "250-AUTH\r\n" leaves "250-AUTH", whose '-' means Continua; "250\r\n" leaves "250", which is
    // Ultima.
    const QByteArrayView corpo = line.chopped(line.endsWith("\r\n") ? 2 : 1);
    if (corpo.size() < 3 || !digito(corpo[0]) || !digito(corpo[1]) || !digito(corpo[2])) return Forma::Nenhuma;
    if (corpo.size() == 3 || corpo[3] == ' ') return Forma::Ultima;
    return corpo[3] == '-' ? Forma::Continua : Forma::Nenhuma;
}
}  // namespace

void acrescentar(LeitorRespostas& l, const QByteArray& chunk) { l.pendente += chunk; }

Leitura lerResposta(LeitorRespostas& l) {
    while (true) {
        const qsizetype nl = l.pendente.indexOf('\n', l.lido);
        if (nl < 0) {
            // No LF has arrived yet, so lido jumps to the end and the next call resumes there; the
            // partial line's length is still checked now.
            l.lido = l.pendente.size();
            if (l.lido - l.linha > kMaxLinha + 2) return invalida(QStringLiteral("Linha de resposta demasiado longa"));
            if (l.lido > kMaxPendente) return invalida(QStringLiteral("Resposta demasiado longa"));
            return {};
        }
        l.lido = nl + 1;
        const QByteArrayView line = QByteArrayView(l.pendente).sliced(l.linha, l.lido - l.linha);
        if (line.size() > kMaxLinha + 2) return invalida(QStringLiteral("Linha de resposta demasiado longa"));
        const Forma f = forma(line);
        if (f == Forma::Nenhuma) return invalida(QStringLiteral("Linha que não é de resposta SMTP"));
        // pendente always begins at the reply's first line, so its first three bytes are the code
        // every continuation line must repeat.
        if (l.linha > 0 && line.first(3) != QByteArrayView(l.pendente).first(3))
            return invalida(QStringLiteral("Resposta com códigos diferentes"));
        l.linha = l.lido;
        if (f == Forma::Continua) {
            if (l.linha > kMaxPendente) return invalida(QStringLiteral("Resposta demasiado longa"));
            continue;
        }
        // Bytes after this reply, such as pipelined replies, stay in pendente for the next call.
        Leitura r{Leitura::Resposta, l.pendente.left(l.linha), {}};
        l.pendente.remove(0, l.linha);
        l.linha = l.lido = 0;
        return r;
    }
}

int codigo(const QByteArray& reply) {
    // "250 OK" gives 2*100 + 5*10 + 0 = 250.
    if (reply.size() < 3 || !digito(reply[0]) || !digito(reply[1]) || !digito(reply[2])) return 0;
    return (reply[0] - '0') * 100 + (reply[1] - '0') * 10 + (reply[2] - '0');
}

QByteArray codigoEnhanced(const QByteArray& reply) {
    // The word runs from offset 4 to the next space, or 12 bytes when there is none. "550 5.7.1
    // Denied" has its space at 9, giving mid(4, 5) = "5.7.1".
    const qsizetype fim = reply.indexOf(' ', 4);
    const QByteArray palavra = reply.mid(4, fim < 0 ? 12 : fim - 4).trimmed();
    const QList<QByteArray> partes = palavra.split('.');
    // Exactly three parts are required: the first is one digit, and each part has one to three
    // digits.
    if (partes.size() != 3 || partes[0].size() != 1) return {};
    for (const QByteArray& p : partes)
        if (p.isEmpty() || p.size() > 3 || !std::all_of(p.begin(), p.end(), digito)) return {};
    return palavra;
}

bool quebraSolta(const QByteArray& line) {
    // Nothing is chopped unless the line ends in CR LF, so "MAIL\n" keeps its LF and counts as a
    // bare break.
    const QByteArrayView corpo = QByteArrayView(line).chopped(line.endsWith("\r\n") ? 2 : 0);
    return corpo.contains('\r') || corpo.contains('\n');
}

QByteArray ehloProprio() {
    const QString nome = QSysInfo::machineHostName();
    return "EHLO " + (nome.isEmpty() ? QByteArray("localhost") : nome.toUtf8()) + "\r\n";
}

bool eSaudacao(const QByteArray& line) {
    // Only the first four bytes are compared, so "ehlo host" matches.
    const QByteArray v = line.left(4).toUpper();
    return v == "EHLO" || v == "HELO";
}

bool ofereceExtensao(const QByteArray& reply, const QByteArray& keyword) {
    const QList<QByteArray> lines = reply.split('\n');
    // Starts at 1 to skip the first reply line, which carries the greeting text and not an
    // extension.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray word = lines[i].mid(4).trimmed();
        if (word.left(keyword.size()).toUpper() != keyword.toUpper()) continue;
        const QByteArray rest = word.mid(keyword.size());
        // The keyword must be followed by the end, a space or '=': "AUTH=LOGIN" matches, while
        // "AUTHX" does not.
        if (rest.isEmpty() || rest.startsWith(' ') || rest.startsWith('=')) return true;
    }
    return false;
}
