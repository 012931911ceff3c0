/*
 * Lists the signing certificates found for the sender in a combo box and shows the issuer, serial
 * and validity of the one picked. The chosen name and serial are stored in configuracao() with an
 * always/ask flag. encheCombo fills lista_ and the parallel series_ list, and seleccionar shows
 * the details. aceitar is the only path that saves and closes: it writes the settings through
 * gravarCertificado and sets fechadoPorOk_, which closeEvent needs. Actualizar and every import
 * refill the list and check ask mode.
 */
#include "ui/certificate_chooser.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "certs/certificador.h"
#include "certs/tool/certs_commands.h"
#include "settings/settings_record.h"
#include "ui/button_row.h"
#include "ui/help.h"
#include "ui/labels.h"
#include "ui/plain_box.h"
#include "ui/icon_tray.h"

namespace {
// Converted to local time before the date is taken, then shown in the locale's short date form.
QString dataCurta(const QDateTime& t) { return QLocale().toString(t.toLocalTime().date(), QLocale::ShortFormat); }
}  // namespace

CertificateChooser::CertificateChooser(CertificateComponent& certs, UserInterface& ui, const QString& remetente,
                                       bool duranteEnvio, QWidget* parent)
    : QDialog(parent), certs_(certs), ui_(ui), remetente_(remetente), duranteEnvio_(duranteEnvio) {
    setWindowTitle(kTitulo);
    makeTopMost(this);
    lblTexto1 = rotuloVerdana(QStringLiteral("Foi detectado mais do que um Certificado Digital que lhe possibilita a utilização do servico "), this);
    auto* lbltexto2 = rotuloVerdana(QStringLiteral("Zona Autenticada de Registo Postal (ZARP)"), this);
    lblTexto3 = rotuloVerdana(QStringLiteral("Escolha o certificado que pretende utilizar:"), this);
    cmbCertificados = new QComboBox(this);
    lblEmissor = rotuloVerdana({}, this);
    lblSerial = rotuloVerdana({}, this);
    lblValidoDeA = rotuloVerdana({}, this);
    optCertificados[0] = new QRadioButton(QStringLiteral("Utilizar sempre este certificado"), this);
    optCertificados[1] = new QRadioButton(QStringLiteral("Perguntar sempre ao enviar"), this);
    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdActualizar = new QPushButton(QStringLiteral("&Actualizar"), this);
    cmdImportar = new QPushButton(QStringLiteral("&Importar..."), this);
    cmdImportar->setToolTip(QStringLiteral("Importar um certificado pessoal (PKCS #12 ou PEM)"));
    cmdAjuda = new QPushButton(QStringLiteral("?"), this);

    auto* fra = new QGroupBox(QStringLiteral("Certificados"), this);
    auto* g = new QGridLayout(fra);
    g->addWidget(cmbCertificados, 0, 0, 1, 2);
    g->addWidget(cmdImportar, 0, 2);
    g->addWidget(rotuloVerdana(QStringLiteral("Emitido por: "), fra), 1, 0);
    g->addWidget(lblEmissor, 1, 1, 1, 2);
    g->addWidget(rotuloVerdana(QStringLiteral("Nº de Série: "), fra), 2, 0);
    g->addWidget(lblSerial, 2, 1, 1, 2);
    g->addWidget(rotuloVerdana(QStringLiteral("Validade: "), fra), 3, 0);
    g->addWidget(lblValidoDeA, 3, 1, 1, 2);
    auto* botoes = filaBotoes({cmdAjuda}, {cmdActualizar, cmdOk});
    auto* layout = new QVBoxLayout(this);
    for (QWidget* w : {static_cast<QWidget*>(lblTexto1), static_cast<QWidget*>(lbltexto2), static_cast<QWidget*>(lblTexto3),
                       static_cast<QWidget*>(fra), static_cast<QWidget*>(optCertificados[0]),
                       static_cast<QWidget*>(optCertificados[1])})
        layout->addWidget(w);
    layout->addLayout(botoes);

    // This does not fire while encheCombo fills the list, but the setCurrentIndex below does, and
    // it fills the detail labels.
    connect(cmbCertificados, &QComboBox::currentIndexChanged, this, &CertificateChooser::seleccionar);
    // The radio buttons update the settings at once. aceitar writes the same pair again from
    // whichever button is checked, so setChecked calls, which do not emit clicked, only count
    // there.
    connect(optCertificados[0], &QRadioButton::clicked, this, [] {
        configuracao().xekCertificado = true;
        configuracao().askCertificado = false;
    });
    connect(optCertificados[1], &QRadioButton::clicked, this, [] {
        configuracao().xekCertificado = false;
        configuracao().askCertificado = true;
    });
    connect(cmdOk, &QPushButton::clicked, this, &CertificateChooser::cmdOk_Click);
    connect(cmdActualizar, &QPushButton::clicked, this, &CertificateChooser::cmdActualizar_Click);
    connect(cmdAjuda, &QPushButton::clicked, this, [] { abrirAjuda(); });
    connect(cmdImportar, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("Escolha o certificado a importar"), QString(),
                                                       QStringLiteral("Certificados (*.p12 *.pfx *.pem)"));
        if (!f.isEmpty()) importar(f);
    });

    encheCombo();
    Configuracao& c = configuracao();
    // With no certificate at all, ask mode is forced.
    if (lista_.isEmpty()) {
        c.askCertificado = true;
        c.xekCertificado = false;
    }
    if (c.xekCertificado) optCertificados[0]->setChecked(true);
    // Ask mode, or an incomplete stored pair, leaves the combo with no selection. Otherwise the
    // entry whose serial and displayed text both equal the stored ones is selected; with no match,
    // nothing is.
    if (c.askCertificado || c.nomeCertificado.isEmpty() || c.serieCertificado.isEmpty()) {
        optCertificados[1]->setChecked(true);
        return;
    }
    for (int i = 0; i < lista_.size(); ++i) {
        if (series_[i] != c.serieCertificado || cmbCertificados->itemText(i) != c.nomeCertificado) continue;
        cmbCertificados->setCurrentIndex(i);
        return;
    }
}

