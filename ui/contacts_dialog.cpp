/*
 * Shows the contact store as a three-column grid of name, address and ZARP option, and keeps grid
 * and store in step. The constructor builds the widgets, fills the grid from the store and sorts
 * it by name. Adding and changing share one editing frame: the Adicionar and Alterar handlers load
 * it and set aAlterar_, Confirmar validates the fields and writes to the store before updating the
 * grid, and Cancelar closes the frame. modoEdicao enables either the grid side or the frame, never
 * both at once. Export writes the grid's rows to a file after checking each one, and import adds
 * the file's records whose address is not yet in the grid.
 */
#include "ui/contacts_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/ansi.h"
#include "relay/user_interface.h"
#include "settings/contacts_file.h"
#include "settings/settings_record.h"
#include "ui/help.h"
#include "ui/icon_tray.h"
#include "ui/labels.h"
#include "ui/plain_box.h"
#include "ui/state_icon.h"

namespace {
// Used by both the export and the import dialog; the first filter is the one selected when the
// dialog opens.
const QString kFiltro = QStringLiteral("Ficheiro ZARP (*.zrp);;Ficheiro de Texto (*.txt)");

// The grid's columns keep their shares of its width: 2/5, 2/5 and 1/6.
class PartesColunas : public QObject {
public:
    // Parented to the grid, so the filter is deleted along with it.
    explicit PartesColunas(QTableWidget* fg) : QObject(fg), fg_(fg) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        // Integer shares of the grid's current width; for a 600-pixel grid the columns become 240,
        // 240 and 100, and the 20 pixels left over stay beyond the last column.
        if (o == fg_ && e->type() == QEvent::Resize) {
            const int w = fg_->width();
            fg_->setColumnWidth(0, w * 2 / 5);
            fg_->setColumnWidth(1, w * 2 / 5);
            fg_->setColumnWidth(2, w / 6);
        }
        // Returning false lets the grid go on to handle its own resize.
        return false;
    }

private:
    QTableWidget* fg_;
};

// A message box with the dialog's title and no icon, using the default buttons.
void caixa(QWidget* parent, const QString& texto) { caixaSemIcone(parent, kTitulo, texto); }

// Export and import failures stand above every window until answered.
void erroFicheiro(QWidget* parent, const QString& metodo, int numero, const QString& descricao) {
    caixaSemIcone(parent, kTitulo,
                  QStringLiteral("Método: %1Erro Nº %2\r\nDescrição: ").arg(metodo).arg(numero) + descricao +
                      QStringLiteral("\r\n\r\nContacte a assistencia e indique o erro"),
                  QMessageBox::Ok, true);
}
}  // namespace

