// The engine's side toward the upstream server: the connection, the replay's steps
// carried out, the joined stage, and the end of the upstream session.
#include "relay/relay_engine.h"
#include "relay/respostas.h"

namespace {
constexpr int kQuitMs = 2000;      // how long the server's answer to QUIT is waited for
constexpr qsizetype kMaxDados = 512;  // of the server's last bytes, what the trace shows
}  // namespace

void RelayEngine::CriaSocketServidor(qint16 resposta) {
    try {
        const Configuracao& c = configuracao();
        const bool plain = resposta == kSemZarp || !c.estadoActivo;
        const QString host = plain ? c.enderecoSmtp : c.enderecoZarp;
        const quint16 port = plain ? c.portaSmtp : c.portaZarp;
        iniciarReplay(s_.servidor, modoTls(plain ? c.segurancaSmtp : c.segurancaZarp, port));
        s_.nomeServidor = host + QStringLiteral(" : ") + QString::number(port);
        txtOut_.append(plain ? QStringLiteral("\r\nEnvio de e-mail sem ZARP:") : QStringLiteral("\r\nEnvio de e-mail com ZARP:"));
        ui_.noticeCaption(plain ? QStringLiteral("Envio de mensagem sem ZARP") : QStringLiteral("Envio de mensagem com ZARP"));
        if (port == 0) throw RunError{380, QStringLiteral("Invalid property value")};
        const int k = s_.indiceCliente + 1;
        if (!soc_.isLoaded(k)) soc_.load(k);
        soc_.setLocalPort(k, 0);
        soc_.setRemote(k, host, port);
        soc_.close(k);
        const bool imediato = s_.servidor.modoTls == ModoTls::Imediato;
        if (imediato) soc_.setTrust(confiancaServidores());
        soc_.connectToRemote(k, imediato);
        vigiar(options_.upstreamTimeoutMs);
        txtOut_.append(QStringLiteral("\r\nPara o Servidor ") + host + QStringLiteral(" : ") + QString::number(port));
    } catch (const RunError& e) {
        if (!mostrar({kTitulo,
                        QStringLiteral("Metodo: CriaSocketServidor\r\nErro: ") + QString::number(e.number) + kCrLf +
                            e.description +
                            QStringLiteral("(Provavelmente não conseguiu contactar o servidor. Analise as suas "
                                           "configurações)\r\n\r\nO plug-in vai reiniciar automaticamente"),
                        Icone::Exclamacao, true}))
            return;
        falharMensagem(kSemLigacao);
    }
}

ContextoReplay RelayEngine::contexto() const {
    return {m_.resposta == kComZarp && configuracao().estadoActivo, configuracao().enderecoMail.toUtf8(),
            s_.cliente.autenticado};
}

void RelayEngine::sendUpstream(const QByteArray& bytes, int timeoutMs) {
    soc_.sendData(s_.indiceCliente + 1, bytes);
    vigiar(timeoutMs);
}

// Sends a line upstream; false when the upstream is gone, and the session was reset.
bool RelayEngine::enviaComando(int k, const QByteArray& linha) {
    if (k > soc_.count() || !soc_.isLoaded(k) || soc_.state(k) != SocketArray::Connected) {
        if (!mensagemAceite(s_.servidor))
            ui_.messageBox({kTitulo, QStringLiteral("Erro na conexão\r\n\r\nO Plug-in vai reiniciar"), Icone::Exclamacao});
        Reiniciar();
        return false;
    }
    const bool texto = s_.servidor.espera == Espera::Texto;
    sendUpstream(linha, texto ? options_.upstreamTextTimeoutMs : options_.upstreamTimeoutMs);
    if (texto) s_.cliente.mensagem = QByteArray();  // the socket holds the only copy while it goes
    return true;
}

// Every complete reply is judged against the command it answers; a reply with more
// behind it answers a command that was never sent.
void RelayEngine::servidor(int k, const QByteArray& chunk) {
    Reproducao& r = s_.servidor;
    s_.recebido = chunk.left(kMaxDados);
    // Nothing is read in clear once STARTTLS was agreed, nor once the session said goodbye.
    if (r.espera == Espera::Negociacao || r.espera == Espera::Fim) return;
    r.respondeu = true;
    acrescentar(r.leitor, chunk);
    const quint64 sessao = geracao_;
    while (sessao == geracao_ && soc_.isLoaded(k)) {
        const Leitura l = lerResposta(r.leitor);
        if (l.tipo == Leitura::Incompleta) return;
        upstreamIdle_.stop();
        const bool aMais = temPendente(r.leitor) && r.espera != Espera::StartTls && r.espera != Espera::Quit;
        if (l.tipo == Leitura::Invalida) executar(k, falhaProtocolo(l.motivo, r.leitor.pendente.left(kMaxDados)));
        else if (aMais) executar(k, falhaProtocolo(QStringLiteral("Mais respostas do que comandos"), l.resposta));
        else executar(k, respostaServidor(r, s_.cliente.comandos, contexto(), l.resposta, txtOut_));
    }
}

