/*
 * Turns the results of the checks into what the user sees. ligarVerificacoes shares one Mostrado
 * between the concluidas handler and the "Verificar agora" menu action, so the action can ask for
 * a box at the end of the run it starts. mostrar compares each result with the previous run's, so
 * the trace banner carries only faults that are new, and the notice reappears only when the first
 * fault changes. primeiraExecucao deals with a start that has no server configured.
 */
#include "ui/health_report.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <memory>

#include "relay/startup.h"
#include "settings/settings_record.h"
#include "ui/settings_dialog.h"

namespace {
struct Mostrado {
    QStringList faltas;  // of the run before
    QString avisado;     // the fault the notice showed; it is not shown again while it stands
    bool caixa = false;  // "Verificar agora" waits for its box
};

QString textoCaixa(const QStringList& faltas) {
    if (faltas.isEmpty()) return QStringLiteral("Verificação concluída: o servidor e os certificados estão em ordem.");
    return QStringLiteral("Verificação concluída com problemas:\r\n\r\n") + faltas.join(QStringLiteral("\r\n"));
}

void mostrar(const std::shared_ptr<Mostrado>& m, const QStringList& faltas, MainWindow& window, UserInterface& ui, Trace& trace) {
    QStringList novas;
    for (const QString& f : faltas)
        if (!m->faltas.contains(f)) novas << f;
    if (!novas.isEmpty()) trace.banner(novas.join(QStringLiteral("\r\n")));
    window.setAvisos(faltas);
    // Forgetting the noticed fault once everything is in order lets the same fault reach the
    // notice again if it comes back.
    if (faltas.isEmpty()) m->avisado.clear();
    else if (faltas.first() != m->avisado) {
        m->avisado = faltas.first();
        ui.noticeShow(m->avisado);
    }
    m->faltas = faltas;
    // std::exchange reads the flag and clears it, so the box appears once. When a run was already
    // under way, verificarAgora starts none, and the box waits for that run's end.
    if (std::exchange(m->caixa, false))
        ui.messageBox({kTitulo, textoCaixa(faltas), faltas.isEmpty() ? Icone::Informacao : Icone::Exclamacao});
}

QString assistenteAoLado() {
    const QString p = QCoreApplication::applicationDirPath() + QStringLiteral("/zarp-config");
    // The assistant counts as present only when the file beside the program is executable.
    return QFileInfo(p).isExecutable() ? p : QString();
}
}  // namespace

void ligarVerificacoes(Verificacoes& v, MainWindow& window, UserInterface& ui, Trace& trace) {
    // Both lambdas hold the shared pointer, so the state lives as long as either connection.
    auto m = std::make_shared<Mostrado>();
    QObject::connect(&v, &Verificacoes::concluidas, &window,
                     [m, &window, &ui, &trace](const QStringList& faltas) { mostrar(m, faltas, window, ui, trace); });
    window.menu().setVerificar([m, &v] {
        m->caixa = true;
        v.verificarAgora();
    });
}

void primeiraExecucao(MainWindow& window, UserInterface& ui, Trace& trace, bool perguntar) {
    if (!servidorPorConfigurar(configuracao())) return;
    trace.banner(kSemServidor);
    if (!perguntar) return;
    const QString assistente = assistenteAoLado();
    const QString oQue = assistente.isEmpty() ? QStringLiteral("as Configurações » Servidores")
                                              : QStringLiteral("o assistente de configuração (zarp-config)");
    if (!ui.question(kTitulo, kSemServidor + QStringLiteral("\r\n\r\nDeseja abrir ") + oQue + QStringLiteral(" agora?"))) return;
    // When zarp-config cannot be started, the settings dialog opens instead.
    if (!assistente.isEmpty() && QProcess::startDetached(assistente, {})) return;
    SettingsDialog d(&window);
    d.exec();
}