// Every widget is a child of the dialog or of one of its frames, so Qt deletes them all along with
// the dialog.
ContactsDialog::ContactsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("ZARP Plug-in   [ Contactos ]"));
    setWindowIcon(iconeEstado(configuracao().estadoActivo));
    makeTopMost(this);
    fg = new QTableWidget(0, 3, this);
    fg->setHorizontalHeaderLabels({QStringLiteral("Nome"), QStringLiteral("Endereço"), QStringLiteral("Opção ZARP")});
    fg->verticalHeader()->hide();
    // Cells are never edited in place, so every change passes through the editing frame and is
    // written to the store.
    fg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fg->setSelectionBehavior(QAbstractItemView::SelectRows);
    fg->setSelectionMode(QAbstractItemView::SingleSelection);
    // Fixed sections, so the user cannot drag the column widths; only PartesColunas sets them.
    fg->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fg->installEventFilter(new PartesColunas(fg));
    // The custom policy makes the grid emit customContextMenuRequested, which the handler
    // connected below turns into menuFlex.
    fg->setContextMenuPolicy(Qt::CustomContextMenu);
    fraContactos = new QGroupBox(QStringLiteral("Contactos"), this);
    (new QVBoxLayout(fraContactos))->addWidget(fg);
    // The '&' in each caption marks the keyboard accelerator.
    auto botao = [this](const char* t) { return new QPushButton(QString::fromUtf8(t), this); };
    cmdAdicionar = botao("&Adicionar Contacto");
    cmdAlterar = botao("Al&terar Contacto");
    cmdRemover = botao("&Remover Contacto");
    cmdExportar = botao("&Exportar");
    cmdImportar = botao("&Importar");
    cmdVoltar = botao("&Voltar");
    cmdAjuda = botao("?");
    fraNovoContacto = new QGroupBox(this);
    txtNome = new QLineEdit(fraNovoContacto);
    txtEndereco = new QLineEdit(fraNovoContacto);
    cmbZarp = new QComboBox(fraNovoContacto);
    // The order must stay as it is: cmdAlterar_Click maps these texts to indexes 0, 1 and 2.
    cmbZarp->addItems({kNunca, kPerguntar, kSempre});
    cmdConfirmar = new QPushButton(QStringLiteral("Confirma&r"), fraNovoContacto);
    cmdCancelar = new QPushButton(QStringLiteral("&Cancelar"), fraNovoContacto);
    auto* e = new QGridLayout(fraNovoContacto);
    e->addWidget(rotuloVerdana(QStringLiteral("Nome"), fraNovoContacto), 0, 0);
    e->addWidget(txtNome, 0, 1);
    e->addWidget(rotuloVerdana(QStringLiteral("Endereço"), fraNovoContacto), 1, 0);
    e->addWidget(txtEndereco, 1, 1);
    e->addWidget(rotuloVerdana(QStringLiteral("ZARP"), fraNovoContacto), 2, 0);
    e->addWidget(cmbZarp, 2, 1);
    e->addWidget(cmdConfirmar, 3, 0);
    e->addWidget(cmdCancelar, 3, 1);
    // The context menu calls the same handlers as the buttons, and those act on the grid's current
    // row.
    menuFlex = new QMenu(QStringLiteral("menu"), this);
    connect(menuFlex->addAction(QStringLiteral("&Alterar")), &QAction::triggered, this, &ContactsDialog::cmdAlterar_Click);
    connect(menuFlex->addAction(QStringLiteral("&Remover")), &QAction::triggered, this, &ContactsDialog::cmdRemover_Click);

    auto* botoes = new QVBoxLayout;
    for (QPushButton* b : {cmdAdicionar, cmdAlterar, cmdRemover, cmdExportar, cmdImportar, cmdVoltar, cmdAjuda}) botoes->addWidget(b);
    botoes->addStretch();
    auto* layout = new QGridLayout(this);
    layout->addWidget(fraContactos, 0, 0);
    layout->addLayout(botoes, 0, 1);
    layout->addWidget(fraNovoContacto, 1, 0, 1, 2);
    resize(620, 440);

    connect(cmdAdicionar, &QPushButton::clicked, this, &ContactsDialog::cmdAdicionar_Click);
    connect(cmdAlterar, &QPushButton::clicked, this, &ContactsDialog::cmdAlterar_Click);
    connect(cmdRemover, &QPushButton::clicked, this, &ContactsDialog::cmdRemover_Click);
    connect(cmdConfirmar, &QPushButton::clicked, this, &ContactsDialog::cmdConfirmar_Click);
    connect(cmdCancelar, &QPushButton::clicked, this, &ContactsDialog::cmdCancelar_Click);
    // Nothing is left to save on closing, because each change was already written to the store
    // when it was confirmed.
    connect(cmdVoltar, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdAjuda, &QPushButton::clicked, this, [] { abrirAjuda(); });
    connect(cmdExportar, &QPushButton::clicked, this, [this] {
        QFileDialog d(this, QStringLiteral("Escolha o ficheiro para exportar os contactos"), pastaInicial(), kFiltro);
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setDefaultSuffix(QStringLiteral("zrp"));
        // exportar runs only when the user accepted the dialog with a file chosen; the suffix zrp
        // is added when the name has none.
        if (d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty()) exportar(d.selectedFiles().first());
    });
    connect(cmdImportar, &QPushButton::clicked, this, [this] {
        QFileDialog d(this, QStringLiteral("Escolha o ficheiro para importar os contactos"), pastaInicial(), kFiltro);
        // ExistingFile lets the user pick only files that already exist.
        d.setFileMode(QFileDialog::ExistingFile);
        d.setDefaultSuffix(QStringLiteral("zrp"));
        if (d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty()) importar(d.selectedFiles().first());
    });
    // Clicking a header sorts by that column, and ordenar also clears the selection.
    connect(fg->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int coluna) { ordenar(coluna); });
    connect(fg, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The same guard the Alterar and Remover handlers use, so the menu never opens without a
        // selected row.
        if (fg->currentRow() >= 0 && !fg->selectedItems().isEmpty()) menuFlex->popup(fg->viewport()->mapToGlobal(at));
    });
    // The grid starts enabled and the editing frame disabled.
    preencher();
    modoEdicao(false);
}