void CertificateChooser::encheCombo() {
    RunError erro;
    // On failure the error is shown and the list becomes empty rather than keeping the previous
    // one.
    const auto lidos = GetCertificados(certs_, ui_, remetente_, configuracao().eku, &erro);
    if (!lidos)
        ui_.messageBox({kTitulo, QStringLiteral("Metodo: encheCombo\r\nErro: %1\r\n").arg(erro.number) + erro.description,
                        Icone::Exclamacao, true});
    lista_ = lidos.value_or(QList<Certificado>{});
    series_.clear();
    // Blocks currentIndexChanged, so clearing, refilling and the reset to -1 do not call
    // seleccionar, and the detail labels keep their old text.
    const QSignalBlocker b(cmbCertificados);
    cmbCertificados->clear();
    for (const Certificado& c : lista_) {
        // A card's or Thunderbird's certificate says where it lives.
        cmbCertificados->addItem(c.lugar.isEmpty() ? c.subjectName : QStringLiteral("%1 — %2").arg(c.subjectName, c.lugar));
        // series_ grows in step with lista_, so an index means the same certificate in both.
        series_ << c.serialNumber;
    }
    cmbCertificados->setCurrentIndex(-1);
    lblTexto1->setText(lista_.isEmpty()
                           ? QStringLiteral("Não foi encontrado nenhum certificado válido que lhe permita utilizar o serviço ZARP")
                       : lista_.size() == 1
                           ? QStringLiteral("Selecione o modo com pretende utilizar para o seu certificado no ZARP Plug-in")
                           : QStringLiteral("Foi detectado mais do que um Certificado Digital que lhe possibilita a utilização do servico "));
    // The line asking the user to choose is shown only when there are two or more certificates.
    lblTexto3->setVisible(lista_.size() >= 2);
}

void CertificateChooser::seleccionar(int index) {
    // Index -1 comes from an emptied or reset combo.
    if (index < 0 || index >= lista_.size()) return;
    const Certificado& c = lista_[index];
    lblEmissor->setText(c.issuerName);
    lblSerial->setText(c.serialNumber);
    lblValidoDeA->setText(dataCurta(c.validFrom) + QStringLiteral(" a ") + dataCurta(c.validTo));
}

void CertificateChooser::cmdActualizar_Click() {
    encheCombo();
    if (lista_.isEmpty()) {
        configuracao().askCertificado = true;
        configuracao().xekCertificado = false;
    }
    for (QLabel* l : {lblEmissor, lblSerial, lblValidoDeA}) l->clear();
    optCertificados[1]->setChecked(true);
}

void CertificateChooser::aceitar(const QString& nome, const QString& serie) {
    Configuracao& c = configuracao();
    // An empty name forgets the stored certificate. A non-empty name is stored only if some listed
    // certificate's subject contains it, ignoring case, and has exactly this serial; otherwise the
    // stored pair is left as it was.
    if (nome.isEmpty()) {
        c.nomeCertificado.clear();
        c.serieCertificado.clear();
    }
    for (const Certificado& cert : lista_) {
        if (!nome.isEmpty() && cert.subjectName.contains(nome, Qt::CaseInsensitive) && cert.serialNumber == serie) {
            c.nomeCertificado = nome;
            c.serieCertificado = serie;
        }
    }
    const bool sempre = optCertificados[0]->isChecked();
    c.xekCertificado = sempre;
    c.askCertificado = !sempre;
    // The settings are saved before the window is accepted.
    gravarCertificado(c);
    fechadoPorOk_ = true;
    accept();
}

void CertificateChooser::cmdOk_Click() {
    const bool seleccionado = cmbCertificados->currentIndex() >= 0;
    // While a message waits, Ok with no choice asks again. Cancel saves an empty choice and
    // closes; Ok keeps the window open.
    if (duranteEnvio_ && !seleccionado) {
        const auto b = caixaSemIcone(this, kTitulo, QStringLiteral("Para utilizar o serviço ZARP\r\ntem que escolher um certificado"),
                                     QMessageBox::Ok | QMessageBox::Cancel);
        if (b == QMessageBox::Cancel) aceitar({}, {});
        return;
    }
    // Outside sending, ask mode closes with the stored certificate cleared, whatever the combo
    // shows.
    if (!duranteEnvio_ && optCertificados[1]->isChecked()) return aceitar({}, {});
    if (!seleccionado) return;
    // The serial comes from the detail label filled by seleccionar, so it belongs to the current
    // entry.
    aceitar(cmbCertificados->currentText(), lblSerial->text());
}

// As zarp-certs import does it, into "My"; the list is filled again afterwards.
void CertificateChooser::importar(const QString& ficheiro) {
    // Passwords for protected keys are asked through the UI. The importer's output and errors are
    // shown together, whatever the outcome.
    const CertsOutput r = certsImport(QStringLiteral("My"), ficheiro, [this](const QString& f) -> std::optional<QString> {
        return ui_.keyPassword(f);
    });
    QMessageBox::information(this, kTitulo, QString(r.out + r.err).trimmed());
    cmdActualizar_Click();
}

void CertificateChooser::closeEvent(QCloseEvent* event) {
    // Close requests are refused until aceitar has run. reject is overridden to do nothing, so
    // Escape does not close the window either.
    if (!fechadoPorOk_) return event->ignore();
    QDialog::closeEvent(event);
}
