#pragma once
// Config: the assistant's one window. Step 0 chooses the mail client, step 1 the
// account, step 2 is the end page.
#include <QDesktopServices>
#include <QDialog>
#include <QUrl>
#include <functional>

#include "config/accounts.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

class ConfigWindow : public QDialog {
    Q_OBJECT
public:
    explicit ConfigWindow(QWidget* parent = nullptr);
    void cmdSeguinte_Click();
    void cmdAnterior_Click();
    void cmdCancelar_Click();
    // The manual under the machine-wide "Endereco Web", as the relay's help buttons open it.
    static QUrl paginaAjuda();
    // How the help button opens it; tests put their own in its place.
    std::function<void(const QUrl&)> abrirManual = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    QString versaoSO = QStringLiteral("NT");
    qint16 passo = 0;
    qint16 tipoCliente = 0;
    QString chaveContas;
    QList<ContaCorreio> contas;

    QGroupBox *fraCliente, *fraUtilizador, *fraFim;
    QRadioButton* opCliente[4];
    QRadioButton* opLinux[5];  // the Linux clients, above the others
    QPushButton* cmdRepor;
    QListWidget* lstUtilizadores;
    QLabel *lblEndereco, *lblServidor, *lblPorta, *lblAux2, *lblFim1, *lblFim2, *lblFim3;
    QPushButton *cmdAjuda, *cmdAnterior, *cmdSeguinte, *cmdCancelar;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void mostrarConta(int indice);
    void paginaFinal(bool anterior, const QStringList& textos = {});
    void passo0();
    void passo1();
    bool passo0Linux();
    void mostrarContas();
    void passo1Linux();
    void cmdRepor_Click();
    int linux_ = -1;  // the Linux client chosen, -1 for the others
    QString redireccionada_;  // the key of the account this run redirected
};
