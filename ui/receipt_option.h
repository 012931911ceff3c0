#pragma once
// frmRecibo: whether read receipts go with ZARP ("Recibo": 0 ask, 1 never, 2 always).
#include <QDialog>

class QComboBox;
class QPushButton;

class ReceiptOption : public QDialog {
    Q_OBJECT
public:
    explicit ReceiptOption(QWidget* parent = nullptr);
    QComboBox* cmbZARP;
    QPushButton* cmdOk;
    QPushButton* cmdCancelar;
};
