#include "relay/relay_engine.h"

#include <unistd.h>

#include "platform/peer_owner.h"

#include "relay/erros.h"
#include "relay/log_writer.h"
#include "relay/respostas.h"
#include "settings/registo.h"

namespace {
QString num(long n) { return QString::number(n); }
constexpr int kEsperaMs = 2000;  // how long a client that came during the session's end may wait
constexpr qsizetype kMaxSaida = 1000;           // replies waiting for their pause
constexpr qint64 kMaxPorEnviar = 256 * 1024;    // reply bytes the client has not taken yet
const QByteArray kLigacaoRecusada = "554 5.7.1 Ligacao recusada\r\n";
}  // namespace

RelayEngine::RelayEngine(SocketArray& soc, UserInterface& ui, Trace& txtOut, EngineOptions options,
                         QObject* parent)
    : QObject(parent), soc_(soc), ui_(ui), txtOut_(txtOut), options_(options),
      respostas_(construirRespostas()) {
    connect(&soc_, &SocketArray::connectionRequest, this, &RelayEngine::soc_ConnectionRequest);
    connect(&soc_, &SocketArray::closed, this, &RelayEngine::onClose);
    connect(&soc_, &SocketArray::error, this, &RelayEngine::onError);
    connect(&soc_, &SocketArray::dataArrival, this, &RelayEngine::dataArrival);
    connect(&soc_, &SocketArray::encrypted, this, &RelayEngine::onEncrypted);
    connect(&soc_, &SocketArray::tlsFailed, this, &RelayEngine::onTlsFailed);
    pausaTimer_.setSingleShot(true);
    connect(&pausaTimer_, &QTimer::timeout, this, [this] {
        try {
            enviarSaida();
        } catch (const RunError&) {
            Reiniciar();
        }
    });
    tmr1_.setSingleShot(true);
    connect(&tmr1_, &QTimer::timeout, this, &RelayEngine::tmr1_Timer);
    connect(&upstreamIdle_, &QTimer::timeout, this, &RelayEngine::vigiaServidor);
    clientIdle_.setSingleShot(true);
    clientIdle_.setInterval(options_.clientTimeoutMs);
    connect(&clientIdle_, &QTimer::timeout, this, &RelayEngine::clienteInactivo);
    retomar_.setSingleShot(true);
    connect(&retomar_, &QTimer::timeout, this, [this] { trataDados({}); });
}

RelayEngine::~RelayEngine() {
    for (const EmEspera& e : espera_) soc_.discard(e.pedido);
}

// The pause before a reply runs on the event loop: other sockets, timers and signals
// are served meanwhile, and the replies still leave in order.
void RelayEngine::paraCliente(const QByteArray& bytes, bool pausado, std::function<void()> depois) {
    saida_.append({bytes, std::move(depois)});
    if (pausaTimer_.isActive()) return;
    if (pausado && options_.pauseMs > 0) return pausaTimer_.start(options_.pauseMs);
    enviarSaida();
}

// What was queued during the pause goes out together, in order. A client that is given its
// replies is not idle.
void RelayEngine::enviarSaida() {
    while (!saida_.isEmpty()) {
        Saida s = saida_.takeFirst();
        // A client that went away is the close event's business.
        if (clienteLigado()) soc_.sendData(s_.indiceCliente, s.bytes);
        if (s.depois) s.depois();
    }
    if (clientIdle_.isActive()) clientIdle_.start(prazoCliente());
}

// A client that does not read its replies is not read either, so they never heap up.
bool RelayEngine::saidaCheia() const {
    return saida_.size() >= kMaxSaida || (clienteLigado() && soc_.bytesPending(1) > kMaxPorEnviar);
}

// At the end of a session what is still queued goes out at once, before the connection closes.
void RelayEngine::esvaziarSaida() {
    pausaTimer_.stop();
    const QList<Saida> resto = std::exchange(saida_, {});
    for (const Saida& s : resto)
        if (clienteLigado()) soc_.sendData(s_.indiceCliente, s.bytes);
}

bool RelayEngine::mostrar(const Caixa& box) {
    const quint64 sessao = geracao_;
    ui_.messageBox(box);
    return sessao == geracao_;
}

