#pragma once
// mzarp: the tray menu. While a message is being sent its items only say so.
#include <QMenu>
#include <functional>

struct AccoesMenu {
    std::function<bool()> aEnviar;        // a mail client is being served
    std::function<void()> abrir;
    std::function<void()> alternarEstado;
    std::function<void()> actualizar;     // the version check
    std::function<void()> certificados;   // the certificate chooser
    std::function<void()> servidores;     // the settings dialog
    std::function<void()> contactos;      // the contacts manager
    std::function<void()> verificar;      // the checks, at once, with their outcome in a box
    std::function<void()> sair;
};

class TrayMenu : public QMenu {
    Q_OBJECT
public:
    explicit TrayMenu(AccoesMenu accoes = {}, QWidget* parent = nullptr);
    void setAccoes(AccoesMenu accoes) { accoes_ = std::move(accoes); }
    void setVerificar(std::function<void()> f) { accoes_.verificar = std::move(f); }
    // "&Desactivar" while active, "&Activar" while inactive.
    void setEstado(bool activo);

    QList<QAction*> zarpMenu;            // 0 Abrir … 5 Sair (2 is the sub-menu)
    QList<QAction*> menuConfiguracoes;   // 0 Actualizar … 3 Servidores, 4 Verificar agora

private:
    void zarpMenu_Click(int index);
    void menuConfiguracoes_Click(int index);

    AccoesMenu accoes_;
};

// frmAsk with the busy notice, and the about box.
void avisoOcupado(QWidget* parent);
void acercaDe(QWidget* parent);
