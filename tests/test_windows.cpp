// The relay's windows, clicked as a person would on the offscreen platform.
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "relay/trace.h"
#include "support.h"
#include "ui/main_window.h"
#include "ui/qt_interface.h"

namespace {
// Clicks the button with this text on the next modal box that opens.
void clickWhenShown(const QString& buttonText) {
    QTimer::singleShot(50, [buttonText] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* b : box->buttons())
            if (b->text() == buttonText) return QTest::mouseClick(b, Qt::LeftButton);
        FAIL() << "no button " << buttonText.toStdString();
    });
}
}  // namespace

TEST(MainWindow, ShowsTheTraceAndStaysOpenWhenClosed) {
    Trace trace;
    MainWindow w(trace);
    w.show();
    trace.set(QStringLiteral("À escuta na porta 25...\r\n"));
    trace.append(QStringLiteral("\r\nC2P:\tEHLO x\r\n"));
    EXPECT_TRUE(waitFor([&] { return w.txtOut()->toPlainText() == QStringLiteral("À escuta na porta 25...\n\nC2P:\tEHLO x\n"); }));
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
}

TEST(QtInterface, PromptAndQuestionsReturnWhatWasClicked) {
    QtInterface ui;
    clickWhenShown(QStringLiteral("&Sim"));
    EXPECT_TRUE(ui.ask({QStringLiteral("Aviso"), QStringLiteral("Continuar?"), QStringLiteral("ALERTA"), 1, 11}));
    clickWhenShown(QStringLiteral("Cancela&r"));
    EXPECT_FALSE(ui.ask({QStringLiteral("ALERTA"), QStringLiteral("texto"), QStringLiteral("Erro ..."), 4, 9}));

    const QList<LinhaDestinatario> rows = {{QStringLiteral("Ana"), QStringLiteral("Sempre")}};
    clickWhenShown(QStringLiteral("&Não"));
    EXPECT_EQ(ui.sendQuestion(rows, true), 2);
    clickWhenShown(QStringLiteral("&Sim"));
    EXPECT_EQ(ui.sendQuestion(rows, false), 1);
    clickWhenShown(QStringLiteral("&Cancelar"));
    EXPECT_EQ(ui.sendQuestion(rows, true), 3);

    clickWhenShown(QStringLiteral("&Cancelar"));
    EXPECT_EQ(ui.inactiveCountdown(), 3);
    clickWhenShown(QStringLiteral("&Enviar já"));
    EXPECT_EQ(ui.inactiveCountdown(), 2);
}

TEST(QtInterface, CountdownLeftAloneSendsPlainly) {
    QtInterface ui;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(ui.inactiveCountdown(), 2);
    EXPECT_GE(t.elapsed(), 5500);
}

TEST(QtInterface, QuestionTakenDownWithoutAnAnswerDoesNotSend) {
    QtInterface ui;
    QTimer::singleShot(50, [&ui] { ui.closeDialogs(); });
    EXPECT_EQ(ui.sendQuestion({{QStringLiteral("a@b.pt"), QString()}}, true), 3);
}

TEST(QtInterface, KeyPasswordIsWhatWasTypedHiddenOrNothingWhenCancelled) {
    QtInterface ui;
    auto answer = [](const QString& button, const QString& typed) {
        QTimer::singleShot(50, [button, typed] {
            auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            auto* edit = d->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            EXPECT_TRUE(d->labelText().contains(QStringLiteral("Ana Teste")));
            QTest::keyClicks(edit, typed);
            for (QPushButton* b : d->findChildren<QPushButton*>())
                if (b->text() == button) return QTest::mouseClick(b, Qt::LeftButton);
            FAIL() << "no button " << button.toStdString();
        });
    };
    answer(QStringLiteral("&Ok"), QStringLiteral("segredo"));
    EXPECT_EQ(ui.keyPassword(QStringLiteral("Ana Teste")), std::optional<QString>(QStringLiteral("segredo")));
    answer(QStringLiteral("&Cancelar"), QStringLiteral("segredo"));
    EXPECT_FALSE(ui.keyPassword(QStringLiteral("Ana Teste")));
}
