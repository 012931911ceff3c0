#pragma once
// frmActual: downloads the updater with progress, rate and time left, and can be cancelled.
#include <QDialog>

#include "update/download.h"

class QLabel;
class QProgressBar;
class QPushButton;

// The prompt that says the update failed, with what failed.
void erroActualizacao(UserInterface& ui, const QString& causa);

class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    explicit UpdateDialog(UserInterface& ui, QWidget* parent = nullptr);
    void cmdActualizar_Click();
    void cmdCancelar_Click();
    // The labels, bar and caption for this point of the transfer.
    void mostrar(const Progresso& p);
    // The updater, once every byte of it arrived; empty otherwise.
    QString actualizador() const { return actualizador_; }
    Descarga& descarga() { return descarga_; }

    QPushButton *cmdActualizar, *cmdCancelar, *cmdAjuda;
    QLabel *StatusLabel, *TimeLabel, *RateLabel;
    QProgressBar* barra;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool aDescarregar() const;

    UserInterface& ui_;
    Descarga descarga_;
    QString actualizador_;
};
