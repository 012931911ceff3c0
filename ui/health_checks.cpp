/*
 * Runs the automatic checks, which read the certificates and then test the SMTP server and, when a
 * certificate qualifies, the ZARP server. All faults are gathered into one list, which concluidas
 * emits. pendentes_ counts the tests still out; each terminado counts one down, and the run
 * completes when the count reaches zero. vigia_ polls every 100 ms during a run, and a session
 * that starts stops the run and hands it to adiada_. geracao_ rises with each run and each stop,
 * so that a queued start from a stopped run is dropped.
 */
#include "ui/health_checks.h"

#include "certs/certificate_warnings.h"
#include "platform/run_error.h"
#include "relay/startup.h"
#include "settings/settings_record.h"

Verificacoes::Verificacoes(CertificateComponent& certs, std::function<bool()> emSessao, QObject* parent)
    : QObject(parent), certs_(certs), emSessao_(std::move(emSessao)) {
    periodo_.setInterval(kIntervaloVerificacoes);
    connect(&periodo_, &QTimer::timeout, this, &Verificacoes::verificarAgora);
    adiada_.setSingleShot(true);
    // While a session lasts, verificarAgora restarts this timer, so a postponed run retries once a
    // second until no session is being served.
    adiada_.setInterval(1000);
    connect(&adiada_, &QTimer::timeout, this, &Verificacoes::verificarAgora);
    vigia_.setInterval(100);
    connect(&vigia_, &QTimer::timeout, this, &Verificacoes::vigiar);
    connect(&smtp_, &TesteConectividade::terminado, this, [this] { testeFeito(smtp_, QStringLiteral("SMTP")); });
    connect(&zarp_, &TesteConectividade::terminado, this, [this] { testeFeito(zarp_, QStringLiteral("ZARP")); });
}

void Verificacoes::setTempoLimite(int ms) {
    smtp_.setTempoLimite(ms);
    zarp_.setTempoLimite(ms);
}

void Verificacoes::iniciar() {
    periodo_.start();
    verificarAgora();
}

void Verificacoes::verificarAgora() {
    // A run already under way is neither restarted nor duplicated.
    if (aCorrer()) return;
    if (emSessao_ && emSessao_()) return adiada_.start();
    correr();
}

void Verificacoes::correr() {
    const Configuracao& c = configuracao();
    AvisosCertificados certificados;
    try {
        certificados = avisosCertificados(certs_, c);
    } catch (const RunError& e) {
        certificados.faltas << QStringLiteral("Certificados ilegíveis: ") + e.description;
    }
    novas_ = certificados.faltas;
    ++geracao_;
    const bool smtp = !servidorPorConfigurar(c);
    // With no server set, this fault comes first in the list and no SMTP test is made.
    if (!smtp) novas_.prepend(kSemServidor);
    // For example, a configured server and a qualifying certificate give 2; with neither, the run
    // completes at once with only the certificate faults.
    pendentes_ = int(smtp) + int(certificados.qualificado);
    if (pendentes_ == 0) return concluir();
    vigia_.start();
    if (smtp) testar(smtp_, c.enderecoSmtp, c.portaSmtp, c.segurancaSmtp, QStringLiteral("SMTP"));
    if (certificados.qualificado) testar(zarp_, c.enderecoZarp, c.portaZarp, c.segurancaZarp, QStringLiteral("ZARP"));
}

void Verificacoes::testar(TesteConectividade& t, const QString& host, quint16 porta, const QString& seguranca,
                          const QString& nome) {
    // Queued: a test that fails at once must not end the run before the other has begun.
    QTimer::singleShot(0, &t, [this, g = geracao_, &t, host, porta, seguranca, nome] {
        if (g == geracao_ && pendentes_ > 0) t.iniciar(host, QString::number(porta), seguranca, nome);
    });
}

// A session has begun: its mail client is served as usual and the run starts again later.
void Verificacoes::vigiar() {
    if (!emSessao_ || !emSessao_()) return;
    parar();
    adiada_.start();
}

void Verificacoes::parar() {
    ++geracao_;
    vigia_.stop();
    smtp_.cancelar();
    zarp_.cancelar();
    // With the count at zero, queued starts are skipped and testeFeito ignores any later verdict.
    pendentes_ = 0;
}

void Verificacoes::testeFeito(TesteConectividade& t, const QString& nome) {
    // A verdict that arrives after a stop belongs to no run and is ignored.
    if (pendentes_ == 0) return;
    if (!t.passou()) novas_ << QStringLiteral("Servidor %1 inacessível: %2").arg(nome, t.motivo());
    if (--pendentes_ == 0) concluir();
}

void Verificacoes::concluir() {
    vigia_.stop();
    // faltas_ changes only when a run completes, so a stopped run leaves the previous list in
    // place.
    faltas_ = novas_;
    emit concluidas(faltas_);
}
