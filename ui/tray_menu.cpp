/*
 * Builds the tray menu: six top-level items whose second-to-last slot is replaced by a settings
 * sub-menu of five items. Each item is connected by its position to zarpMenu_Click or
 * menuConfiguracoes_Click, which run the matching AccoesMenu function through correr. An action
 * that was never set gives a notice instead of doing nothing. While aEnviar reports a send, the
 * top-level items only show the busy notice; the sub-menu has no such check.
 */
#include "ui/tray_menu.h"

#include <QMessageBox>

#include "ui/ask_dialog.h"
#include "ui/dialog_flag.h"
#include "ui/receipt_option.h"

namespace {
void mostrarAsk(QWidget* parent, const QString& label, const QString& texto, const QString& titulo) {
    AskDialog d(parent);
    d.setLabel(label, texto, titulo, 3, 1);
    d.exec();
}

// What a later version brings is said, never silently skipped.
void correr(const std::function<void()>& accao, QWidget* parent) {
    if (accao) return accao();
    QMessageBox::information(parent, QStringLiteral("ZARP Plug-in"),
                             QStringLiteral("Esta opção ainda não está disponível nesta versão."));
}
}  // namespace

void avisoOcupado(QWidget* parent) {
    mostrarAsk(parent, QStringLiteral("A enviar mensagem..."),
               QStringLiteral("De momento não pode efectuar alterações.\r\nAguarde que as mensagens sejam enviadas."),
               QStringLiteral("Aguarde..."));
}

void acercaDe(QWidget* parent) {
    // Held for as long as the about box is open.
    DialogoAberto aberto;
    mostrarAsk(parent, QStringLiteral("ZARP Plug-in"),
               QStringLiteral("Versão: %1.%2\r\nRevisão: %3\r\n\r\n").arg(ZARP_VERSION_MAJOR).arg(ZARP_VERSION_MINOR)
                       .arg(ZARP_VERSION_REVISION) +
                   QStringLiteral("Envio de correio electrónico assinado através do serviço ZARP.\r\n"
                                  "Ostraline — todos os direitos reservados."),
               QStringLiteral("Acerca"));
}

TrayMenu::TrayMenu(AccoesMenu accoes, QWidget* parent) : QMenu(QStringLiteral("&Menu"), parent), accoes_(std::move(accoes)) {
    const QStringList nomes = {QStringLiteral("&Abrir"), QStringLiteral("Alterar &Estado"), QStringLiteral("&Configurações"),
                               QStringLiteral("Contacto&s"), QStringLiteral("A&cerca"), QStringLiteral("&Sair")};
    // Takes its title from nomes[2], so the sub-menu stands in the third top-level slot.
    QMenu* sub = new QMenu(nomes[2], this);
    const QStringList subNomes = {QStringLiteral("Actualiza&r"), QStringLiteral("&Avançadas"),
                                  QStringLiteral("&Certificados"), QStringLiteral("&Servidores"),
                                  QStringLiteral("Verificar agora")};
    for (int i = 0; i < subNomes.size(); ++i) {
        menuConfiguracoes << sub->addAction(subNomes[i]);
        connect(menuConfiguracoes.last(), &QAction::triggered, this, [this, i] { menuConfiguracoes_Click(i); });
    }
    for (int i = 0; i < nomes.size(); ++i) {
        // The sub-menu's action takes index 2 in zarpMenu so that later indices still match nomes;
        // it is not connected, so zarpMenu_Click never receives 2.
        zarpMenu << (i == 2 ? addMenu(sub) : addAction(nomes[i]));
        if (i == 2) continue;
        connect(zarpMenu.last(), &QAction::triggered, this, [this, i] { zarpMenu_Click(i); });
    }
}

// Depends on zarpMenu[1] being the "Alterar Estado" item.
void TrayMenu::setEstado(bool activo) { zarpMenu[1]->setText(activo ? QStringLiteral("&Desactivar") : QStringLiteral("&Activar")); }

void TrayMenu::zarpMenu_Click(int index) {
    // The busy check comes before any item is handled, including Sair and the about box.
    if (accoes_.aEnviar && accoes_.aEnviar()) return avisoOcupado(parentWidget());
    switch (index) {
    case 0: return correr(accoes_.abrir, parentWidget());
    case 1: {
        DialogoAberto aberto;
        return correr(accoes_.alternarEstado, parentWidget());
    }
    case 3: return correr(accoes_.contactos, parentWidget());
    case 4: return acercaDe(parentWidget());
    case 5: return correr(accoes_.sair, parentWidget());
    default: return;
    }
}

// No busy check here, so these items run even while a message is being sent.
void TrayMenu::menuConfiguracoes_Click(int index) {
    DialogoAberto aberto;
    switch (index) {
    case 0: return correr(accoes_.actualizar, parentWidget());
    case 1: {
        // The advanced options open their dialog directly rather than through an AccoesMenu
        // function.
        ReceiptOption d(parentWidget());
        d.exec();
        return;
    }
    case 2: return correr(accoes_.certificados, parentWidget());
    case 3: return correr(accoes_.servidores, parentWidget());
    case 4: return correr(accoes_.verificar, parentWidget());
    default: return;
    }
}
