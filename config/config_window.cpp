/*
 * A three-step setup dialog for the mail client. Step 0 picks a client, step 1 picks one of its
 * accounts, and step 2 is the end page. The constructor builds three group boxes and a button row,
 * then calls cmdAnterior_Click so that only the client box shows. The value of passo decides what
 * Next does, and the Linux steps, the close box and Esc all read it. State carries between the
 * steps in contas, tipoCliente, linux_ and redireccionada_. The Linux path saves the redirected
 * account's key in redireccionada_, and the end page's restore button uses that key.
 */
#include "config/config_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

#include "config/linux_clients.h"
#include "config/linux_redirect.h"
#include "config/redirect.h"
#include "config/registo_config.h"
#include "platform/manual_page.h"
#include "platform/run_error.h"
#include "ui/plain_box.h"

namespace {
// Caption of the message boxes this window opens.
const QString kTitulo = QStringLiteral("ZARP Plug-in");
// Index → caption, client code and accounts key; the window shows 3, 0, 1, 2 top to bottom.
const char* const kClientes[4] = {"Microsoft Outlook XP / 2002", "Microsoft Outlook Express",
                                  "Outro (Mozilla, Netscape, Eudora...)", "Microsoft Outlook 2000"};

// A value label whose text the user can select with the mouse but not edit.
QLabel* valor(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}
}  // namespace

ConfigWindow::ConfigWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("ZARP Plug-in   [ Configuração inicial ]"));
    fraCliente = new QGroupBox(this);
    auto* c = new QVBoxLayout(fraCliente);
    c->addWidget(new QLabel(QStringLiteral("Indique qual dos clientes de mail pretende utilizar:"), fraCliente));
    // Indexes clientesLinux() from 0 to 4, so that list must hold at least five clients. A client
    // with no configuration files gets a disabled button.
    for (int i = 0; i < 5; ++i) {
        const ClienteLinux& cl = clientesLinux()[i];
        opLinux[i] = new QRadioButton(cl.nome, fraCliente);
        opLinux[i]->setToolTip(cl.onde);
        opLinux[i]->setEnabled(!cl.ficheiros().isEmpty());  // not on this machine
        c->addWidget(opLinux[i]);
    }
    for (int i = 0; i < 4; ++i) opCliente[i] = new QRadioButton(QString::fromUtf8(kClientes[i]), fraCliente);
    // passo0 tests these buttons by index, not by their place in the box, so the display order can
    // change without touching it.
    for (const int i : {3, 0, 1, 2}) c->addWidget(opCliente[i]);

    fraUtilizador = new QGroupBox(this);
    auto* u = new QGridLayout(fraUtilizador);
    u->addWidget(new QLabel(QStringLiteral("Escolha a conta que vai utilizar o serviço  ZARP"), fraUtilizador), 0, 0, 1, 2);
    lstUtilizadores = new QListWidget(fraUtilizador);
    u->addWidget(lstUtilizadores, 1, 0, 1, 2);
    lblEndereco = valor(fraUtilizador);
    lblServidor = valor(fraUtilizador);
    lblPorta = valor(fraUtilizador);
    lblAux2 = valor(fraUtilizador);
    const QStringList nomes = {QStringLiteral("E-mail"), QStringLiteral("Servidor"), QStringLiteral("Porta"), QStringLiteral("Chave")};
    const QList<QLabel*> valores = {lblEndereco, lblServidor, lblPorta, lblAux2};
    // Grid rows 0 and 1 hold the prompt and the list across both columns. Rows 2 to 5 pair each
    // caption (column 0) with its value label (column 1).
    for (int i = 0; i < 4; ++i) {
        u->addWidget(new QLabel(nomes[i], fraUtilizador), 2 + i, 0);
        u->addWidget(valores[i], 2 + i, 1);
    }

    fraFim = new QGroupBox(this);
    auto* f = new QVBoxLayout(fraFim);
    lblFim1 = new QLabel(QStringLiteral("Parabéns!"), fraFim);
    lblFim1->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14pt"));
    lblFim2 = new QLabel(QStringLiteral("O seu cliente de E-Mail foi configurado com sucesso."), fraFim);
    lblFim3 = new QLabel(QStringLiteral("Pode utilizar o ZARP Plug-in"), fraFim);
    for (QLabel* l : {lblFim1, lblFim2, lblFim3}) {
        l->setWordWrap(true);
        f->addWidget(l);
    }
    f->addStretch();
    // Lives inside the end page; paginaFinal shows it only when a Linux account was redirected in
    // this run.
    cmdRepor = new QPushButton(QStringLiteral("&Repor a configuração anterior"), fraFim);
    f->addWidget(cmdRepor, 0, Qt::AlignLeft);

    cmdAjuda = new QPushButton(QStringLiteral("?"), this);
    cmdAnterior = new QPushButton(QStringLiteral("&Anterior"), this);
    cmdSeguinte = new QPushButton(QStringLiteral("&Seguinte"), this);
    cmdCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    auto* botoes = new QHBoxLayout;
    botoes->addWidget(cmdAjuda);
    botoes->addStretch();
    for (QPushButton* b : {cmdAnterior, cmdSeguinte, cmdCancelar}) botoes->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    for (QGroupBox* g : {fraCliente, fraUtilizador, fraFim}) layout->addWidget(g);
    layout->addLayout(botoes);
    resize(520, 360);

    connect(cmdSeguinte, &QPushButton::clicked, this, &ConfigWindow::cmdSeguinte_Click);
    connect(cmdAnterior, &QPushButton::clicked, this, &ConfigWindow::cmdAnterior_Click);
    connect(cmdCancelar, &QPushButton::clicked, this, &ConfigWindow::cmdCancelar_Click);
    // Goes through abrirManual, so replacing that function changes what the help button does.
    connect(cmdAjuda, &QPushButton::clicked, this, [this] { abrirManual(paginaAjuda()); });
    connect(lstUtilizadores, &QListWidget::currentRowChanged, this, &ConfigWindow::mostrarConta);
    connect(cmdRepor, &QPushButton::clicked, this, &ConfigWindow::cmdRepor_Click);
    // Puts the window in step 0; without this call all three boxes would show at once.
    cmdAnterior_Click();
}