void RelayEngine::escutar(quint16 port) {
    soc_.close(0);
    soc_.bind(0, port, QStringLiteral("127.0.0.1"));
    soc_.listen(0);
}

void RelayEngine::soc_ConnectionRequest(int index, qintptr request) {
    if (!doUtilizador(request)) return;
    // A session that was never reset refuses too, rather than leaving the client unanswered.
    const bool busy = soc_.count() >= 2 || s_.indiceServidor != 0 || !espera_.isEmpty();
    if (busy && sessaoATerminar()) return esperar(request);
    atender(index, request, busy);
}

void RelayEngine::atender(int index, qintptr request, bool busy) {
    try {
        if (busy) return refuse(request);
        acceptClient(index, request);
    } catch (const RunError& e) {
        txtOut_.append(QStringLiteral("\r\n-//- ") + num(e.number) + QStringLiteral(" : ") + e.description);
        if (!busy) Reiniciar();  // a half-accepted client must not keep the relay busy
    }
}

// The client said QUIT or hung up, or the server took its message and only the goodbyes
// are left: the session is closing, and a client that comes now is held, not refused.
// A client that hung up is gone even before its close event comes.
bool RelayEngine::sessaoATerminar() const {
    const EstadoCliente e = s_.cliente.estado;
    return e == EstadoCliente::Fecho || e == EstadoCliente::Juncao || !espera_.isEmpty() ||
           (soc_.count() >= 2 && (!clienteLigado() || soc_.peerClosed(1)));
}

// A client that comes while the session ends is greeted once the relay is free, or
// refused as before when that takes too long.
void RelayEngine::esperar(qintptr request) {
    soc_.hold(request);
    const quint64 id = ++esperas_;  // descriptor numbers come back; this one does not
    espera_.append({id, request});
    QTimer::singleShot(kEsperaMs, this, [this, id] {
        const auto it = std::find_if(espera_.begin(), espera_.end(), [id](const EmEspera& e) { return e.id == id; });
        if (it == espera_.end()) return;
        const qintptr pedido = it->pedido;
        espera_.erase(it);
        try {
            refuse(pedido);
        } catch (const RunError&) {
            // accept closed it on its own failure, unload after it
        }
    });
}

void RelayEngine::servirEspera() {
    if (espera_.isEmpty() || soc_.count() >= 2 || s_.indiceServidor != 0) return;
    atender(0, espera_.takeFirst().pedido, false);
}

// Only the user the relay runs as may use it: another account on this machine would send
// with the user's certificate and credentials.
bool RelayEngine::doUtilizador(qintptr request) {
    const std::optional<uid_t> dono = options_.donoLigacao ? options_.donoLigacao(request) : donoDoPar(request);
    if (dono && *dono == ::geteuid()) return true;
    const QString motivo = dono ? QStringLiteral("Ligação recusada: o cliente pertence ao utilizador ") + num(long(*dono)) + '.'
                                : QStringLiteral("Ligação recusada: não foi possível saber a que utilizador pertence o cliente.");
    // Repeated attempts do not pile up in the trace.
    if (!txtOut_.text().startsWith(QStringLiteral("«««\r\n") + motivo)) txtOut_.banner(motivo);
    try {
        responderEFechar(request, kLigacaoRecusada);
    } catch (const RunError&) {
        // it went away first
    }
    return false;
}

// Refusals in a row take one line of the trace.
void RelayEngine::refuse(qintptr request) {
    txtOut_.contar(QStringLiteral("recusadas"), [](int n) {
        return n == 1 ? QStringLiteral("\r\nO Zarp Plug-in está a ser utilizado\r\nEsta conexão não vai ser aceite")
                      : QStringLiteral("\r\nO Zarp Plug-in está a ser utilizado\r\n%1 conexões não foram aceites").arg(n);
    });
    responderEFechar(request, respostas_[kErro]);
}

