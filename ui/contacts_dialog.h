#pragma once
// frmContactos: the contact store in a grid, with add, change, remove, and the list
// exported to or imported from a contacts file. Every change goes to the store at once.
#include <QDialog>

#include "settings/contacts.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;

class ContactsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ContactsDialog(QWidget* parent = nullptr);
    void cmdAdicionar_Click();
    void cmdAlterar_Click();
    void cmdRemover_Click();
    void cmdConfirmar_Click();
    void cmdCancelar_Click();
    // With a file already chosen (the buttons ask for one first).
    void exportar(const QString& ficheiro);
    void importar(const QString& ficheiro);
    // The data rows as shown, top to bottom.
    QList<Contacto> linhas() const;

    QTableWidget* fg;
    QGroupBox *fraContactos, *fraNovoContacto;
    QLineEdit *txtNome, *txtEndereco;
    QComboBox* cmbZarp;
    QPushButton *cmdAdicionar, *cmdAlterar, *cmdRemover, *cmdExportar, *cmdImportar, *cmdVoltar, *cmdAjuda, *cmdConfirmar,
        *cmdCancelar;
    QMenu* menuFlex;

private:
    void preencher();
    void acrescentar(const Contacto& c);
    void ordenar(int coluna = 0);
    void modoEdicao(bool edicao);
    bool existe(const QString& email) const;
    QString pastaInicial() const;
    void lembrarPasta(const QString& ficheiro);

    bool aAlterar_ = false;
};
