#pragma once
// The dialogs' row of buttons: help (and the like) on the left, the actions on the right.
#include <QHBoxLayout>
#include <QWidget>
#include <initializer_list>

inline QHBoxLayout* filaBotoes(std::initializer_list<QWidget*> esquerda, std::initializer_list<QWidget*> direita) {
    auto* fila = new QHBoxLayout;
    for (QWidget* w : esquerda) fila->addWidget(w);
    fila->addStretch();
    for (QWidget* w : direita) fila->addWidget(w);
    return fila;
}