void RelayEngine::executar(int k, const PassoServidor& p) {
    switch (p.tipo) {
    case PassoServidor::Enviar: enviaComando(k, p.linha); return;
    case PassoServidor::IniciarTls: return iniciarTls(k);
    case PassoServidor::Aceite: return aceite(p.resposta);
    case PassoServidor::ParaCliente:
        paraCliente(p.resposta);
        return trataDados({});
    case PassoServidor::Fechado: return fim221(k);
    case PassoServidor::Falha:
        if (s_.servidor.espera == Espera::Quit) return fim221(k);
        if (mensagemAceite(s_.servidor)) return Reiniciar();  // the message went; only the goodbyes are lost
        return falhaReplay(p);
    case PassoServidor::FalhaTls: return falhaTls(p.razao, p.resposta);
    }
}

// Ends the message before the server took it. The client hears the server's refusal
// when there is one to give, and the relay's own 451 otherwise.
void RelayEngine::falhaReplay(const PassoServidor& p) {
    txtOut_.set(QStringLiteral("«««\r\nMensagem não enviada!\r\n") + p.razao + QStringLiteral("\r\n»»»\r\n\r\n") +
                txtOut_.text() + QStringLiteral("\r\n\r\nLast data: ") + QString::fromLatin1(p.dados.left(kMaxDados)));
    ui_.noticeCaption(QStringLiteral("Mensagem não enviada!\r\n") + p.legenda);
    falharMensagem(p.resposta);
}

// The server took the message: it is sent, whatever the client or the server do next.
void RelayEngine::aceite(const QByteArray& reply) {
    responderFinal(reply);
    s_.cliente.estado = EstadoCliente::Juncao;
    mensagemEnviada();
    trataDados({});  // lines the client sent right behind its message
}

// A client line of the joined stage: passed on, or the upstream session ends first.
void RelayEngine::juntar(const PassoCliente& p) {
    const int k = s_.indiceCliente + 1;
    if (p.tipo == PassoCliente::ParaServidor) {
        enviaComando(k, reencaminhar(s_.servidor, p.linha).linha);
        return;
    }
    if (p.tipo == PassoCliente::Recomecar) pendingMailFrom_ = p.linha;
    quitTimer_.start(kQuitMs);
    enviaComando(k, terminarServidor(s_.servidor).linha);
}

// The server answered QUIT, hung up, or was waited for long enough.
void RelayEngine::fim221(int) {
    quitTimer_.stop();
    if (s_.servidor.espera == Espera::Fim) return;
    s_.servidor.espera = Espera::Fim;
    if (!pendingMailFrom_.isEmpty()) return retomarRecolha(std::exchange(pendingMailFrom_, {}));
    if (clienteLigado()) {
        paraCliente("221-Bye ZARP\r\n", true);  // with the "221 Bye" that follows, one reply
        txtOut_.append(QStringLiteral("\r\n\r\nP2C: Bye ZARP\r\n"));
    }
    s_.cliente.estado = EstadoCliente::Fecho;
    tmr1_.start(10);
}

// The client began another message in the joined stage: back to collecting, with its line.
void RelayEngine::retomarRecolha(const QByteArray& linha) {
    Reiniciar(1);
    if (linha.left(4).toUpper() == "RSET") {
        txtOut_.append(QStringLiteral("\r\nS2C: ") + QString::fromLatin1(respostas_[kOk]));
        paraCliente(respostas_[kOk], true);
    } else {
        entrada_.prepend(linha);
    }
    trataDados({});
}

void RelayEngine::tmr1_Timer() {
    if (soc_.count() < 2 || !clienteLigado()) return;
    txtOut_.append(QStringLiteral("\r\nS2C[Timer]: 221 Bye"));
    // The session is over: the reply is delivered and the connection closed, so a
    // client that waits for the server to hang up does not keep the relay busy.
    paraCliente("221 Bye\r\n", true, [this] { Reiniciar(); });
}

// The upstream is silent too long only when nothing it was sent moved meanwhile either:
// a big text over a slow link keeps going as long as the link takes it.
void RelayEngine::vigiar(int timeoutMs) {
    const int k = s_.indiceCliente + 1;
    prazoServidor_ = timeoutMs;
    porEnviar_ = soc_.isLoaded(k) ? soc_.bytesPending(k) : 0;
    ultimoProgresso_.start();
    upstreamIdle_.start(std::clamp(timeoutMs / 4, 1, 1000));
}

void RelayEngine::vigiaServidor() {
    const int k = s_.indiceCliente + 1;
    const qint64 pendente = soc_.isLoaded(k) ? soc_.bytesPending(k) : 0;
    if (pendente < porEnviar_) ultimoProgresso_.start();
    porEnviar_ = pendente;
    if (ultimoProgresso_.elapsed() < prazoServidor_) return;
    upstreamIdle_.stop();
    if (s_.servidor.espera == Espera::Negociacao || soc_.handshaking(k))
        return falhaTls(QStringLiteral("A negociação TLS não terminou a tempo."));
    if (s_.servidor.espera == Espera::Quit) return fim221(k);
    if (mensagemAceite(s_.servidor)) return Reiniciar();
    onError(k, 10060, QStringLiteral("Connection timed out"), 10060);
}