// When the store cannot be opened, a box shows error 75 with the store's own message, and the grid
// stays empty.
void ContactsDialog::preencher() {
    RegistryStore& loja = RegistryStore::of(Hive::CurrentUser);
    if (!loja.isOpen()) {
        caixaSemIcone(this, kTitulo, QStringLiteral("Metodo: erroFormContactosLoad\r\nErro: 75\r\n") + loja.lastError());
        return;
    }
    for (const QString& email : listarContactos()) {
        // A contact whose record cannot be read still gets a row, holding its address with an
        // empty name and option.
        const Contacto c = lerContacto(email).value_or(Contacto{{}, email, {}});
        acrescentar({c.nome, email, c.opcao});
    }
    // The grid is sorted by name once, after all the rows are in.
    ordenar();
}

// Appends at the bottom, which is why every caller sorts afterwards, except importar.
void ContactsDialog::acrescentar(const Contacto& c) {
    const int r = fg->rowCount();
    fg->insertRow(r);
    fg->setItem(r, 0, new QTableWidgetItem(c.nome));
    fg->setItem(r, 1, new QTableWidgetItem(c.email));
    fg->setItem(r, 2, new QTableWidgetItem(c.opcao));
}

// Clearing the current cell sets currentRow to -1, so Alterar and Remover do nothing until the
// user selects a row again.
void ContactsDialog::ordenar(int coluna) {
    fg->sortItems(coluna, Qt::AscendingOrder);
    fg->clearSelection();
    fg->setCurrentCell(-1, -1);
}

// Every cell can be read without a null check because acrescentar fills all three cells of each
// row it adds.
QList<Contacto> ContactsDialog::linhas() const {
    QList<Contacto> out;
    for (int r = 0; r < fg->rowCount(); ++r) out.append({fg->item(r, 0)->text(), fg->item(r, 1)->text(), fg->item(r, 2)->text()});
    return out;
}

bool ContactsDialog::existe(const QString& email) const {
    for (int r = 0; r < fg->rowCount(); ++r)
        if (fg->item(r, 1)->text() == email) return true;
    return false;
}

// Exactly one of the two areas can be used at a time.
void ContactsDialog::modoEdicao(bool edicao) {
    // The casts give the initializer list a single element type.
    for (QWidget* w : {static_cast<QWidget*>(fraContactos), static_cast<QWidget*>(cmdAdicionar), static_cast<QWidget*>(cmdAlterar),
                       static_cast<QWidget*>(cmdRemover), static_cast<QWidget*>(cmdExportar), static_cast<QWidget*>(cmdImportar),
                       static_cast<QWidget*>(cmdVoltar), static_cast<QWidget*>(cmdAjuda)})
        w->setEnabled(!edicao);
    fraNovoContacto->setEnabled(edicao);
}

// An index of -1 leaves the combo box empty, so Confirmar insists on a choice.
void ContactsDialog::cmdAdicionar_Click() {
    fraNovoContacto->setTitle(QStringLiteral("Adicionar Contacto"));
    aAlterar_ = false;
    txtNome->clear();
    txtEndereco->clear();
    cmbZarp->setCurrentIndex(-1);
    modoEdicao(true);
}