void ConfigWindow::mostrarConta(int indice) {
    // Rejects -1, which the list emits when it is cleared or has no current row.
    if (indice < 0 || indice >= contas.size()) return;
    const ContaCorreio& c = contas[indice];
    lblEndereco->setText(c.email);
    lblServidor->setText(c.servidor);
    lblPorta->setText(QString::number(c.porta));
    lblAux2->setText(c.chave);
}

void ConfigWindow::paginaFinal(bool anterior, const QStringList& textos) {
    // Any count other than three leaves the labels' earlier text, such as the constructor's
    // default congratulations.
    if (textos.size() == 3) {
        lblFim1->setText(textos[0]);
        lblFim2->setText(textos[1]);
        lblFim3->setText(textos[2]);
    }
    // Step 2 turns Next into Exit, and Cancel is disabled because the choices are done.
    passo = 2;
    cmdSeguinte->setText(QStringLiteral("&Sair"));
    cmdAnterior->setEnabled(anterior);
    cmdCancelar->setEnabled(false);
    fraCliente->hide();
    fraUtilizador->hide();
    // The Linux account just redirected can be put back from here.
    cmdRepor->setVisible(!redireccionada_.isEmpty());
    fraFim->show();
}

void ConfigWindow::cmdSeguinte_Click() {
    if (passo == 0) return passo0();
    if (passo == 1) return passo1();
    // Only reached at step 2; the dialog closes as accepted.
    accept();
}

