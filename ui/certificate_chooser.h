#pragma once
// frmCertificados: the user's qualifying certificates, the one to sign with, and whether
// that choice stays or is asked for at every message. Only "&Ok" closes it.
#include <QDialog>

#include "platform/certificate_component.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class UserInterface;

class CertificateChooser : public QDialog {
    Q_OBJECT
public:
    // duranteEnvio: a message waits for the choice.
    CertificateChooser(CertificateComponent& certs, UserInterface& ui, const QString& remetente, bool duranteEnvio,
                       QWidget* parent = nullptr);
    void encheCombo();
    void cmdOk_Click();
    void cmdActualizar_Click();
    void importar(const QString& ficheiro);

    QLabel *lblTexto1, *lblTexto3, *lblEmissor, *lblSerial, *lblValidoDeA;
    QComboBox* cmbCertificados;
    QRadioButton* optCertificados[2];
    QPushButton *cmdOk, *cmdActualizar, *cmdImportar, *cmdAjuda;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}

private:
    void seleccionar(int index);
    void aceitar(const QString& nome, const QString& serie);

    CertificateComponent& certs_;
    UserInterface& ui_;
    QString remetente_;
    bool duranteEnvio_;
    QList<Certificado> lista_;
    QStringList series_;
    bool fechadoPorOk_ = false;
};
