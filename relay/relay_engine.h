#pragma once
// The relay engine: the listener, the one mail-client session and its reset. It holds
// no window and no socket of its own: it is handed the socket array, the user
// interface and the trace.
#include <QObject>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <optional>

#include "platform/socket_array.h"
#include "relay/data_collector.h"
#include "relay/session.h"
#include "relay/trace.h"
#include "relay/user_interface.h"
#include "settings/settings_record.h"

struct EngineOptions {
    int pauseMs = 50;                    // the pause before each reply the relay gives its client
    int upstreamTimeoutMs = 5 * 60000;   // silence of the upstream server that ends a session
    int upstreamTextTimeoutMs = 10 * 60000;  // the same, once the message text was sent
    int clientTimeoutMs = 10 * 60000;    // silence of the mail client that ends a session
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

    // The client's bytes, one chunk at a time: commands are answered line by line,
    // message text is collected until its end.
    void trataDados(const QByteArray& chunk);
    // Carries out the sending decision in mensagem().resposta.
    void aposResposta();
    // Takes a decided message somewhere else than the upstream server (tests of the dialogue).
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

    void atender(int index, qintptr request, bool busy);
    void refuse(qintptr request);
    bool sessaoATerminar() const;
    void esperar(qintptr request);
    void servirEspera();
    // Every reply to the client goes through here, in order; paused ones after the pause.
    void paraCliente(const QByteArray& bytes, bool pausado = false, std::function<void()> depois = {});
    void enviarSaida();
    void esvaziarSaida();
    void acceptClient(int index, qintptr request);
    void closeSessionSockets(int limit);
    void keepAlertLines();
    void resetState(bool keepClient);
    void onClose(int index);
    void onError(int index, int number, const QString& description, int scode);
    // Shows a box; false when the session ended while it was open (its event loop runs on).
    bool mostrar(const Caixa& box);
    void onData(int index, qint64 bytes);
    void erroDataArrival(const RunError& e);
    bool passo();
    void comando(const QByteArray& line);
    bool credencial(const QByteArray& line);
    void avancaAuth(qint16 proximo, const QString& traco, const QByteArray& resposta);
    bool autenticacao(const QByteArray& line, const QByteArray& upper);
    void rcptTo(const QByteArray& line);
    void enderecoInvalido(const QByteArray& endereco, const QString& tipo);
    void responder(const QByteArray& reply, std::function<void()> depois = {});
    void saudacaoNova(const QByteArray& line);
    bool limiteComandos();
    void c2p(const QByteArray& line);
    void gravar(const QByteArray& line, bool saudacao = false);
    void erroTrataDados(const RunError& e);
    void fimDaMensagem();
    bool recibo();
    void decidir(bool eRecibo);
    void perguntar();
    bool clienteLigado() const;
    void prepararEnvio();
    bool enviaComando(int k);
    QString tracado(const QByteArray& line);
    void servidor(int k, const QByteArray& chunk);
    void replay(int k, const QByteArray& reply);
    void relayReply(int k, const QByteArray& reply);
    void fim221(int k);
    void clienteReencaminhado();
    void linhaReencaminhada(const QByteArray& line);
    void falhaReplay(const QString& razao, const QString& legenda, const QByteArray& reply, bool answerClient);
    void aceite();
    // Upstream TLS: STARTTLS after the greeting, the handshake's outcome, its failure.
    void ehloTls();
    bool passoTls(int k, const QByteArray& reply);
    void onEncrypted(int k);
    void onTlsFailed(int k, const ResultadoTls& r);
    void falhaTls(const QString& motivo);
    void tmr1_Timer();
    void sendUpstream(const QByteArray& bytes, int timeoutMs);
    void vigiar(int timeoutMs);
    void vigiaServidor();
    void clienteInactivo();
    void retomarRecolha(int k, const QByteArray& mailFrom);

    SocketArray& soc_;
    UserInterface& ui_;
    Trace& txtOut_;
    EngineOptions options_;
    Sessao s_;
    Mensagem m_;
    QList<QByteArray> respostas_;
    QByteArray pendingMailFrom_;
    bool dialogoAberto_ = false;
    QByteArray entrada_;          // client bytes not handled yet
    Coletor coletor_;
    bool emTratamento_ = false;   // trataDados is running further up the stack
    quint64 geracao_ = 0;         // changes with every reset, so a loop can tell its session ended
    bool emailNormal_ = true;
    std::function<void(qint16)> encaminhar_;
    Assinar assinar_;
    QTimer tmr1_;
    QList<Saida> saida_;
    QTimer pausaTimer_;
    struct Espera {
        quint64 id;
        qintptr pedido;
    };
    QList<Espera> espera_;  // clients that came while the session was ending
    quint64 esperas_ = 0;
    QTimer upstreamIdle_;         // polls the upstream while a reply is awaited
    int prazoServidor_ = 0;
    qint64 porEnviar_ = 0;        // bytes still on their way at the last poll
    QElapsedTimer ultimoProgresso_;
    QTimer clientIdle_;
};