void ConfigWindow::passo0() {
    // Cleared first so that a choice from an earlier round cannot carry into this one.
    tipoCliente = 0;
    linux_ = -1;
    lstUtilizadores->clear();
    // A checked Linux client takes its own path, and the Windows options are not looked at.
    if (passo0Linux()) return;
    if (opCliente[0]->isChecked()) {
        // versaoSO "NT" gives the NT profiles key and type 1; any other value gives the other key
        // and type 2.
        chaveContas = versaoSO == QStringLiteral("NT")
                          ? QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles\\")
                          : QStringLiteral("SOFTWARE\\Microsoft\\Windows Messaging Subsystem\\Profiles\\");
        tipoCliente = versaoSO == QStringLiteral("NT") ? 1 : 2;
    } else if (opCliente[1]->isChecked()) {
        chaveContas = QStringLiteral("Software\\Microsoft\\Internet Account Manager\\Accounts\\");
        tipoCliente = 3;
    } else if (opCliente[2]->isChecked()) {
        return paginaFinal(true, {QStringLiteral("ATENÇÃO"),
                                  QStringLiteral("O ZARP Plug-in e o seu cliente de email devem ser configurados manualmente."),
                                  QStringLiteral("Só após essa acção poderá utilizar o ZARP Plug-in")});
    } else if (opCliente[3]->isChecked()) {
        chaveContas = QStringLiteral("Software\\Microsoft\\Office\\Outlook\\OMI Account Manager\\Accounts\\");
        tipoCliente = 4;
    }
    // No option checked: the end page with its current texts, and Back still enabled.
    if (tipoCliente == 0) return paginaFinal(true);
    try {
        contas = getUtilizadores(tipoCliente, chaveContas);
    } catch (const RunError& e) {
        caixaSemIcone(this, kTitulo, QStringLiteral("Metodo: getUtilizadores\r\n Erro: %1\r\n").arg(e.number) + e.description);
        // The error box is shown first; the empty list then leads to the "no configurations" page.
        contas.clear();  // the end page for a client without accounts
    }
    mostrarContas();
}

// The accounts found for the client, or the end page that says there are none.
void ConfigWindow::mostrarContas() {
    if (contas.isEmpty())
        return paginaFinal(true, {QStringLiteral("ERRO!"),
                                  QStringLiteral("Não foram encontradas configurações para o cliente de email selecionado."),
                                  QStringLiteral("Configure manualmente o ZARP Plug-in e o seu cliente de email")});
    // The suffix is added only for Linux clients. passo1 passes the item text as the account for
    // Windows clients, so those items must stay plain names.
    for (const ContaCorreio& c : contas)
        lstUtilizadores->addItem(linux_ >= 0 && jaRedireccionada(c) ? c.nome + QStringLiteral(" (já aponta para o ZARP Plug-in)") : c.nome);
    // Fills the labels from the first account, then leaves no row current. passo1 does nothing
    // until the user picks a row.
    mostrarConta(0);
    lstUtilizadores->setCurrentRow(-1);
    fraCliente->hide();
    fraUtilizador->show();
    cmdAnterior->setEnabled(true);
    passo = 1;
}

bool ConfigWindow::passo0Linux() {
    // Takes the first checked of the five Linux buttons and records its index in linux_.
    // mostrarContas then chooses between the account list and the error page.
    for (int i = 0; i < 5; ++i) {
        if (!opLinux[i]->isChecked()) continue;
        linux_ = i;
        contas = contasLinux(clientesLinux()[i]);
        mostrarContas();
        return true;
    }
    return false;
}

// The chosen account sends to the relay; an open client is not touched, and the step stays.
void ConfigWindow::passo1Linux() {
    // Uses the row index, not the item text, so the "already points" suffix has no effect here.
    const int i = lstUtilizadores->currentRow();
    if (i < 0 || i >= contas.size()) return;
    // An empty string means the redirect was written. Any other text is shown, and the window
    // stays on step 1.
    const QString erro = redireccionarLinux(clientesLinux()[linux_], contas[i]);
    if (!erro.isEmpty()) {
        QMessageBox::information(this, kTitulo, erro);
        return;
    }
    // Kept for the restore button. Back is disabled because the client's file has already changed.
    redireccionada_ = contas[i].chave;
    paginaFinal(false, {QStringLiteral("PARABÉNS"), QStringLiteral("O seu cliente de email foi configurado com sucesso."),
                        QStringLiteral("Pode utilizar o ZARP Plug-in")});
}

