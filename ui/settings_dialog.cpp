/*
 * Edits the relay's stored configuration: the SMTP and ZARP servers with their ports and security,
 * the local port, the debug log, session autostart and, once the administrator password is
 * entered, the mailbox and EKU fields. The constructor fills every field from configuracao(), and
 * cmdOk_Click checks the fields and writes them back through gravarConfiguracoes. cmdRepor_Click
 * only refills fields from stored or built-in defaults, so nothing is saved until Ok. testar hands
 * one server's fields to teste_, whose terminado signal fills the test frame; eventFilter hides
 * that frame on a click and clears placeholder or port text in the server fields.
 */
#include "ui/settings_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QHeaderView>
#include <QVBoxLayout>

#include "platform/relay_accounts.h"
#include "settings/integer_text.h"
#include "settings/registo.h"
#include "settings/settings_record.h"
#include "relay/user_interface.h"
#include "ui/autostart.h"
#include "ui/button_row.h"
#include "ui/help.h"
#include "ui/icon_tray.h"
#include "ui/state_icon.h"

namespace {
const QStringList kSegurancaTextos = {QStringLiteral("Automática"), QStringLiteral("STARTTLS"), QStringLiteral("SSL/TLS"),
                                      QStringLiteral("Nenhuma")};
const QString kCodigoAcesso = QStringLiteral("739204");

QString maquina(const QString& nome, const QString& omissao = {}) { return lerValor(Hive::LocalMachine, kChaveZarp, nome, omissao); }

QComboBox* seguranca(const QString& guardada, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->addItems(kSegurancaTextos);
    // The stored security value's position in kSegurancas picks the entry; an empty or unknown
    // value gives -1, which is clamped to 0, the first entry.
    c->setCurrentIndex(std::max(0, static_cast<int>(kSegurancas.indexOf(guardada))));
    return c;
}

// Where each account the assistant redirected sends its mail; shown only when there is one.
QTreeWidget* contasRedireccionadasLista(QWidget* parent) {
    auto* t = new QTreeWidget(parent);
    t->setHeaderLabels({QStringLiteral("Contas redireccionadas"), QStringLiteral("Servidor"), QStringLiteral("Segurança")});
    t->setRootIsDecorated(false);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->setFocusPolicy(Qt::NoFocus);
    t->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (const ContaRedireccionada& c : contasRedireccionadas()) {
        const QString seguranca = c.seguranca.isEmpty() ? QStringLiteral("Automatica") : c.seguranca;
        t->addTopLevelItem(new QTreeWidgetItem(
            {c.remetentes.join(QStringLiteral("; ")), c.endereco + QLatin1Char(':') + QString::number(c.porta), seguranca}));
    }
    // Caps the list at four rows plus the header and a 4-pixel margin, so with 20-pixel rows and a
    // 24-pixel header it is at most 108 pixels tall.
    t->setMaximumHeight(t->sizeHintForRow(0) * 4 + t->header()->sizeHint().height() + 4);
    // With no redirected accounts the list stays in the layout but is hidden.
    t->setVisible(t->topLevelItemCount() > 0);
    return t;
}

// One server's frame: address, port, security and its test button.
QGroupBox* servidor(const QString& titulo, QLineEdit* end, QLineEdit* porta, QComboBox* seg, QPushButton* testar, QWidget* parent) {
    auto* f = new QGroupBox(titulo, parent);
    auto* g = new QGridLayout(f);
    g->addWidget(new QLabel(QStringLiteral("Endereço"), f), 0, 0);
    g->addWidget(end, 0, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Porta"), f), 1, 0);
    g->addWidget(porta, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Segurança"), f), 1, 2);
    g->addWidget(seg, 1, 3);
    g->addWidget(testar, 2, 3);
    return f;
}
}  // namespace

// Reads the current record once; the fields keep their own copies until cmdOk_Click writes them
// back.
SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent) {
    const Configuracao& c = configuracao();
    setWindowTitle(QStringLiteral("ZARP Plug-in   [ Configurações ]"));
    setWindowIcon(iconeEstado(c.estadoActivo));
    makeTopMost(this);
    txtEndSMTP = new QLineEdit(c.enderecoSmtp, this);
    txtPortaSMTP = new QLineEdit(QString::number(c.portaSmtp), this);
    txtEndZARP = new QLineEdit(c.enderecoZarp, this);
    txtPortaZARP = new QLineEdit(QString::number(c.portaZarp), this);
    txtPortaLocal = new QLineEdit(QString::number(c.portaLocal), this);
    txtPortaLocal->setToolTip(QStringLiteral("A porta onde o ZARP Plug-in recebe o correio, a partir do próximo arranque"));
    cmbSegSMTP = seguranca(c.segurancaSmtp, this);
    cmbSegZARP = seguranca(c.segurancaZarp, this);
    cmdTesteSMTP = new QPushButton(QStringLiteral("Testar SMTP"), this);
    cmdTesteZARP = new QPushButton(QStringLiteral("Testar ZARP"), this);
    lblEmail = new QLabel(QStringLiteral("eMail Proxy"), this);
    lblEmail->setToolTip(QStringLiteral("Opção apenas disponível em modo de administrador"));
    txtEmail = new QLineEdit(c.enderecoMail, this);
    lblEku = new QLabel(QStringLiteral("Eku:"), this);
    lblEku->setToolTip(QStringLiteral("Elimine o texto para remover o teste da EKU"));
    txtEku = new QLineEdit(c.eku, this);
    chkDepuracao = new QCheckBox(QStringLiteral("&Log "), this);
    chkArranque = new QCheckBox(QStringLiteral("Iniciar com a sessão"), this);
    chkArranque->setChecked(arranqueActivo());
    chkDepuracao->setChecked(c.salvarLog);
    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    cmdRepor = new QPushButton(QStringLiteral("&Repor"), this);
    cmdAjuda = new QPushButton(QStringLiteral("?"), this);
    fraATestar = new QGroupBox(QStringLiteral("A testar conexões com o servidor"), this);
    lblAguarde = new QLabel(fraATestar);
    lblResposta = new QLabel(fraATestar);
    lblClique = new QLabel(fraATestar);
    // The three labels fill the whole test frame, so each one is filtered too; a click on any of
    // them reaches eventFilter and dismisses the frame.
    for (QLabel* l : {lblAguarde, lblResposta, lblClique}) {
        l->setFont(QFont(QStringLiteral("Verdana")));
        l->setWordWrap(true);
        l->installEventFilter(this);
    }
    fraATestar->installEventFilter(this);
    auto* fl = new QVBoxLayout(fraATestar);
    for (QLabel* l : {lblAguarde, lblResposta, lblClique}) fl->addWidget(l);
    // The test frame only appears while a test runs or shows its outcome.
    fraATestar->hide();

    auto* menuBar = new QMenuBar(this);
    QMenu* menu = menuBar->addMenu(QStringLiteral("&Menu"));
    connect(menu->addAction(QStringLiteral("&Modo Administrador")), &QAction::triggered, this, &SettingsDialog::modoAdministrador);

    auto* servidores = new QGroupBox(QStringLiteral(" Servidores"), this);
    auto* sl = new QVBoxLayout(servidores);
    sl->addWidget(servidor(QStringLiteral("SMTP"), txtEndSMTP, txtPortaSMTP, cmbSegSMTP, cmdTesteSMTP, servidores));
    sl->addWidget(servidor(QStringLiteral("ZARP"), txtEndZARP, txtPortaZARP, cmbSegZARP, cmdTesteZARP, servidores));
    auto* local = new QHBoxLayout;
    local->addWidget(new QLabel(QStringLiteral("Porta local (127.0.0.1)"), servidores));
    local->addWidget(txtPortaLocal);
    local->addStretch();
    sl->addLayout(local);
    lstContas = contasRedireccionadasLista(servidores);
    sl->addWidget(lstContas);
    auto* admin = new QGridLayout;
    admin->addWidget(lblEmail, 0, 0);
    admin->addWidget(txtEmail, 0, 1);
    admin->addWidget(lblEku, 1, 0);
    admin->addWidget(txtEku, 1, 1);
    auto* botoes = filaBotoes({cmdAjuda, chkDepuracao, chkArranque}, {cmdRepor, cmdOk, cmdCancelar});
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->addWidget(servidores);
    layout->addLayout(admin);
    layout->addWidget(fraATestar);
    layout->addLayout(botoes);
    // The administrator fields start hidden; only modoAdministrador shows them.
    mostrarAdministrador(false);
    // The local port is left out, so it gets neither the placeholder clearing on focus nor the
    // double-click clearing.
    for (QLineEdit* e : {txtEndSMTP, txtEndZARP, txtPortaSMTP, txtPortaZARP}) e->installEventFilter(this);

    connect(cmdOk, &QPushButton::clicked, this, &SettingsDialog::cmdOk_Click);
    connect(cmdCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdRepor, &QPushButton::clicked, this, &SettingsDialog::cmdRepor_Click);
    connect(cmdAjuda, &QPushButton::clicked, this, [] { abrirAjuda(); });
    connect(cmdTesteSMTP, &QPushButton::clicked, this, [this] { testar(true); });
    connect(cmdTesteZARP, &QPushButton::clicked, this, [this] { testar(false); });
    // The outcome only arrives through this signal; the last label invites the click that
    // eventFilter uses to close the frame.
    connect(&teste_, &TesteConectividade::terminado, this, [this](const QString& aguarde, const QString& resposta) {
        lblAguarde->setText(aguarde);
        lblResposta->setText(resposta);
        lblClique->setText(QStringLiteral("(Clique aqui para continuar)"));
    });
}

void SettingsDialog::mostrarAdministrador(bool sim) {
    for (QWidget* w : {static_cast<QWidget*>(lblEmail), static_cast<QWidget*>(txtEmail), static_cast<QWidget*>(lblEku),
                       static_cast<QWidget*>(txtEku)})
        w->setVisible(sim);
}

// Relies on toPort throwing RunError for text that is not a valid port; the same text is converted
// again in cmdOk_Click, so both calls must accept the same input.
bool SettingsDialog::portaValida(QLineEdit* box, const QString& nome) {
    try {
        toPort(box->text());
        return true;
    } catch (const RunError&) {
        QMessageBox::information(this, kTitulo, mensagemPorta(nome));
        box->setFocus();
        return false;
    }
}

// Any empty field stops the save before ports are checked; the text is not trimmed here, so a
// field holding only spaces counts as filled.
void SettingsDialog::cmdOk_Click() {
    for (QLineEdit* e : {txtEndSMTP, txtPortaSMTP, txtEndZARP, txtPortaZARP, txtPortaLocal}) {
        if (!e->text().isEmpty()) continue;
        QMessageBox::information(this, kTitulo, QStringLiteral("Deve preencher todos os campos"));
        return;
    }
    // The checks short-circuit, so only the first bad port gets its message and the focus.
    if (!portaValida(txtPortaSMTP, QStringLiteral("SMTP")) || !portaValida(txtPortaZARP, QStringLiteral("ZARP")) ||
        !portaValida(txtPortaLocal, QStringLiteral("local")))
        return;
    Configuracao& c = configuracao();
    // Addresses are trimmed when stored, but ports go through toPort on the raw text.
    c.enderecoSmtp = txtEndSMTP->text().trimmed();
    c.portaSmtp = toPort(txtPortaSMTP->text());
    c.enderecoZarp = txtEndZARP->text().trimmed();
    c.portaZarp = toPort(txtPortaZARP->text());
    c.portaLocal = toPort(txtPortaLocal->text());
    c.segurancaSmtp = kSegurancas.value(cmbSegSMTP->currentIndex());
    c.segurancaZarp = kSegurancas.value(cmbSegZARP->currentIndex());
    c.salvarLog = chkDepuracao->isChecked();
    // The mailbox and EKU are copied only while administrator mode is showing them, so an ordinary
    // Ok keeps their stored values.
    if (txtEmail->isVisible()) {
        c.enderecoMail = txtEmail->text();
        c.eku = txtEku->text();
    }
    // The session's start is the autostart file's, not a setting.
    if (chkArranque->isChecked() != arranqueActivo()) {
        const QString erro = definirArranque(chkArranque->isChecked(), QCoreApplication::applicationFilePath());
        if (!erro.isEmpty()) QMessageBox::information(this, kTitulo, erro);
    }
    hide();
    gravarConfiguracoes(c);
    // Locks the administrator fields again, so the next time the dialog is shown they are hidden.
    mostrarAdministrador(false);
    accept();
}

// Each address and port is taken from the per-user "Old" value first, then the machine-wide value,
// then the built-in default, and an empty result at any stage falls back to the default.
void SettingsDialog::cmdRepor_Click() {
    QString smtp = lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("OldEndereco SMTP"));
    if (smtp.isEmpty()) smtp = maquina(QStringLiteral("Endereco SMTP"), kServidorSmtpOmissao);
    txtEndSMTP->setText(smtp.isEmpty() ? kServidorSmtpOmissao : smtp);
    QString porta = lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("OldPorta SMTP"));
    if (porta.isEmpty()) porta = maquina(QStringLiteral("Porta SMTP"));
    bool ok = false;
    const int n = porta.trimmed().toInt(&ok);
    // An empty SMTP port becomes "25"; a number is rewritten plainly, so " 0025" becomes "25";
    // other text is kept as it is for cmdOk_Click to reject.
    txtPortaSMTP->setText(porta.isEmpty() ? QStringLiteral("25") : ok ? QString::number(n) : porta);
    const QString zarp = maquina(QStringLiteral("Endereco ZARP"), kProxyZarpOmissao);
    txtEndZARP->setText(zarp.isEmpty() ? kProxyZarpOmissao : zarp);
    const QString portaZarp = maquina(QStringLiteral("Porta ZARP"));
    // The ZARP port has no per-user value and is not normalised.
    txtPortaZARP->setText(portaZarp.isEmpty() ? QStringLiteral("25") : portaZarp);
    // Both security boxes go back to their first entry.
    cmbSegSMTP->setCurrentIndex(0);
    cmbSegZARP->setCurrentIndex(0);
    const QString mailbox = maquina(QStringLiteral("Endereco MAIL"), kMailboxRepor);
    // Unlike the fields, the mailbox is written straight into the in-memory record, so it is
    // changed even if the dialog is then cancelled; gravarConfiguracoes only stores it on the next
    // save.
    configuracao().enderecoMail = mailbox.isEmpty() ? kMailboxRepor : mailbox;
}

