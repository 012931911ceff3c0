#pragma once
// The on-line user manual, which every help button opens.
#include <QUrl>
#include <functional>

// The manual's page under the service's web address ("Endereco Web", machine-wide).
QUrl paginaAjuda();
// Opens the page; tests put their own opener in place of the desktop's.
void abrirAjuda();
void setAbridorAjuda(std::function<void(const QUrl&)> abridor);