// Only this handler sets aAlterar_ to true, and it does so only when a row is both current and
// selected.
void ContactsDialog::cmdAlterar_Click() {
    const int r = fg->currentRow();
    if (r < 0 || fg->selectedItems().isEmpty()) return;
    fraNovoContacto->setTitle(QStringLiteral("Alterar Contacto"));
    aAlterar_ = true;
    txtNome->setText(fg->item(r, 0)->text());
    txtEndereco->setText(fg->item(r, 1)->text());
    const QString opcao = fg->item(r, 2)->text();
    // Any text other than kNunca or kPerguntar selects index 2, which is kSempre.
    cmbZarp->setCurrentIndex(opcao == kNunca ? 0 : opcao == kPerguntar ? 1 : 2);
    modoEdicao(true);
}

// Clearing the title leaves the disabled frame with no title until the next add or change.
void ContactsDialog::cmdCancelar_Click() {
    fraNovoContacto->setTitle(QString());
    modoEdicao(false);
}

void ContactsDialog::cmdConfirmar_Click() {
    static const QRegularExpression endereco(QStringLiteral("^.*@.*\\...+$"), QRegularExpression::DotMatchesEverythingOption);
    QString m;
    if (txtNome->text().isEmpty()) m = QStringLiteral("Inserir um Nome");
    else if (partiriaRegisto(txtNome->text())) m = QStringLiteral("Inserir um Nome sem \" ; \" nem mudanças de linha");
    // Only the first failing address check adds a message, while the name and option messages are
    // added independently. The name's message is followed by a plain line break, and the later
    // ones by ";" and a line break.
    if (!endereco.match(txtEndereco->text()).hasMatch())
        m += (m.isEmpty() ? QString() : QStringLiteral("\r\n")) + QStringLiteral("Inserir um Endereço válido");
    else if (!aAlterar_ && existe(txtEndereco->text()))
        m += (m.isEmpty() ? QString() : QStringLiteral(";\r\n")) + QStringLiteral("Inserir um Endereço que ainda não exista");
    else if (partiriaRegisto(txtEndereco->text()))
        m += (m.isEmpty() ? QString() : QStringLiteral(";\r\n")) + QStringLiteral("Inserir um Endereço sem \" ; \" nem mudanças de linha");
    else if (!cabeEmAnsi(txtEndereco->text()))
        m += (m.isEmpty() ? QString() : QStringLiteral(";\r\n")) +
             QStringLiteral("Inserir um Endereço só com letras que o ficheiro de contactos guarde");
    if (cmbZarp->currentIndex() < 0)
        m += (m.isEmpty() ? QString() : QStringLiteral(";\r\n")) + QStringLiteral("Escolher uma opção para ZARP");
    // When any message was gathered, the box lists them, nothing is written and the frame stays
    // open for correction.
    if (!m.isEmpty()) return caixa(this, QStringLiteral("Faltam dados:\r\n\r\n") + m);
    // The option is stored as the combo box's text, the same text the grid shows.
    const Contacto c{txtNome->text(), txtEndereco->text(), cmbZarp->currentText()};
    if (aAlterar_) {
        // The grid is disabled while the frame is open, so currentRow is still the row that
        // Alterar loaded. The record is written first, and then that row is replaced by a fresh
        // one.
        gravarContacto(c);
        fg->removeRow(fg->currentRow());
    } else {
        criarContacto(c);
    }
    // The new or changed row goes to the bottom, and sorting by name moves it to its place before
    // the frame closes.
    acrescentar(c);
    ordenar();
    cmdCancelar_Click();
}

void ContactsDialog::cmdRemover_Click() {
    const int r = fg->currentRow();
    if (r < 0 || fg->selectedItems().isEmpty()) return;
    const QString nome = fg->item(r, 0)->text();
    const QString email = fg->item(r, 1)->text();
    // Nothing is removed unless the answer is Yes.
    const auto b = caixaSemIcone(this, QStringLiteral("ZARP Plug-in [Eliminar Contacto]"),
                                 QStringLiteral("Deseja elminar o contacto ?\r\n\r\nNome: ") + nome + QStringLiteral("\r\nEmail: ") + email,
                                 QMessageBox::Yes | QMessageBox::No);
    if (b != QMessageBox::Yes) return;
    // A nonzero result from apagarContacto leaves the row in the grid, so the grid keeps matching
    // the store.
    if (apagarContacto(email) != 0) {
        QMessageBox::warning(this, kTitulo, QStringLiteral("Erro ao remover contacto"));
        return;
    }
    fg->removeRow(r);
    ordenar();
}