// On an element of its own, so the session's elements stay as they are.
void RelayEngine::responderEFechar(qintptr request, const QByteArray& reply) {
    int k = soc_.count() + 1;
    while (soc_.isLoaded(k)) ++k;
    soc_.load(k);
    try {
        soc_.accept(k, request);
        soc_.sendData(k, reply);
    } catch (const RunError&) {
        soc_.unload(k);
        throw;
    }
    soc_.close(k);
    soc_.unload(k);
}

void RelayEngine::acceptClient(int index, qintptr request) {
    txtOut_.set(kEscuta + QStringLiteral("\r\n\r\nControlo(") + num(index) + QStringLiteral(")\r\nLocal: ") +
                soc_.localIP(0) + QStringLiteral(" : ") + num(soc_.localPort(0)) + QStringLiteral("\r\nRemoto: ") +
                soc_.remoteHostIP(0) + QStringLiteral(" : ") + num(soc_.remotePort(0)) + kCrLf + num(request));
    s_.aEnviar = true;
    s_.indiceServidor = 2;
    soc_.load(1);
    soc_.close(1);
    soc_.accept(1, request);
    soc_.sendData(1, respostas_[kSaudacao]);
    s_.indiceCliente = 1;
    clientIdle_.start(prazoCliente());
    txtOut_.append(QStringLiteral("\r\nCriado Socket (1)\r\nDo Cliente: ") + soc_.remoteHostIP(1) +
                   QStringLiteral(" : ") + num(soc_.remotePort(1)));
    ui_.noticeShow(QStringLiteral("A enviar mensagem..."));
}

void RelayEngine::cmdLimpar_Click() {
    txtOut_.set(kEscuta + kCrLf);
    Reiniciar();
}

void RelayEngine::Reiniciar(std::optional<int> argumento) {
    try {
        if (ui_.noticeVisible()) ui_.noticeClose();
        if (!argumento) responderFinal(respostaFalha_);
        if (!argumento) esvaziarSaida();
        closeSessionSockets(argumento ? 2 : 1);
        if (txtOut_.text() != kEscuta + kCrLf) {
            if (configuracao().salvarLog) {
                escreveFicheiro(QStringLiteral("Versao: %1.%2\r\nRev: %3\r\n")
                                    .arg(ZARP_VERSION_MAJOR).arg(ZARP_VERSION_MINOR).arg(ZARP_VERSION_REVISION) +
                                    txtOut_.text(),
                                QStringLiteral("Log"));
            }
            if (txtOut_.text().startsWith(QStringLiteral("«««\r\n"))) keepAlertLines();
        }
        if (configuracao().askCertificado) {
            configuracao().nomeCertificado.clear();
            configuracao().serieCertificado.clear();
        }
        resetState(argumento.has_value());
        if (!argumento && !espera_.isEmpty()) QTimer::singleShot(0, this, &RelayEngine::servirEspera);
    } catch (const RunError& e) {
        if (e.number == 10048) {
            ui_.messageBox({kTitulo, QStringLiteral("Erro: O endereço/porta está a ser utilizado\r\n"
                                                    "Verifique se tem algum servidor de SMTP instalado"),
                            Icone::Exclamacao});
            gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Utiliza"), QStringLiteral("Nao"));
            emit endRequested(1);
            return;
        }
        const QString text = QStringLiteral("Metodo: Reiniciar\r\nErro: ") + num(e.number) +
                             QStringLiteral(" - ") + e.description;
        ui_.messageBox({kTitulo, text, Icone::Exclamacao, true});
        txtOut_.append(kCrLf + text);
    }
}

// Every loaded element from the limit upwards: the client and the upstream without
// argument, the upstream alone with one.
void RelayEngine::closeSessionSockets(int limit) {
    for (int index = limit; soc_.count() > limit; ++index) {
        if (!soc_.isLoaded(index)) continue;
        soc_.close(index);
        soc_.unload(index);
    }
}

// The alert block at the head of the trace stays in view after the reset.
void RelayEngine::keepAlertLines() {
    const QString& t = txtOut_.text();
    const qsizetype end = t.indexOf(QStringLiteral("\r\n»»»\r\n\r\n"), 5);
    if (end < 0) return;
    txtOut_.set(t.mid(5, end - 5) + kCrLf + kEscuta + kCrLf);
}

