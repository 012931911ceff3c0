// The engine's side toward the mail client: its bytes go through the client dialogue,
// and each step the dialogue takes is carried out here.
#include <QTimer>

#include "relay/relay_engine.h"
#include "relay/respostas.h"

namespace {
// Client bytes waiting outside the message text (pipelined commands) are never more than this.
constexpr qsizetype kMaxPendente = 64 * 1024;
// Of the text, what is taken from the socket at a time.
constexpr qsizetype kFatiaTexto = 256 * 1024;
// Commands handled before other clients and timers get their turn.
constexpr int kPassosPorVez = 200;
const QString kEntradaLonga = QStringLiteral("Entrada do cliente demasiado longa, sem resposta pendente");
const QByteArray kTempoEsgotado = "421 4.4.2 Tempo esgotado\r\n";
}  // namespace

void RelayEngine::dataArrival(int index, qint64) {
    if (!soc_.isLoaded(index) || soc_.state(index) != SocketArray::Connected) return;
    try {
        if (index % 2 == 0) return servidor(index, soc_.getData(index));
        s_.indiceCliente = static_cast<qint16>(index);
        puxar();
        // What waits its turn is bounded; a line too long is the dialogue's to refuse.
        const bool aguarda = emTratamento_ || !podeLerCliente();
        if (aguarda && s_.cliente.estado != EstadoCliente::Texto && entrada_.size() > kMaxPendente) {
            s_.recebido = paraMostrar(s_.cliente, entrada_.left(64));
            throw RunError{40014, kEntradaLonga};
        }
        trataDados({});
    } catch (const RunError& e) {
        erroDataArrival(e);
    }
}

// Client bytes are taken only as far as the engine has room; the rest waits in the socket,
// which reads no further ahead.
bool RelayEngine::puxar() {
    if (!clienteLigado()) return false;
    const bool texto = s_.cliente.estado == EstadoCliente::Texto;
    const qint64 espaco = (texto ? kFatiaTexto : kMaxPendente + 1) - entrada_.size();
    const QByteArray chunk = espaco > 0 ? soc_.getData(1, espaco) : QByteArray();
    if (chunk.isEmpty()) return false;
    if (texto) clientIdle_.start(prazoCliente());
    if (entrada_.isEmpty()) entrada_ = chunk;  // shared, not copied
    else entrada_ += chunk;
    return true;
}

// Commands must be whole within their own limit; the text has the idle limit.
int RelayEngine::prazoCliente() const {
    if (s_.cliente.estado == EstadoCliente::Texto) return options_.clientTimeoutMs;
    return std::min(options_.commandTimeoutMs, options_.clientTimeoutMs);
}

void RelayEngine::erroDataArrival(const RunError& e) {
    const QString n = QString::number(e.number);
    if (e.number == 40006) {
        ui_.noticeCaption(QStringLiteral("Problemas de comunicação\r\n") + n);
        if (!mostrar({kTitulo,
                        QStringLiteral("Problemas de comunicação.\r\nMetodo: dataArrival\r\nPor favor tente novamente! \r\n"
                                       "Caso o erro persista contacte a assistência técnica e indique:\r\nErro : ") +
                            n + kCrLf + e.description,
                        Icone::Exclamacao, true}))
            return;
        return Reiniciar();
    }
    ui_.noticeCaption(QStringLiteral("Erro no envio...") + n);
    if (!mostrar({kTitulo,
                  QStringLiteral("Metodo: dataArrival\r\nErro: ") + n + kCrLf + e.description +
                      QStringLiteral("\r\nDados: ") + QString::fromLatin1(s_.recebido),
                  Icone::Exclamacao, true}))
        return;
    txtOut_.append(QStringLiteral("\r\n-//- ") + n + QStringLiteral(" : ") + e.description);
    // Nothing that failed here may leave the client waiting for ever.
    Reiniciar();
}

// The client's lines wait while the message is decided and sent, and while a command it
// passed on to the server is not answered yet.
bool RelayEngine::podeLerCliente() const {
    const EstadoCliente e = s_.cliente.estado;
    if (e == EstadoCliente::Decisao || e == EstadoCliente::Fecho) return false;
    return e != EstadoCliente::Juncao || s_.servidor.espera == Espera::Juncao;
}

void RelayEngine::trataDados(const QByteArray& chunk) {
    entrada_ += chunk;
    if (emTratamento_) return;  // a loop further up the stack (a question is open) takes it from here
    emTratamento_ = true;
    const quint64 sessao = geracao_;
    try {
        for (int passos = 0; sessao == geracao_ && podeLerCliente(); ++passos) {
            if (!clienteLigado()) {
                Reiniciar();
                break;
            }
            // A client that pipelines without end must not keep the relay from anyone else.
            if (passos == kPassosPorVez) {
                QTimer::singleShot(0, this, [this, sessao] {
                    if (sessao == geracao_) trataDados({});
                });
                break;
            }
            if (saidaCheia()) {
                retomar_.start(20);
                break;
            }
            if (entrada_.isEmpty() && !puxar()) break;
            s_.recebido = paraMostrar(s_.cliente, entrada_.left(64));
            const PassoCliente p = passoCliente(s_.cliente, entrada_, m_, txtOut_);
            if (p.tipo == PassoCliente::Incompleto) {
                if (!puxar()) break;
                continue;
            }
            clientIdle_.start(prazoCliente());
            executarCliente(p);
        }
    } catch (const RunError& e) {
        erroTrataDados(e);
    }
    emTratamento_ = false;
    // A new client may have spoken while this session's question was open, and a client that
    // stays for another message may have more in its socket than this loop took.
    if (sessao != geracao_ && (!entrada_.isEmpty() || clienteLigado()))
        QTimer::singleShot(0, this, [this] { trataDados({}); });
}

