#pragma once
// Acting on a modal window from inside its own event loop, as a person would.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

// Runs the action on the next modal window of that kind, from inside its own event loop.
// The watch dies with the test's context, so a window that never came fails only its own test.
template <class W>
inline void quandoAberto(QObject& contexto, std::function<void(W&)> accao) {
    auto* t = new QTimer(&contexto);
    QObject::connect(t, &QTimer::timeout, t, [t, accao] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) return;
        t->stop();
        t->deleteLater();
        accao(*w);
    });
    t->start(20);
}