// A client that stays for another message keeps its greeting and AUTH lines, which a
// new upstream connection must hear again before MAIL FROM.
void RelayEngine::resetState(bool keepClient) {
    Sessao antes = std::exchange(s_, Sessao{});
    s_.indiceCliente = antes.indiceCliente;
    m_ = Mensagem{};
    respostaFalha_.clear();
    tmr1_.stop();
    upstreamIdle_.stop();
    if (keepClient) {
        s_.cliente = std::move(antes.cliente);
        novaTransaccao(s_.cliente, m_);
        s_.indiceServidor = antes.indiceServidor;
        s_.aEnviar = antes.aEnviar;
    } else {
        entrada_.clear();
        clientIdle_.stop();
    }
    ++geracao_;
}

// The client hears one answer to its ".": the server's, or the relay's own when the
// message ended here. Nothing after the "." closes the connection without a word.
void RelayEngine::responderFinal(const QByteArray& reply) {
    if (s_.cliente.estado != EstadoCliente::Decisao || reply.isEmpty()) return;
    s_.cliente.estado = EstadoCliente::Fecho;
    if (clienteLigado()) paraCliente(reply);
}

// The message ends unsent: the client hears why, and the session ends.
void RelayEngine::falharMensagem(const QByteArray& reply) {
    respostaFalha_ = reply;
    Reiniciar();
}

bool RelayEngine::clienteLigado() const {
    return soc_.isLoaded(1) && soc_.state(1) == SocketArray::Connected;
}

void RelayEngine::onClose(int index) {
    if (index != 1) {
        if (soc_.isLoaded(index)) {
            soc_.close(index);
            soc_.unload(index);
        }
        // An upstream that goes away before the session is over must not leave the client waiting.
        const Espera e = s_.servidor.espera;
        if (e == Espera::Fim || s_.indiceServidor == 0 || index != s_.indiceCliente + 1) return;
        if (mensagemAceite(s_.servidor)) return servidorFalhou({});
        return falhaReplay({PassoServidor::Falha, {}, kRespostaInesperada, QStringLiteral("O servidor terminou a ligação."),
                            QStringLiteral("Ligação terminada pelo servidor!"), s_.servidor.leitor.pendente});
    }
    ui_.closeDialogs();
    if (m_.resposta == kNenhuma && s_.cliente.estado != EstadoCliente::Fecho) {
        txtOut_.banner(QStringLiteral("Mensagem não enviada."));
        ui_.noticeCaption(QStringLiteral("Mensagem não enviada!"));
    }
    Reiniciar();
}

void RelayEngine::onError(int index, int number, const QString& description, int scode) {
    const bool upstream = index == s_.indiceCliente + 1 && s_.indiceServidor != 0;
    if (upstream && s_.servidor.espera == Espera::Fim) return;
    if (upstream && mensagemAceite(s_.servidor)) return servidorFalhou({});
    // Once the server took the message, a late failure neither shows a box nor unsays the notice.
    const bool aceite = mensagemAceite(s_.servidor);
    if (!aceite && number != 10053) {
        ui_.noticeCaption(QStringLiteral("Problemas nas comunicações.\r\nErro: ") + num(number));
        const bool same = mostrar({QStringLiteral("ZARP Plug-in [Erro!]"),
                        QStringLiteral("Problemas nas comunicações:\r\n\r\nNão foi possível contactar o Servidor."
                                       "\r\n\r\nErro: ") + num(number) + kCrLf + Erros(number) +
                            QStringLiteral("\r\n\r\nPor favor reveja as suas opções em \r\nConfigurações » Servidores"),
                        Icone::Informacao});
        if (!same) return;
    }
    if (!aceite) txtOut_.banner(QStringLiteral("Erro! Mensagem não Enviada!"));
    txtOut_.append(QStringLiteral("\r\n\r\nControlo = ") + num(index) + QStringLiteral("\tNumero = ") + num(number) +
                   QStringLiteral("\r\nScode= ") + num(scode) + QStringLiteral("\r\nDescrição= ") + Erros(number) +
                   kCrLf + description);
    falharMensagem(s_.servidor.respondeu ? kRespostaInesperada : kSemLigacao);
}