void RelayEngine::executarCliente(const PassoCliente& p) {
    switch (p.tipo) {
    case PassoCliente::Incompleto: return;
    case PassoCliente::Responder: return responder(p.resposta);
    case PassoCliente::Sair: return responder(p.resposta, [this] { Reiniciar(); });
    case PassoCliente::EnderecoInvalido: return enderecoInvalido(p.linha, p.defeito);
    case PassoCliente::MensagemCompleta: return fimDaMensagem();
    case PassoCliente::ParaServidor:
    case PassoCliente::QuitServidor:
    case PassoCliente::Recomecar: return juntar(p);
    case PassoCliente::OutroProtocolo: return outroProtocolo(p.defeito);
    }
}

// A web page can make the browser post to the relay: nothing of what it said may go on.
void RelayEngine::outroProtocolo(const QString& oQue) {
    txtOut_.banner(QStringLiteral("Ligação terminada: o cliente enviou ") + oQue +
                   QStringLiteral(", que não é SMTP.\r\nNada disso foi passado ao servidor."));
    Reiniciar();
}

void RelayEngine::responder(const QByteArray& reply, std::function<void()> depois) {
    paraCliente(reply, true, std::move(depois));
}

void RelayEngine::enderecoInvalido(const QByteArray& endereco, const QString& tipo) {
    const QString addr = QString::fromUtf8(endereco);
    const QString abertura = tipo == QStringLiteral("@")
        ? QStringLiteral("Um endereço de e-mail de destinatário não possui\r\num simbolo obrigatório: \"")
        : QStringLiteral("Um endereço de e-mail de destinatário\r\ncontém um simbolo inválido: \"");
    const QString texto = abertura + tipo + QStringLiteral("\"\r\n\r\nEndereço: ") + addr +
                          QStringLiteral("\r\n\r\nPrima \"Cancelar\" e \r\nverifique a sua lista de contactos!");
    dialogoAberto_ = true;
    const quint64 sessao = geracao_;
    ui_.ask({QStringLiteral("ALERTA"), texto, QStringLiteral("Erro ..."), 4, 9});
    dialogoAberto_ = false;
    if (sessao != geracao_) return;  // the client went away meanwhile
    txtOut_.banner(QStringLiteral("Mensagem não enviada.\r\nProblemas nos endereços de e-mail definidos.\r\n"
                                  "Possivelmente os seus contactos contêm o caracter \",\" ou ESPAÇO no nome.\r\n"
                                  "Retire esses caracteres.\r\nemail=") +
                   addr);
    Reiniciar();
}

void RelayEngine::erroTrataDados(const RunError& e) {
    const QString n = QString::number(e.number);
    if (e.number == 40006) {
        if (!mostrar({kTitulo,
                        QStringLiteral("Problemas de comunicação.\r\nMetodo: trataDados\r\nPor favor tente novamente! \r\n"
                                       "Caso o erro persista contacte a assistência técnica e indique:\r\nErro : ") +
                            n + QLatin1Char(' ') + e.description,
                        Icone::Exclamacao, true}))
            return;
        ui_.noticeCaption(QStringLiteral("Problemas de comunicação\r\n") + n);
    } else {
        if (!mostrar({kTitulo,
                      QStringLiteral("Metodo: trataDados\r\nErro: ") + n + QStringLiteral(" - ") + e.description +
                          QStringLiteral("\r\nDados: ") + QString::fromLatin1(s_.recebido),
                      Icone::Exclamacao, true}))
            return;
        txtOut_.append(QStringLiteral("\r\n-//- ") + n + QStringLiteral(" : ") + e.description);
        ui_.noticeCaption(QStringLiteral("Erro no envio..."));
    }
    Reiniciar();
}

// A client that says nothing for too long while nobody is deciding anything is let go,
// and told so.
void RelayEngine::clienteInactivo() {
    if (dialogoAberto_ || upstreamIdle_.isActive()) return clientIdle_.start(prazoCliente());
    if (soc_.count() < 2) return;
    if (!mensagemAceite(s_.servidor))
        txtOut_.banner(QStringLiteral("Mensagem não enviada.\r\nO cliente de e-mail não respondeu."));
    txtOut_.append(QStringLiteral("\r\nP2C:\t") + QString::fromLatin1(kTempoEsgotado));
    paraCliente(kTempoEsgotado);
    Reiniciar();
}
