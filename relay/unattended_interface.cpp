/*
 * Gives every dialog a fixed default answer for runs with no user. Each event is written as one
 * flattened line to stderr, tagged with the answer taken. Questions decline, prompts cancel, and
 * the notice only tracks whether it would be visible.
 */
#include "relay/unattended_interface.h"

#include <QStringList>
#include <cstdio>

namespace {
void say(const QString& title, const QString& text, const char* answer) {
    // One line per event: the journal makes each line an entry of its own.
    QString flat = text;
    // CR LF is replaced first, so it yields one " | " instead of two.
    flat.replace(QStringLiteral("\r\n"), QStringLiteral(" | ")).replace(QLatin1Char('\n'), QStringLiteral(" | ")).replace(QLatin1Char('\r'), QStringLiteral(" | "));
    std::fprintf(stderr, "[%s] %s%s\n", title.toUtf8().constData(), flat.toUtf8().constData(), answer);
    std::fflush(stderr);
}
}  // namespace

void UnattendedInterface::messageBox(const Caixa& box) { say(box.title, box.text, " [OK]"); }

bool UnattendedInterface::question(const QString& title, const QString& text, Icone) {
    say(title, text, " [Nao]");
    return false;
}

bool UnattendedInterface::retryCancel(const QString& title, const QString& text) {
    say(title, text, " [Cancelar]");
    return false;
}

bool UnattendedInterface::ask(const Pergunta& p) {
    say(kTitulo + QStringLiteral(" [ ") + p.captionForm + QStringLiteral(" ]"),
        p.labelMensagem + QLatin1Char('\n') + p.txtMensagem, " [Nao]");
    return false;
}

qint16 UnattendedInterface::sendQuestion(const QList<LinhaDestinatario>& rows, bool) {
    QStringList names;
    for (const LinhaDestinatario& r : rows) names << r.destinatario;
    say(kTitulo, QStringLiteral("Pretende enviar através do sistema ZARP ? ") + names.join(QLatin1Char(',')),
        " [Cancelar]");
    // 3 is kCancelada, so the message is not sent.
    return 3;
}

// Nobody can cancel the countdown, so the message goes plainly as it would when left alone.
qint16 UnattendedInterface::inactiveCountdown() {
    say(kTitulo, QStringLiteral("O ZARP Plug-in encontra-se INACTIVO."), " [Enviar]");
    // 2 is kSemZarp: the message goes without ZARP.
    return 2;
}

// No notice is drawn; only its visibility is recorded so that noticeVisible answers.
void UnattendedInterface::noticeShow(const QString&) { noticeVisible_ = true; }

void UnattendedInterface::noticeCaption(const QString&) {}

void UnattendedInterface::noticeClose() { noticeVisible_ = false; }

// Nobody can type a password: the prompt counts as cancelled.
std::optional<QString> UnattendedInterface::keyPassword(const QString& certificado) {
    // A prompt already worded as a PIN or password request is shown as is; a bare certificate name
    // gets a prefix.
    const bool pergunta = certificado.startsWith(QLatin1String("PIN ")) || certificado.startsWith(QLatin1String("Palavra-passe "));
    say(kTitulo, pergunta ? certificado : QStringLiteral("Palavra-passe da chave do certificado ") + certificado, " [Cancelar]");
    return std::nullopt;
}

void UnattendedInterface::certificateChooser(const QString&) {
    say(kTitulo, QStringLiteral("Escolha do certificado para o serviço ZARP"), " [nenhum]");
}