void SettingsDialog::modoAdministrador() {
    QInputDialog d(this);
    d.setWindowTitle(kTitulo);
    d.setLabelText(QStringLiteral("Digite a senha de segurança"));
    d.setTextEchoMode(QLineEdit::Password);
    // Only an accepted dialog whose text equals kCodigoAcesso exactly shows the fields; any other
    // answer does nothing.
    if (d.exec() == QDialog::Accepted && d.textValue() == kCodigoAcesso) mostrarAdministrador(true);
}

void SettingsDialog::testar(bool smtp) {
    fraATestar->show();
    lblAguarde->setText(QStringLiteral("Aguarde um momento ..."));
    lblResposta->clear();
    lblClique->clear();
    // The fields are passed untrimmed and unchecked; the security string is the kSegurancas entry
    // at the box's index, and the last argument names the server for the outcome text.
    teste_.iniciar(smtp ? txtEndSMTP->text() : txtEndZARP->text(), smtp ? txtPortaSMTP->text() : txtPortaZARP->text(),
                   kSegurancas.value(smtp ? cmbSegSMTP->currentIndex() : cmbSegZARP->currentIndex()),
                   smtp ? QStringLiteral("SMTP") : QStringLiteral("ZARP"));
}

// Every event is passed on to QDialog::eventFilter afterwards, so none is consumed here.
bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    const bool frame = watched == fraATestar || watched == lblAguarde || watched == lblResposta || watched == lblClique;
    if (frame && event->type() == QEvent::MouseButtonPress) {
        fraATestar->hide();
        // lblAguarde is not cleared, but testar replaces its text before the frame is shown again.
        lblClique->clear();
        lblResposta->clear();
    }
    if ((watched == txtEndSMTP || watched == txtEndZARP) && event->type() == QEvent::FocusIn) {
        auto* e = static_cast<QLineEdit*>(watched);
        // Only the exact placeholder text is cleared, so a real address is kept when the field
        // gets the focus.
        if (e->text() == QStringLiteral("Digite nome ou IP")) e->clear();
    }
    if ((watched == txtPortaSMTP || watched == txtPortaZARP) && event->type() == QEvent::MouseButtonDblClick)
        static_cast<QLineEdit*>(watched)->clear();
    return QDialog::eventFilter(watched, event);
}