// With no stored folder, the file dialogs open in the application's directory.
QString ContactsDialog::pastaInicial() const {
    const QString p = lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("UltimaDir"));
    return p.isEmpty() ? QCoreApplication::applicationDirPath() : p;
}

void ContactsDialog::lembrarPasta(const QString& ficheiro) {
    // Stores the chosen file's folder with a trailing slash; for example "/home/u/docs/c.zrp" is
    // stored as "/home/u/docs/".
    gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("UltimaDir"), QFileInfo(ficheiro).absolutePath() + QLatin1Char('/'));
}

// Every row is checked before anything is written, and the first contact that fails is named in
// the box, which abandons the export.
void ContactsDialog::exportar(const QString& ficheiro) {
    for (const Contacto& c : linhas()) {
        if (partiriaRegisto(c.nome) || partiriaRegisto(c.email))
            return caixa(this, QStringLiteral("O contacto ") + c.email +
                                   QStringLiteral(" tem \" ; \" ou uma mudança de linha no nome ou no endereço.\r\n"
                                                  "Altere-o antes de exportar."));
        // The name and the address are checked together, since both go into the file.
        if (cabeEmAnsi(c.nome + c.email)) continue;
        return caixa(this, QStringLiteral("O contacto ") + c.email +
                               QStringLiteral(" tem letras que o ficheiro de contactos não guarda.\r\nAltere-o antes de exportar."));
    }
    // The rows are serialised in the order the grid shows them.
    const QByteArray texto = textoContactos(linhas());
    auto erro = [this](const QString& descricao) { erroFicheiro(this, QStringLiteral("Exportar"), 75, descricao); };
    // An existing file is first copied to a name ending in ".old", such as "c.zrp.old", and any
    // earlier copy is removed. If that copy cannot be made, the file is not touched.
    const QString antigo = ficheiro + QStringLiteral(".old");
    if (QFile::exists(ficheiro) && ((QFile::exists(antigo) && !QFile::remove(antigo)) || !QFile::copy(ficheiro, antigo)))
        return erro(QStringLiteral("Não foi possível guardar a cópia ") + antigo);
    QFile f(ficheiro);
    // A short write counts as a failure; the box shows the file's error text.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(texto) != texto.size()) return erro(f.errorString());
    f.close();
    caixa(this, QStringLiteral("Lista de contactos exportada"));
    // The folder is remembered only after a successful export.
    lembrarPasta(ficheiro);
}

// Records already in the grid stay as they are; a malformed record ends the import,
// keeping what came before it.
void ContactsDialog::importar(const QString& ficheiro) {
    // A file that cannot be opened ends the import with error 53, and neither the grid nor the
    // store changes.
    QFile f(ficheiro);
    if (!f.open(QIODevice::ReadOnly)) {
        return erroFicheiro(this, QStringLiteral("Importar"), 53, f.errorString());
    }
    // lerContactos returns the records that come before any malformed one, together with a
    // positive linhaErro when it found one.
    const LeituraContactos lidos = lerContactos(f.readAll());
    for (const Contacto& c : lidos.contactos) {
        // Because the rows added by this loop are checked too, an address repeated within the file
        // is imported only once.
        if (existe(c.email)) continue;
        // Each new record goes to the store before it reaches the grid; the grid is not sorted
        // afterwards, so new rows stay at the bottom until the next sort.
        criarContacto(c);
        acrescentar(c);
    }
    // The records before the bad line are already in both the store and the grid when this error
    // is shown.
    if (lidos.linhaErro > 0) {
        return erroFicheiro(this, QStringLiteral("Importar"), 9,
                            QStringLiteral("Registo inválido na linha %1 do ficheiro").arg(lidos.linhaErro));
    }
    // The success box appears only when the grid has rows, but the folder is remembered even when
    // no record was new.
    if (fg->rowCount() > 0) caixa(this, QStringLiteral("Lista de contactos importada"));
    lembrarPasta(ficheiro);
}
