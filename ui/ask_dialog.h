#pragma once
// frmAsk: the relay's general message and question window, filled by setLabel.
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class AskDialog : public QDialog {
    Q_OBJECT
public:
    explicit AskDialog(QWidget* parent = nullptr);
    ~AskDialog() override;
    // Button sets: 1 Sim/Não, 2 Continuar/Cancelar, 3 Continuar only, 4 Cancelar only.
    void setLabel(const QString& labelMensagem, const QString& txtMensagem, const QString& captionForm,
                  int tipoBotoes, int idHelp = 1);

    bool respostaSim = false;  // the first button was pressed
    bool emUso = false;        // from setLabel until the window goes
    int idHelp = 1;

    QLabel* lblTexto;
    QPlainTextEdit* txtTexto;
    QPushButton* cmdSim;
    QPushButton* cmdNao;
    QPushButton* cmdAjuda;
};
