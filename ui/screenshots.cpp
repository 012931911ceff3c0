/*
 * Shows each window in turn with sample content, lets events run so it paints, grabs it and saves
 * a PNG, counting the saves that fail. Each dialog is shown without a modal loop and dismissed
 * after its picture. The run fills the given trace with a sample session and creates two contacts
 * through criarContacto.
 */
#include "ui/screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QWidget>

#include "relay/trace.h"
#include "ui/countdown.h"
#include "ui/main_window.h"
#include "ui/notice.h"
#include "relay/unattended_interface.h"
#include "settings/contacts.h"
#include "ui/certificate_chooser.h"
#include "ui/contacts_dialog.h"
#include "ui/send_question.h"
#include "ui/settings_dialog.h"
#include "ui/update_dialog.h"

#include <QLabel>
#include <QPushButton>

namespace {
void esperar(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool guardar(QWidget& w, const QString& file) {
    w.show();
    w.raise();
    // The 300 ms wait lets the window appear and paint before the grab. It is also longer than the
    // main window's 100 ms refresh delay.
    esperar(300);
    return w.grab().save(file);
}
}  // namespace

int fotografar(MainWindow& window, Trace& trace, const QString& folder) {
    QDir().mkpath(folder);
    trace.set(kEscuta + QStringLiteral("\r\n\r\nControlo(0)\r\nLocal: 127.0.0.1 : 25\r\nRemoto: 127.0.0.1 : 40312\r\n"
                                       "Criado Socket (1)\r\nDo Cliente: 127.0.0.1 : 40312\r\nC2P:\tEHLO portatil\r\n"
                                       "P2C:\t250-Hello2\r\nC2P:\tMAIL FROM:<ana@exemplo.pt>\r\nP2C:\t250 OK\r\n"
                                       "C2P:\tRCPT TO:<rui@exemplo.pt>\r\nP2C:\t250 OK\r\n"));
    int falhas = guardar(window, folder + QStringLiteral("/janela-principal.png")) ? 0 : 1;
    SendQuestion q({{QStringLiteral("Rui Santos"), QStringLiteral("Perguntar")}, {QStringLiteral("marta@exemplo.pt"), QString()}},
                   true, true);
    falhas += guardar(q, folder + QStringLiteral("/pergunta-envio.png")) ? 0 : 1;
    // semResposta closes the question with answer 3.
    q.semResposta();
    Countdown d;
    falhas += guardar(d, folder + QStringLiteral("/contagem-inactivo.png")) ? 0 : 1;
    d.semResposta();
    SettingsDialog s;
    falhas += guardar(s, folder + QStringLiteral("/configuracoes.png")) ? 0 : 1;
    s.reject();
    // The contacts are created before the dialog is built, so they exist when it is made.
    criarContacto({QStringLiteral("Rui Santos"), QStringLiteral("rui@exemplo.pt"), kSempre});
    criarContacto({QStringLiteral("Marta Lopes"), QStringLiteral("marta@exemplo.pt"), kPerguntar});
    ContactsDialog contactos;
    falhas += guardar(contactos, folder + QStringLiteral("/contactos.png")) ? 0 : 1;
    contactos.reject();
    CertificateComponent certs;
    UnattendedInterface ui;
    CertificateChooser escolha(certs, ui, QString(), false);
    falhas += guardar(escolha, folder + QStringLiteral("/certificados.png")) ? 0 : 1;
    escolha.hide();
    UpdateDialog actual(ui);
    actual.cmdActualizar->setEnabled(false);
    actual.StatusLabel->setText(QStringLiteral("A actualizar..."));
    // mostrar gets fixed sample figures, with the dialog already set to its downloading look.
    actual.mostrar({1363148, 3250586, 187245.3, 10.1});
    falhas += guardar(actual, folder + QStringLiteral("/actualizacao.png")) ? 0 : 1;
    actual.hide();
    Notice n;
    n.setCaption(QStringLiteral("Mensagem enviada!"));
    // The notice is not shown through guardar, since inicio places and shows it itself.
    n.inicio();
    esperar(400);
    falhas += n.grab().save(folder + QStringLiteral("/aviso.png")) ? 0 : 1;
    // 0 means all eight pictures were saved.
    return falhas;
}
