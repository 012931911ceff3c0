#pragma once
// The relay's message labels: Verdana, wrapped.
#include <QLabel>

inline QLabel* rotuloVerdana(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(QFont(QStringLiteral("Verdana")));
    l->setWordWrap(true);
    return l;
}
