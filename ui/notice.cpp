/*
 * Shows a frameless notice that takes no focus in the bottom-right corner of the screen's free
 * area, fading it by stepping a transparency level on one timer. inicio starts the fade-in. fim
 * turns the same timer into a three-second wait and then a fade-out. A double click on the text
 * hides the notice at once.
 */
#include "ui/notice.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <cmath>

#include "settings/settings_record.h"
#include "ui/icon_tray.h"
#include "ui/state_icon.h"

qint16 definirTransparencia(QWidget* window, int nivel) {
    // Level 25 gives 0.75 × 255 = 191.25, applied as 191; level 100 gives 0. A level of 101 gives
    // −3 and −1 gives 258, so both are refused with 1.
    const double alfa = std::nearbyint((100.0 - nivel) / 100.0 * 255.0);  // halves to even
    if (alfa < 0 || alfa > 255) return 1;
    window->setWindowOpacity(alfa / 255.0);
    return 0;
}

Notice::Notice(QWidget* parent)
    : QWidget(parent), Label1(new QLabel(QStringLiteral("A enviar mensagem ..."), this)), Image1(new QLabel(this)) {
    setWindowTitle(QStringLiteral("ZARP"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    Label1->setFont(QFont(QStringLiteral("Verdana"), 10, QFont::Bold));
    Label1->installEventFilter(this);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(Image1);
    layout->addWidget(Label1, 1);
    setStyleSheet(QStringLiteral("Notice { background: #fffbe6; border: 1px solid #8a8a8a; }"));
    setFixedSize(300, 76);
    connect(&Timer1, &QTimer::timeout, this, &Notice::tick);
}

void Notice::setCaption(const QString& strCap) { Label1->setText(QString(strCap).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))); }

void Notice::inicio() {
    const QRect area = (screen() ? screen() : QGuiApplication::primaryScreen())->availableGeometry();
    // right() and bottom() are the last pixels inside the area, hence the +1 to reach the edges.
    move(area.right() + 1 - width(), area.bottom() + 1 - height());
    Image1->setPixmap(iconeEstado(configuracao().estadoActivo).pixmap(48, 48));
    aAparecer = true;
    nivel = 100;
    definirTransparencia(this, nivel);
    // The 1 ms interval runs the 75 steps from 100 down to 25 about as fast as the timer allows.
    Timer1.start(1);
    makeTopMost(this);
    show();
}

void Notice::fim() {
    aAparecer = false;
    // The first timeout after fim comes 3000 ms later. tick then sets 35 ms, so fading out from 25
    // takes 75 steps of 35 ms.
    Timer1.start(3000);
}

// Fades in to 75 % opaque and stays; after fim, waits, then fades out and closes.
void Notice::tick() {
    if (aAparecer) {
        // At 25 the timer stops, and the notice holds 75 % opacity until fim.
        if (nivel > 25) --nivel;
        else Timer1.stop();
    } else if (nivel < 100) {
        ++nivel;
        Timer1.setInterval(35);
    } else {
        Timer1.stop();
        makeNotTopMost(this);
        hide();
    }
    definirTransparencia(this, nivel);
}

bool Notice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label1 && event->type() == QEvent::MouseButtonDblClick) {
        // fim flips the direction, but the timer is stopped straight away and the window hidden,
        // so no fade runs. The event is consumed.
        fim();
        Timer1.stop();
        hide();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