void ConfigWindow::cmdRepor_Click() {
    // On failure the key and the button stay, so the user can try again.
    const QString erro = reporLinux(redireccionada_);
    QMessageBox::information(this, kTitulo, erro.isEmpty() ? QStringLiteral("A configuração anterior foi reposta.") : erro);
    if (erro.isEmpty()) {
        redireccionada_.clear();
        cmdRepor->hide();
    }
}

void ConfigWindow::passo1() {
    // Both a current item and a selection are needed; the list starts with neither.
    if (!lstUtilizadores->currentItem() || !lstUtilizadores->currentItem()->isSelected()) return;
    if (linux_ >= 0) return passo1Linux();
    try {
        // Held only for the redireccionar call; its scope ends with the try block.
        const cfg::EscritaEstrita estrita;
        redireccionar(contas, lstUtilizadores->currentItem()->text(), tipoCliente);
    } catch (const RunError& e) {
        // What was written stays written; the window stays on this step.
        caixaSemIcone(this, kTitulo, QStringLiteral("Metodo: cmdSeguinte\r\nErro: %1\r\n").arg(e.number) + e.description);
        return;
    }
    // Without the relay, paginaFinal gets no texts and the labels keep what they showed before.
    if (relayInstalado())
        paginaFinal(false, {QStringLiteral("PARABÉNS"), QStringLiteral("O seu cliente de email foi configurado com sucesso."),
                            QStringLiteral("Pode utilizar o ZARP Plug-in")});
    else paginaFinal(false);
}

void ConfigWindow::cmdAnterior_Click() {
    // linux_ and redireccionada_ are left as they are; passo0 sets linux_ again on the next Next.
    passo = 0;
    tipoCliente = 0;
    fraCliente->show();
    fraFim->hide();
    fraUtilizador->hide();
    cmdAnterior->setEnabled(false);
    cmdSeguinte->setText(QStringLiteral("&Seguinte"));
    cmdCancelar->setEnabled(true);
    contas.clear();
    lstUtilizadores->clear();
}

QUrl ConfigWindow::paginaAjuda() {
    // Reads the "Endereco Web" value under kChaveZarp in the local-machine hive.
    return paginaManual(cfg::lerValor(Hive::LocalMachine, cfg::kChaveZarp, QStringLiteral("Endereco Web")));
}

void ConfigWindow::cmdCancelar_Click() {
    const auto b = caixaSemIcone(this, QStringLiteral("ZARP Plug-in [Configuração]"),
                                 QStringLiteral("Se não executar esta configuração automática\r\ndeverá configurar o seu "
                                                "cliente manualmente.\r\n\r\nMesmo assim deseja sair?"),
                                 QMessageBox::Yes | QMessageBox::No);
    if (b != QMessageBox::Yes) return;
    // Calls the base class directly. The overridden reject would, before step 2, call this method
    // again and ask once more.
    QDialog::reject();
}

// Esc asks as Cancel does while the assistant can still be cancelled.
void ConfigWindow::reject() {
    // Before step 2, Esc only opens Cancel's question, and only while Cancel is enabled.
    if (passo < 2) {
        if (cmdCancelar->isEnabled()) cmdCancelar_Click();
        return;
    }
    QDialog::reject();
}

// The window's close box asks as Cancel does while it can be cancelled.
void ConfigWindow::closeEvent(QCloseEvent* event) {
    if (passo == 2) return QDialog::closeEvent(event);
    // The close is refused first. If the user answers Yes, QDialog::reject still closes the
    // dialog.
    event->ignore();
    if (cmdCancelar->isEnabled()) cmdCancelar_Click();
}
