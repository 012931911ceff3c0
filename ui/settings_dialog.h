#pragma once
// frmConfiguracoes: the two servers with their ports and security, the debug log, the
// defaults, the administrator's fields and the connectivity test.
#include <QDialog>

#include "ui/connectivity_test.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget* parent = nullptr);
    void cmdOk_Click();
    void cmdRepor_Click();
    void modoAdministrador();
    void testar(bool smtp);
    TesteConectividade& teste() { return teste_; }

    QLineEdit *txtEndSMTP, *txtPortaSMTP, *txtEndZARP, *txtPortaZARP, *txtPortaLocal, *txtEmail, *txtEku;
    QComboBox *cmbSegSMTP, *cmbSegZARP;
    QLabel *lblEmail, *lblEku;
    QCheckBox* chkDepuracao;
    QCheckBox* chkArranque;  // the autostart entry, not a setting
    QPushButton *cmdTesteSMTP, *cmdTesteZARP, *cmdOk, *cmdCancelar, *cmdRepor, *cmdAjuda;
    QGroupBox* fraATestar;
    QLabel *lblAguarde, *lblResposta, *lblClique;
    QTreeWidget* lstContas;  // the redirected accounts, read-only

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mostrarAdministrador(bool sim);
    bool portaValida(QLineEdit* box, const QString& nome);

    TesteConectividade teste_;
};

// The built-in mailbox "&Repor" puts in the record when none is stored machine-wide.
inline const QString kMailboxRepor = QStringLiteral("servico@zarp.ostraline.pt");
