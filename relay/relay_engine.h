#pragma once
// The relay engine: the listener, the one mail-client session and its end. It wires the
// client dialogue and the upstream replay to the sockets, the user and the trace; it
// holds no window and no socket of its own.
#include <QObject>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <optional>
#include <sys/types.h>

#include "platform/relay_accounts.h"
#include "platform/socket_array.h"
#include "relay/session.h"
#include "relay/trace.h"
#include "relay/user_interface.h"
#include "settings/settings_record.h"

struct EngineOptions {
    int pauseMs = 50;                    // the pause before each reply the relay gives its client
    int upstreamTimeoutMs = 5 * 60000;   // silence of the upstream server that ends a session
    int upstreamTextTimeoutMs = 10 * 60000;  // the same, once the message text was sent
    int clientTimeoutMs = 10 * 60000;    // silence of the mail client that ends a session
    // The user who owns the other end of a connection request; the kernel's answer when empty.
    std::function<std::optional<uid_t>(qintptr request)> donoLigacao{};
    // The upstream's greeting must come this soon; a server that speaks TLS first never sends it.
    int greetingTimeoutMs = 60000;
    // A command line must be whole this soon after the last one, whatever trickles in (RFC 5321).
    int commandTimeoutMs = 5 * 60000;
};

class RelayEngine : public QObject {
    Q_OBJECT
public:
    RelayEngine(SocketArray& soc, UserInterface& ui, Trace& txtOut, EngineOptions options = {},
                QObject* parent = nullptr);
    ~RelayEngine() override;

    // Binds the listener, element 0, to 127.0.0.1:port; throws RunError.
    void escutar(quint16 port);
    void soc_ConnectionRequest(int index, qintptr request);
    void Reiniciar(std::optional<int> argumento = std::nullopt);
    void cmdLimpar_Click();

    // The client's bytes: commands are answered line by line, the text collected to its end.
    void trataDados(const QByteArray& chunk);
    // Carries out the sending decision in mensagem().resposta.
    void aposResposta();
    // Takes a decided message somewhere else than the upstream server, which then answers
    // the client itself (tests of the dialogue).
    void setEncaminhar(std::function<void(qint16 resposta)> encaminhar) { encaminhar_ = std::move(encaminhar); }
    // Builds and signs the service request for a message text (unstuffed, without its
    // terminator); empty when the message must not go.
    using Assinar = std::function<QByteArray(QByteArray texto, const Mensagem& m)>;
    void setAssinar(Assinar assinar) { assinar_ = std::move(assinar); }

    // Opens the upstream connection for the decision; the replay starts at its greeting.
    void CriaSocketServidor(qint16 resposta);
    // The day's new count of messages with ZARP, or 0 when this one must not go.
    qint16 testaData();
    // The sent notice: new recipients become contacts, the trace and the notice say so.
    void mensagemEnviada();

    Sessao& sessao() { return s_; }
    Mensagem& mensagem() { return m_; }
    const QList<QByteArray>& respostas() const { return respostas_; }
    bool emailNormal() const { return emailNormal_; }
    const QByteArray& pendingInput() const { return entrada_; }
    SocketArray& soc() { return soc_; }

signals:
    // The program must end with this status (the address is taken while resetting).
    void endRequested(int status);

private:
    struct Saida {
        QByteArray bytes;
        std::function<void()> depois;  // runs once the bytes went out
    };

    // Listener and session's end (relay_engine.cpp).
    bool doUtilizador(qintptr request);
    void atender(int index, qintptr request, bool busy);
    void refuse(qintptr request);
    void responderEFechar(qintptr request, const QByteArray& reply);
    bool sessaoATerminar() const;
    void esperar(qintptr request);
    void servirEspera();
    void acceptClient(int index, qintptr request);
    void closeSessionSockets(int limit);
    void keepAlertLines();
    void resetState(bool keepClient);
    void onClose(int index);
    void onError(int index, int number, const QString& description, int scode);
    bool mostrar(const Caixa& box);
    // Every reply to the client goes through here, in order; paused ones after the pause.
    void paraCliente(const QByteArray& bytes, bool pausado = false, std::function<void()> depois = {});
    void enviarSaida();
    bool saidaCheia() const;
    void esvaziarSaida();
    // The answer to the client's "." once the message is settled, given once.
    void responderFinal(const QByteArray& reply);
    void falharMensagem(const QByteArray& reply);
    bool clienteLigado() const;

    // The client side (client_side.cpp).
    void dataArrival(int index, qint64 bytes);
    void erroDataArrival(const RunError& e);
    bool podeLerCliente() const;
    bool puxar();
    int prazoCliente() const;
    void executarCliente(const PassoCliente& p);
    void enderecoInvalido(const QByteArray& endereco, const QString& tipo);
    void outroProtocolo(const QString& oQue);
    void responder(const QByteArray& reply, std::function<void()> depois = {});
    void erroTrataDados(const RunError& e);
    void clienteInactivo();

    // The decision (message_decision.cpp).
    void fimDaMensagem();
    bool recibo();
    void decidir(bool eRecibo);
    void perguntar();
    void prepararEnvio();

    // The upstream side (upstream.cpp).
    ContextoReplay contexto() const;
    bool credenciaisSeguem(const QList<ContaRedireccionada>& contas, bool comConta, const QString& host, quint16 port);
    void servidor(int k, const QByteArray& chunk);
    void executar(int k, const PassoServidor& p);
    bool enviaComando(int k, const QByteArray& linha);
    void falhaReplay(const PassoServidor& p);
    void aceite(const PassoServidor& p);
    void servidorTerminou(const QByteArray& dados);
    void servidorFalhou(const QByteArray& dados);
    void juntar(const PassoCliente& p);
    void despedir();
    void retomarRecolha(const QByteArray& linha);
    void tmr1_Timer();
    void sendUpstream(const QByteArray& bytes, int timeoutMs);
    void vigiar(int timeoutMs);
    void vigiaServidor();
    void semSaudacao();

    // Upstream TLS (upstream_tls.cpp).
    void iniciarTls(int k);
    void onEncrypted(int k);
    void onTlsFailed(int k, const ResultadoTls& r);
    // resposta is what the client hears, the relay's TLS failure when empty.
    void falhaTls(const QString& motivo, const QByteArray& resposta = {});

    SocketArray& soc_;
    UserInterface& ui_;
    Trace& txtOut_;
    EngineOptions options_;
    Sessao s_;
    Mensagem m_;
    QList<QByteArray> respostas_;
    QByteArray respostaFalha_;    // what the client hears for its "." if the message ends unsent
    bool dialogoAberto_ = false;
    QByteArray entrada_;          // client bytes not handled yet
    bool emTratamento_ = false;   // trataDados is running further up the stack
    quint64 geracao_ = 0;         // changes with every reset, so a loop can tell its session ended
    bool emailNormal_ = true;
    std::function<void(qint16)> encaminhar_;
    Assinar assinar_;
    QTimer tmr1_;
    QList<Saida> saida_;
    QTimer pausaTimer_;
    struct EmEspera {
        quint64 id;
        qintptr pedido;
    };
    QList<EmEspera> espera_;  // clients that came while the session was ending
    quint64 esperas_ = 0;
    QTimer upstreamIdle_;         // polls the upstream while a reply is awaited
    int prazoServidor_ = 0;
    qint64 porEnviar_ = 0;        // bytes still on their way at the last poll
    QElapsedTimer ultimoProgresso_;
    QTimer clientIdle_;
    QTimer retomar_;              // takes the client's commands again once its replies went
};
