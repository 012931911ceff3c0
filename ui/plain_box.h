#pragma once
// A message box with the given buttons and no icon, for the boxes whose text stands alone;
// system-modal ones also stay above other windows.
#include <QMessageBox>

inline QMessageBox::StandardButton caixaSemIcone(QWidget* parent, const QString& titulo, const QString& texto,
                                                 QMessageBox::StandardButtons botoes = QMessageBox::Ok,
                                                 bool sistema = false) {
    QMessageBox b(QMessageBox::NoIcon, titulo, texto, botoes, parent);
    if (sistema) {
        b.setWindowModality(Qt::ApplicationModal);
        b.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    return static_cast<QMessageBox::StandardButton>(b.exec());
}
