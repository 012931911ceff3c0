/*
 * Lets the user choose how read receipts are sent. It reads the stored "Recibo" value under the
 * current user's kChaveZarp key when opened, and writes both that value and the in-memory settings
 * only on Ok.
 */
#include "ui/receipt_option.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "settings/registo.h"
#include "settings/settings_record.h"
#include "ui/icon_tray.h"

ReceiptOption::ReceiptOption(QWidget* parent)
    : QDialog(parent), cmbZARP(new QComboBox(this)), cmdOk(new QPushButton(QStringLiteral("&Ok"), this)),
      cmdCancelar(new QPushButton(QStringLiteral("&Cancelar"), this)) {
    setWindowTitle(QStringLiteral("ZARP Plug-in [Avançadas]"));
    makeTopMost(this);
    cmbZARP->addItems({QStringLiteral("Perguntar"), QStringLiteral("Nunca"), QStringLiteral("Sempre")});
    bool ok = false;
    // A missing value reads as "0".
    const int stored = lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Recibo"), QStringLiteral("0")).toInt(&ok);
    // A stored value that is no number selects nothing; one out of range is "Perguntar".
    cmbZARP->setCurrentIndex(!ok ? -1 : stored >= 1 && stored < 3 ? stored : 0);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Desejo enviar recibos de leitura através do serviço ZARP "), this), 0, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Escolha a opção para o envio de recibos"), this), 1, 0, 1, 2);
    layout->addWidget(cmbZARP, 2, 0, 1, 2);
    layout->addWidget(cmdOk, 3, 0);
    layout->addWidget(cmdCancelar, 3, 1);
    connect(cmdOk, &QPushButton::clicked, this, [this] {
        if (cmbZARP->currentIndex() < 0) return reject();  // nothing chosen: nothing to write
        // The combo's index is stored as the code, so the list order must match the codes 0, 1 and
        // 2.
        configuracao().recibo = static_cast<qint16>(cmbZARP->currentIndex());
        gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Recibo"), QString::number(cmbZARP->currentIndex()));
        accept();
    });
    connect(cmdCancelar, &QPushButton::clicked, this, &QDialog::reject);
}
