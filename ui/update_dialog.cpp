/*
 * Downloads the updater into the program folder and accepts the dialog only when the file arrived
 * and its signature was verified; actualizador() then holds its path. Descarga's signals drive the
 * status text, the progress bar, the time and rate labels and the caption through mostrar. The
 * disabled start button marks a download in progress, so Cancel, Esc and the close box either
 * close the dialog at once or ask the download to stop.
 */
#include "ui/update_dialog.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/button_row.h"
#include "ui/help.h"
#include "ui/icon_tray.h"
#include "ui/labels.h"
#include "update/http_request.h"
#include "update/progress_text.h"
#include "update/updater_signature.h"
#include "update/version_check.h"

namespace {
// For example, 3 MB of 4 MB gives 0.75 × 10000 = 7500 on the bar.
constexpr int kEscalaBarra = 10000;  // the bar counts in ten-thousandths, whatever the size
}

UpdateDialog::UpdateDialog(UserInterface& ui, QWidget* parent) : QDialog(parent), ui_(ui), descarga_(ui) {
    setWindowTitle(QStringLiteral("Actualização"));
    makeTopMost(this);
    auto* lblTexto = rotuloVerdana(QStringLiteral("Existe uma versão mais recente do ZARP Plug-in."), this);
    StatusLabel = rotuloVerdana(QStringLiteral("Prima \"Iniciar actualização\" para começar"), this);
    barra = new QProgressBar(this);
    barra->setRange(0, kEscalaBarra);
    barra->setValue(0);
    barra->setTextVisible(false);
    TimeLabel = new QLabel(this);
    RateLabel = new QLabel(this);
    cmdActualizar = new QPushButton(QStringLiteral("&Iniciar actualização"), this);
    cmdCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    cmdAjuda = new QPushButton(QStringLiteral("?"), this);
    cmdActualizar->setDefault(true);

    auto* botoes = filaBotoes({cmdAjuda}, {cmdActualizar, cmdCancelar});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTexto);
    layout->addWidget(StatusLabel);
    layout->addWidget(barra);
    layout->addWidget(TimeLabel);
    layout->addWidget(RateLabel);
    layout->addLayout(botoes);
    setMinimumWidth(440);

    connect(cmdActualizar, &QPushButton::clicked, this, &UpdateDialog::cmdActualizar_Click);
    connect(cmdCancelar, &QPushButton::clicked, this, &UpdateDialog::cmdCancelar_Click);
    connect(cmdAjuda, &QPushButton::clicked, this, [] { abrirAjuda(); });
    connect(&descarga_, &Descarga::estado, StatusLabel, &QLabel::setText);
    connect(&descarga_, &Descarga::progresso, this, &UpdateDialog::mostrar);
    connect(&descarga_, &Descarga::limpar, this, [this] {
        TimeLabel->clear();
        RateLabel->clear();
    });
    // adjustSize runs first so that rect() has the final size before the dialog is centred on the
    // primary screen's free area.
    if (const QScreen* ecra = QGuiApplication::primaryScreen()) {
        adjustSize();
        move(ecra->availableGeometry().center() - rect().center());
    }
}

void erroActualizacao(UserInterface& ui, const QString& causa) {
    ui.ask({QStringLiteral("\r\n\r\nNão foi possivel efectuar o Update"), causa, QStringLiteral("Erro - Actualização"), 3, 6});
}

// The start button is disabled when a download begins and is never re-enabled here, so this stays
// true until the dialog closes.
bool UpdateDialog::aDescarregar() const { return !cmdActualizar->isEnabled(); }

void UpdateDialog::cmdActualizar_Click() {
    cmdActualizar->setEnabled(false);
    const QString pasta = pastaPrograma();
    const QString destino = pasta + QStringLiteral("/updt.exe");
    // Old copies of the updater and of zarpp.nov are removed first, so a file left over from an
    // earlier attempt is never taken for this one.
    QFile::remove(destino);
    QFile::remove(pasta + QStringLiteral("/zarpp.nov"));
    StatusLabel->setText(QStringLiteral("A preparar a actualização..."));
    const QString caminho = caminhoActualizador(versaoPrograma());
    const QString erro = QStringLiteral("Erro ao executar download (Updater)!");
    if (!descarga_.executar(enderecoServidor(caminho), destino)) {
        erroActualizacao(ui_, erro);
    } else if (const QString porque = verificarActualizador(caminho, destino); !porque.isEmpty()) {
        // Anyone on the path could have put it there: it is neither kept nor run.
        QFile::remove(destino);
        erroActualizacao(ui_, erro + QStringLiteral("\r\nA assinatura do programa de actualização não foi verificada.\r\n") + porque);
    } else {
        actualizador_ = destino;
    }
    // actualizador_ is set only on the success path, so any failure or cancel ends the dialog as
    // Rejected.
    done(actualizador_.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
}

void UpdateDialog::cmdCancelar_Click() {
    // Before a download starts, Cancel closes at once; during one, it only asks Descarga to stop,
    // and cmdActualizar_Click then closes the dialog.
    if (!aDescarregar()) return done(QDialog::Rejected);
    StatusLabel->setText(QStringLiteral("A Cancelar..."));
    descarga_.cancelar();
}

// Esc and the close box do what Cancel does; the download then closes the dialog itself.
void UpdateDialog::reject() { cmdCancelar_Click(); }

void UpdateDialog::closeEvent(QCloseEvent* e) {
    // The close box never closes the window directly; closing is left to the cancel path.
    e->ignore();
    cmdCancelar_Click();
}

void UpdateDialog::mostrar(const Progresso& p) {
    TimeLabel->setText(FormatTime(p.tempoRestante) + QStringLiteral(" (") + FormatFileSize(double(p.posicao)) +
                       QStringLiteral(" of ") + FormatFileSize(double(p.total)) + QStringLiteral(" copiado)"));
    RateLabel->setText(FormatFileSize(p.taxa, QStringLiteral("###.0")) + QStringLiteral("/Sec"));
    // A total of 0 gives a fraction of 0 instead of dividing by zero.
    const double fraccao = p.total > 0 ? double(p.posicao) / double(p.total) : 0.0;
    barra->setValue(int(fraccao * kEscalaBarra));
    setWindowTitle(formatar(fraccao, QStringLiteral("##0%")) + QStringLiteral(" da actualização completa"));
}
