#pragma once
// The checks the relay runs by itself, at start and every 24 hours: the user's server and,
// when a certificate qualifies, the service's proxy, each reached as the connectivity test
// reaches it; and the certificates. Never while a mail client is being served: a session
// that starts during a run stops it, and the run starts again once the session is over.
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "platform/certificate_component.h"
#include "ui/connectivity_test.h"

inline constexpr int kIntervaloVerificacoes = 24 * 60 * 60 * 1000;

class Verificacoes : public QObject {
    Q_OBJECT
public:
    Verificacoes(CertificateComponent& certs, std::function<bool()> emSessao, QObject* parent = nullptr);
    // A run now, then one every interval.
    void iniciar();
    // A run now, or as soon as no session is being served.
    void verificarAgora();
    bool aCorrer() const { return pendentes_ > 0; }
    // The faults the last complete run found, one line each.
    const QStringList& faltas() const { return faltas_; }
    void setIntervalo(int ms) { periodo_.setInterval(ms); }
    void setTempoLimite(int ms);

signals:
    void concluidas(const QStringList& faltas);

private:
    void correr();
    void vigiar();
    void parar();
    void testar(TesteConectividade& t, const QString& host, quint16 porta, const QString& seguranca, const QString& nome);
    void testeFeito(TesteConectividade& t, const QString& nome);
    void concluir();

    CertificateComponent& certs_;
    std::function<bool()> emSessao_;
    QTimer periodo_;
    QTimer adiada_;  // a run that waits for the session to end
    QTimer vigia_;   // during a run: has a session begun?
    TesteConectividade smtp_;
    TesteConectividade zarp_;
    int pendentes_ = 0;
    int geracao_ = 0;  // a test queued for a run that was stopped does not start
    QStringList novas_;
    QStringList faltas_;
};
