// The engine's side toward the upstream server: the connection, the replay's steps
// carried out, the joined stage, and the end of the upstream session.
#include "relay/relay_engine.h"
#include "relay/respostas.h"

#include <algorithm>

void RelayEngine::CriaSocketServidor(qint16 resposta) {
    try {
        const Configuracao& c = configuracao();
        const bool plain = resposta == kSemZarp || !c.estadoActivo;
        // A sender of an account the assistant redirected goes to that account's own server,
        // and with it the credentials its client gave: never to another account's server.
        const QList<ContaRedireccionada> contas = plain ? contasRedireccionadas() : QList<ContaRedireccionada>{};
        const std::optional<ContaRedireccionada> conta = contaDoRemetente(contas, m_.remetente);
        const QString host = conta ? conta->endereco : plain ? c.enderecoSmtp : c.enderecoZarp;
        const quint16 port = conta ? conta->porta : plain ? c.portaSmtp : c.portaZarp;
        const QString seguranca = conta ? conta->seguranca : plain ? c.segurancaSmtp : c.segurancaZarp;
        iniciarReplay(s_.servidor, modoTls(seguranca, port));
        s_.nomeServidor = host + QStringLiteral(" : ") + QString::number(port);
        txtOut_.append(plain ? QStringLiteral("\r\nEnvio de e-mail sem ZARP:") : QStringLiteral("\r\nEnvio de e-mail com ZARP:"));
        if (conta)
            txtOut_.append(QStringLiteral("\r\nConta: %1 -> %2:%3").arg(QString::fromUtf8(m_.remetente), host).arg(port));
        if (plain && !credenciaisSeguem(contas, conta.has_value(), host, port)) return;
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
        vigiar(std::min(options_.greetingTimeoutMs, options_.upstreamTimeoutMs));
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

// The credentials a client gave go to one server, the one of the session's first plain
// message: a later message of another account's sender ends here. A sender of no account
// keeps them home too unless every account sends to the relay's own server, the one it goes to.
bool RelayEngine::credenciaisSeguem(const QList<ContaRedireccionada>& contas, bool comConta, const QString& host, quint16 port) {
    if (!s_.cliente.autenticado) return true;
    const QString servidor = host + QLatin1Char(':') + QString::number(port);
    QString razao;
    QString& dono = s_.cliente.servidorAuth;
    const bool outra = std::any_of(contas.begin(), contas.end(), [&](const ContaRedireccionada& c) {
        return c.endereco.compare(host, Qt::CaseInsensitive) != 0 || c.porta != port;
    });
    if (!comConta && outra)
        razao = QStringLiteral("O remetente %1 não é de nenhuma conta redireccionada: as credenciais não são enviadas "
                               "para %2, que pode ser o servidor de outra conta.").arg(QString::fromUtf8(m_.remetente), servidor);
    else if (!dono.isEmpty() && dono != servidor)
        razao = QStringLiteral("As credenciais desta sessão foram dadas para %1: não são enviadas para %2.").arg(dono, servidor);
    if (razao.isEmpty()) {
        dono = servidor;
        return true;
    }
    falhaReplay({PassoServidor::Falha, {}, kOutraConta, razao, QStringLiteral("Credenciais de outra conta!"), {}});
    return false;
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
        if (mensagemAceite(s_.servidor)) {
            servidorFalhou({});
            return false;
        }
        ui_.messageBox({kTitulo, QStringLiteral("Erro na conexão\r\n\r\nO Plug-in vai reiniciar"), Icone::Exclamacao});
        Reiniciar();
        return false;
    }
    const bool texto = s_.servidor.espera == Espera::Texto;
    sendUpstream(linha, texto ? options_.upstreamTextTimeoutMs : options_.upstreamTimeoutMs);
    if (texto) s_.cliente.mensagem = QByteArray();  // the socket holds the only copy while it goes
    return true;
}

// Every complete reply is judged against the command it answers.
void RelayEngine::servidor(int k, const QByteArray& chunk) {
    Reproducao& r = s_.servidor;
    s_.recebido = chunk.left(kMaxDados);
    // Nothing is read in clear once STARTTLS was agreed, nor once the session said goodbye.
    if (r.espera == Espera::Negociacao || r.espera == Espera::Fim) return;
    r.respondeu = true;
    acrescentar(r.leitor, chunk);
    const quint64 sessao = geracao_;
    while (sessao == geracao_ && soc_.isLoaded(k) && r.espera != Espera::Fim) {
        const std::optional<PassoServidor> p = lerServidor(r, s_.cliente.comandos, contexto(), txtOut_);
        if (!p) return;
        upstreamIdle_.stop();
        executar(k, *p);
    }
}

void RelayEngine::executar(int k, const PassoServidor& p) {
    switch (p.tipo) {
    case PassoServidor::Enviar: enviaComando(k, p.linha); return;
    case PassoServidor::IniciarTls: return iniciarTls(k);
    case PassoServidor::Aceite: return aceite(p);
    case PassoServidor::ParaCliente:
        paraCliente(p.resposta);
        return trataDados({});
    case PassoServidor::Falha:
        if (mensagemAceite(s_.servidor)) return servidorFalhou(p.dados);
        return falhaReplay(p);
    case PassoServidor::FalhaTls: return falhaTls(p.razao, p.resposta);
    }
}

// Ends the message before the server took it. The client hears the server's refusal
// when there is one to give, and the relay's own 451 otherwise.
void RelayEngine::falhaReplay(const PassoServidor& p) {
    txtOut_.banner(QStringLiteral("Mensagem não enviada!\r\n") + p.razao);
    txtOut_.append(QStringLiteral("\r\n\r\nLast data: ") + QString::fromLatin1(p.dados.left(kMaxDados)));
    ui_.noticeCaption(QStringLiteral("Mensagem não enviada!\r\n") + p.legenda);
    falharMensagem(p.resposta);
}

// The server took the message: it is sent, whatever the client or the server do next.
void RelayEngine::aceite(const PassoServidor& p) {
    responderFinal(p.resposta);
    s_.cliente.estado = EstadoCliente::Juncao;
    mensagemEnviada();
    if (!p.dados.isEmpty()) return servidorTerminou(p.dados);
    trataDados({});  // lines the client sent right behind its message
}

// After it took the message the server said what nobody asked, or went away: its session
// is over as after QUIT, and the relay answers the client's next commands itself.
void RelayEngine::servidorTerminou(const QByteArray& dados) {
    if (!dados.isEmpty()) txtOut_.append(QStringLiteral("\r\nS2C: ") + QString::fromLatin1(dados.left(kMaxDados)));
    txtOut_.append(QStringLiteral("\r\nO servidor terminou a sessão depois de aceitar a mensagem."));
    Reiniciar(1);
    trataDados({});
}

// The server failed after it took the message: a client command it was passed and left
// unanswered is answered here, and the session goes on without that server.
void RelayEngine::servidorFalhou(const QByteArray& dados) {
    if (s_.servidor.espera == Espera::Fim) return;
    if (s_.servidor.espera == Espera::Reencaminhado) paraCliente(kRespostaInesperada);
    servidorTerminou(dados);
}

// A client line of the joined stage: passed on, or the upstream session ends first.
void RelayEngine::juntar(const PassoCliente& p) {
    const int k = s_.indiceCliente + 1;
    if (p.tipo == PassoCliente::ParaServidor) {
        enviaComando(k, reencaminhar(s_.servidor, p.linha).linha);
        return;
    }
    // The message is taken: the server's answer to QUIT adds nothing, and nobody waits for it.
    upstreamIdle_.stop();
    const QByteArray quit = terminarServidor(s_.servidor).linha;
    try {
        if (soc_.isLoaded(k) && soc_.state(k) == SocketArray::Connected) {
            soc_.sendData(k, quit);
            soc_.flush(k);
        }
    } catch (const RunError&) {
        // a server that went meanwhile needs no goodbye
    }
    if (p.tipo == PassoCliente::Recomecar) return retomarRecolha(p.linha);
    despedir();
}

// The client's QUIT: "Bye ZARP", and the "221 Bye" that ends the session a moment later.
void RelayEngine::despedir() {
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
    const bool ligado = soc_.isLoaded(k) && soc_.state(k) == SocketArray::Connected;
    if (s_.servidor.espera == Espera::Saudacao && ligado) return semSaudacao();
    if (mensagemAceite(s_.servidor)) return servidorFalhou({});
    onError(k, 10060, QStringLiteral("Connection timed out"), 10060);
}

// Connected, and the server never greeted. A server that speaks TLS from the first byte
// waits for us as we wait for it, and under "Automatica" only port 465 is taken for one.
void RelayEngine::semSaudacao() {
    QString razao = QStringLiteral("O servidor %1 não enviou a saudação SMTP.").arg(s_.nomeServidor);
    if (s_.servidor.modoTls == ModoTls::SeOferecido) {
        const QString valor = contexto().comZarp ? QStringLiteral("Seguranca ZARP") : QStringLiteral("Seguranca SMTP");
        razao += QStringLiteral("\r\nO servidor pode esperar TLS desde o primeiro byte: escolha \"%1\" = \"SSL/TLS\".")
                     .arg(valor);
    }
    falhaReplay({PassoServidor::Falha, {}, kSemResposta, razao, QStringLiteral("Sem resposta do servidor!"), {}});
    ui_.messageBox({kTitulo, QStringLiteral("Mensagem não enviada.\r\n\r\n") + razao, Icone::Exclamacao});
}
