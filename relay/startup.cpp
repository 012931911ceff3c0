/*
 * Starts and ends the relay program. tomarInstancia takes the per-user lock. Form_Load then runs
 * in order: port, local mail-service check, tray icon, trace clear, issuer table, settings with
 * the initial certificate, state write, and listening. Any RunError on the way goes to
 * falhaArranque, which closes socket 0, writes "Utiliza" = "Nao" and returns 2. "Utiliza" becomes
 * "Sim" only after escutar succeeds.
 */
#include "relay/startup.h"

#include "certs/certificador.h"
#include "certs/certificate_choice.h"
#include "certs/issuer_table.h"
#include "platform/paths.h"
#include "platform/service_probe.h"
#include "settings/registo.h"

#include <QDir>
#include <QFile>

namespace {
void utiliza(const QString& v) { gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Utiliza"), v); }

const QString kIisQuestion = QStringLiteral(
    "ATENÇÃO: O serviço SMTP a funcionar no IIS deste computador não é compativel\r\n"
    "com o funcionamento do ZARP Plug-in. O serviço SMTP tem que estar parado. \r\n\r\n"
    "Deseja parar esse serviço agora ? ");
}  // namespace

std::unique_ptr<QLockFile> tomarInstancia() {
    QDir().mkpath(Paths::userConfigFolder());
    // Only the owner may read, write or enter the folder that holds the lock.
    QFile::setPermissions(Paths::userConfigFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto lock = std::make_unique<QLockFile>(Paths::instanceLockFile());
    lock->setStaleLockTime(0);
    // tryLock(0) does not wait; when another holder exists, the result is null.
    if (!lock->tryLock(0)) return nullptr;
    return lock;
}

bool verificaIIS(quint16 port, UserInterface& ui) {
    if (port != 25) return true;
    const MailServiceStatus probe = probeLocalMailServer();
    // Status 0 passes at once. Status 2 passes only if the user agrees and the unit is stopped.
    // Status 4 passes without asking. Any other status refuses.
    if (probe.status == 0) return true;
    bool result = false;
    if (probe.status == 2 && ui.question(kTitulo, kIisQuestion)) {
        stopLocalMailServer(probe.unit);
        result = true;
    }
    return result || probe.status == 4;
}

void actualizaEstado(const Configuracao& c) {
    gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Estado"),
                c.estadoActivo ? QStringLiteral("Activo") : QStringLiteral("Inactivo"));
}

namespace {
int falhaArranque(RelayEngine& engine, UserInterface& ui, const RunError& e) {
    ui.messageBox({kTitulo,
                   QStringLiteral("Erro: 0002\r\nProblemas na inicialização\r\n") + e.description + QStringLiteral("   [ ") +
                       QString::number(e.number) + QStringLiteral(" ]\r\nErro irrecuperável. Contacte a assistência"),
                   Icone::Critico, true});
    // Socket 0 is the one terminar also closes when it shuts the listener.
    engine.soc().close(0);
    utiliza(QStringLiteral("Nao"));
    return 2;
}
}  // namespace

int Form_Load(RelayEngine& engine, UserInterface& ui, CertificateComponent& certs, std::optional<quint16> pedida,
              const std::function<void()>& poeIcone) {
    quint16 port = 25;
    try {
        // A RunError from reading "Porta Local" ends start-up with status 2.
        port = pedida ? *pedida : lerPortaLocal();
    } catch (const RunError& e) {
        return falhaArranque(engine, ui, e);
    }
    if (!verificaIIS(port, ui)) {
        // A refused port check returns 1, which sets it apart from the 2 of a start-up error.
        utiliza(QStringLiteral("Nao"));
        return 1;
    }
    if (poeIcone) poeIcone();
    try {
        engine.cmdLimpar_Click();  // first, so that start-up's notes about certificates stay in view
        criarTabelaEmissores();
        configuracao() = carregaEstado([&certs, &ui](Configuracao& c) {
            // When GetCertificados yields nothing, the choice is made from an empty list.
            escolherCertificadoInicial(c, GetCertificados(certs, ui, {}, c.eku).value_or(QList<Certificado>{}));
        });
        actualizaEstado(configuracao());
        engine.escutar(port);
        utiliza(QStringLiteral("Sim"));
        return 0;
    } catch (const RunError& e) {
        return falhaArranque(engine, ui, e);
    }
}

bool servidorPorConfigurar(const Configuracao& c) {
    const QString s = c.enderecoSmtp.trimmed();
    // Surrounding spaces are ignored before the address is compared with the placeholder.
    return s.isEmpty() || s == kServidorSmtpOmissao;
}

void terminar(RelayEngine& engine) {
    engine.soc().close(0);
    actualizaEstado(configuracao());
    utiliza(QStringLiteral("Nao"));
}
