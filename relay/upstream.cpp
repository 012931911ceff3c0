// The upstream side: connecting, replaying the recorded dialogue one line per reply,
// then joining client and server so the server's own answers reach the client.
#include "relay/address.h"
#include "relay/relay_engine.h"
#include "relay/respostas.h"
#include "relay/smtp_reply.h"

namespace {
QByteArray verb(const QByteArray& line) { return line.left(10).toUpper(); }

bool isRcpt(const QByteArray& line) { return verb(line).startsWith("RCPT TO:"); }

// How many recorded lines an AUTH command takes: the command and the credentials it waited for.
int authLines(const QByteArray& line) {
    const QByteArray v = verb(line);
    const bool inlineCredentials = !line.mid(10).trimmed().isEmpty();
    if (v.startsWith("AUTH LOGIN")) return inlineCredentials ? 2 : 3;
    if (v.startsWith("AUTH PLAIN")) return inlineCredentials ? 1 : 2;
    return 0;
}

// Replies the replay must not go past: a refused MAIL, RCPT or DATA, or a refused greeting.
bool refused(const QByteArray& sent, const QByteArray& reply) {
    const QByteArray v = verb(sent);
    if (sent.isEmpty()) return !reply.startsWith("220");
    if (v.startsWith("DATA")) return !reply.startsWith("354");
    const bool transaction = v.startsWith("MAIL FROM:") || v.startsWith("RCPT TO:");
    return transaction && !reply.startsWith('2');
}
}  // namespace

void RelayEngine::CriaSocketServidor(qint16 resposta) {
    try {
        const Configuracao& c = configuracao();
        const bool plain = resposta == kSemZarp || !c.estadoActivo;
        const QString host = plain ? c.enderecoSmtp : c.enderecoZarp;
        const quint16 port = plain ? c.portaSmtp : c.portaZarp;
        s_.modoTls = modoTls(plain ? c.segurancaSmtp : c.segurancaZarp, port);
        s_.servidor = host + QStringLiteral(" : ") + QString::number(port);
        txtOut_.append(plain ? QStringLiteral("\r\nEnvio de e-mail sem ZARP:") : QStringLiteral("\r\nEnvio de e-mail com ZARP:"));
        ui_.noticeCaption(plain ? QStringLiteral("Envio de mensagem sem ZARP") : QStringLiteral("Envio de mensagem com ZARP"));
        if (port == 0) throw RunError{380, QStringLiteral("Invalid property value")};
        const int k = s_.indiceCliente + 1;
        if (!soc_.isLoaded(k)) soc_.load(k);
        soc_.setLocalPort(k, 0);
        soc_.setRemote(k, host, port);
        soc_.close(k);
        if (s_.modoTls == ModoTls::Imediato) soc_.setTrust(confiancaServidores());
        soc_.connectToRemote(k, s_.modoTls == ModoTls::Imediato);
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
        Reiniciar();
    }
}

void RelayEngine::sendUpstream(const QByteArray& bytes, int timeoutMs) {
    soc_.sendData(s_.indiceCliente + 1, bytes);
    vigiar(timeoutMs);
}

// How a replayed line shows in the trace: AUTH lines and credentials never in clear.
QString RelayEngine::tracado(const QByteArray& line) {
    if (s_.credenciais <= 0) return QString::fromLatin1(line);
    --s_.credenciais;
    if (authLines(line) == 0) return QStringLiteral("xxx...xxx");
    return verb(line).startsWith("AUTH LOGIN") ? QStringLiteral("Auth Login") : QStringLiteral("Auth Plain xxx...xxx");
}

// Sends the recorded line at the replay position; false when the upstream is gone.
bool RelayEngine::enviaComando(int k) {
    if (k > soc_.count()) return false;
    if (!soc_.isLoaded(k) || soc_.state(k) != SocketArray::Connected) {
        // Whatever happened meanwhile, the caller resets the session.
        ui_.messageBox({kTitulo, QStringLiteral("Erro na conexão\r\n\r\nO Plug-in vai reiniciar"), Icone::Exclamacao});
        return false;
    }
    if (s_.passoAuth != 4) {
        while (s_.replayPos < s_.comandos.size() && authLines(s_.comandos[s_.replayPos]) > 0)
            s_.replayPos += authLines(s_.comandos[s_.replayPos]);
    }
    if (s_.replayPos >= s_.comandos.size()) return false;
    if (authLines(s_.comandos[s_.replayPos]) > 0) s_.credenciais = authLines(s_.comandos[s_.replayPos]);
    const bool last = s_.replayPos == s_.comandos.size() - 1;
    QByteArray& line = s_.comandos[s_.replayPos];
    if (isRcpt(line) && m_.resposta == kComZarp) {
        if (s_.firstRcpt) s_.firstRcpt = false;
        else line = "NOOP\r\n";
        const QByteArray mailbox = configuracao().enderecoMail.toUtf8();
        s_.ultimaEnviada = "RCPT TO: " + mailbox + "\r\n";
        txtOut_.append(QStringLiteral("\r\nP2S:\t") + QString::fromLatin1(line) + QStringLiteral("  [") +
                       configuracao().enderecoMail + QLatin1Char(']'));
        sendUpstream(s_.ultimaEnviada, options_.upstreamTimeoutMs);
    } else {
        if (last) {
            s_.contentLine = true;
            txtOut_.append(QStringLiteral("\r\n\t... CONTEÚDO DO MAIL (PRIVADO) ...\r\n"));
        } else {
            txtOut_.append(QStringLiteral("\r\nP2S:\t") + tracado(line));
        }
        sendUpstream(line, last ? options_.upstreamTextTimeoutMs : options_.upstreamTimeoutMs);
        s_.ultimaEnviada = last ? QByteArray(".\r\n") : line;
        line.clear();
    }
    if (last) {
        s_.reencaminhando = true;
        s_.textoEnviado = true;
    }
    return true;
}

void RelayEngine::servidor(int k, const QByteArray& chunk) {
    s_.recebido = chunk;
    if (s_.faseTls == FaseTls::Negociacao) return;  // nothing is read in clear once STARTTLS was agreed
    s_.respostaServidor += chunk;
    const quint64 sessao = geracao_;
    while (const auto reply = takeReply(s_.respostaServidor)) {
        upstreamIdle_.stop();
        if (s_.reencaminhando) relayReply(k, *reply);
        else replay(k, *reply);
        if (sessao != geracao_ || !soc_.isLoaded(k)) return;
    }
}

void RelayEngine::replay(int k, const QByteArray& reply) {
    if (s_.faseTls != FaseTls::Nenhuma && passoTls(k, reply)) return;
    const QByteArray code = reply.left(3);
    const QByteArray sent = s_.ultimaEnviada;
    if (code == "220" && sent.isEmpty()) {
        txtOut_.append(QStringLiteral("\r\nS2C: ") + QString::fromLatin1(reply));
        s_.replayPos = 0;
        if (s_.modoTls == ModoTls::Obrigatorio || s_.modoTls == ModoTls::SeOferecido) return ehloTls();
    } else if (code == "250" && ofereceExtensao(reply, "AUTH") &&
               (verb(sent).startsWith("EHLO") || verb(sent).startsWith("HELO"))) {
        if (s_.passoAuth != 3)
            return falhaReplay(QStringLiteral("O servidor requer autenticação."), QStringLiteral("Falta a Autenticação!"),
                               reply, false);
        s_.passoAuth = 4;
        txtOut_.append(QStringLiteral("\r\nS2C: ") + QString::fromLatin1(reply));
        ++s_.replayPos;
    } else if (code == "550" && isRcpt(sent)) {
        // The service's mailbox is asked again, up to five times; a plain recipient line
        // was already sent and emptied, so a refusal of it ends the message at once.
        if (s_.count550 >= 5 || m_.resposta != kComZarp)
            return falhaReplay(QStringLiteral("Destinatario errado."), QStringLiteral("Destinatario errado!"), reply, true);
        ++s_.count550;
        txtOut_.append(QStringLiteral("\r\nP2S:\t") + QString::fromLatin1(s_.comandos.value(s_.replayPos)) +
                       QStringLiteral("  [") + configuracao().enderecoMail + QLatin1Char(']'));
        return sendUpstream(sent, options_.upstreamTimeoutMs);
    } else if (refused(sent, reply)) {
        return falhaReplay(QStringLiteral("O servidor recusou a mensagem."), QStringLiteral("Recusada pelo servidor!"),
                           reply, true);
    } else {
        txtOut_.append(QStringLiteral("\r\nS2C [adicionar 450]: ") + QString::fromLatin1(reply));
        ++s_.replayPos;
    }
    if (!enviaComando(k)) Reiniciar();
}

// Ends the message before it reaches the server. The client gets the server's own
// refusal as the answer to its "." when there is one to give.
void RelayEngine::falhaReplay(const QString& razao, const QString& legenda, const QByteArray& reply,
                              bool answerClient) {
    if (answerClient && !reply.isEmpty() && clienteLigado()) paraCliente(reply);
    txtOut_.set(QStringLiteral("«««\r\nMensagem não enviada!\r\n") + razao + QStringLiteral("\r\n»»»\r\n\r\n") +
                txtOut_.text() + QStringLiteral("\r\n\r\nLast data: ") + QString::fromLatin1(reply));
    ui_.noticeCaption(QStringLiteral("Mensagem não enviada!\r\n") + legenda);
    Reiniciar();
}

void RelayEngine::relayReply(int k, const QByteArray& reply) {
    if (reply.startsWith("221")) return fim221(k);
    txtOut_.append(QStringLiteral("\r\nS2C: ") + QString::fromLatin1(reply));
    paraCliente(reply);
    if (reply.startsWith("354")) {
        s_.traceClientData = false;
        s_.dadosDirectos = true;
        s_.coletorDirecto = Coletor{};
        return;
    }
    if (s_.textoEnviado && !s_.textoRespondido) {
        s_.textoRespondido = true;
        if (!reply.startsWith('2'))
            return falhaReplay(QStringLiteral("O servidor recusou a mensagem."), QStringLiteral("Recusada pelo servidor!"),
                               reply, false);
        aceite();
        clienteReencaminhado();  // lines the client sent right behind its message
    }
}

// The server took the message: it is sent, whatever the client or the server do next.
void RelayEngine::aceite() {
    s_.textoAceite = true;
    mensagemEnviada();
}

void RelayEngine::fim221(int k) {
    if (!pendingMailFrom_.isEmpty()) return retomarRecolha(k, pendingMailFrom_);
    if (s_.rsetSeen) {
        paraCliente(respostas_[kOk], true);
        txtOut_.append(QStringLiteral("\r\nS2C: ") + QString::fromLatin1(respostas_[kOk]));
        Reiniciar(1);
        s_.indiceServidor = static_cast<qint16>(soc_.count());
        return trataDados({});
    }
    if (clienteLigado()) {
        paraCliente("221-Bye ZARP\r\n", true);  // with the "221 Bye" that follows, one reply
        txtOut_.append(QStringLiteral("\r\n\r\nP2C: Bye ZARP\r\n"));
    }
    s_.closing = true;
    tmr1_.start(10);
}

// The client began another message in the relay stage: back to collecting, with its MAIL FROM.
void RelayEngine::retomarRecolha(int k, const QByteArray& mailFrom) {
    s_.replySent = false;
    Reiniciar(1);
    txtOut_.append(QStringLiteral("\r\n\r\n") + QString::fromLatin1(mailFrom) + QStringLiteral("\r\nS2C: 250 OK"));
    s_.comandos.append(mailFrom);
    s_.mailVisto = true;
    s_.indiceServidor = static_cast<qint16>(soc_.count());
    m_.remetente = extraiEndereco(mailFrom).toLower();
    paraCliente(respostas_[kOk]);
    txtOut_.append(QStringLiteral("\r\n%1S2C: ").arg(k) + QString::fromLatin1(respostas_[kOk]));
    pendingMailFrom_.clear();
    trataDados({});
}

void RelayEngine::tmr1_Timer() {
    if (soc_.count() < 2 || !clienteLigado()) return;
    txtOut_.append(QStringLiteral("\r\nS2C[Timer]: 221 Bye"));
    // The session is over: the reply is delivered and the connection closed, so a
    // client that waits for the server to hang up does not keep the relay busy.
    paraCliente("221 Bye\r\n", true, [this] { Reiniciar(); });
}

// Client lines of the relay stage: passed on, except those that end the upstream session.
void RelayEngine::clienteReencaminhado() {
    const quint64 sessao = geracao_;
    try {
        while (sessao == geracao_ && s_.reencaminhando && s_.textoRespondido && !s_.aguardaFecho &&
               !entrada_.isEmpty()) {
            if (s_.dadosDirectos) {
                QByteArray out;
                const Colheita c = coletar(s_.coletorDirecto, entrada_, out);
                entrada_.remove(0, c.consumed);
                if (!out.isEmpty()) sendUpstream(out, options_.upstreamTextTimeoutMs);
                if (!c.ended) return;
                s_.dadosDirectos = false;
                continue;
            }
            const qsizetype end = entrada_.indexOf("\r\n");
            if (end < 0) return;
            const QByteArray line = entrada_.left(end + 2);
            entrada_.remove(0, end + 2);
            linhaReencaminhada(line);
        }
    } catch (const RunError& e) {
        onError(s_.indiceCliente + 1, static_cast<int>(e.number), e.description, static_cast<int>(e.number));
    }
}

void RelayEngine::linhaReencaminhada(const QByteArray& line) {
    if (s_.traceClientData) txtOut_.append(QStringLiteral("\r\nC2S: ") + QString::fromLatin1(line));
    // Two commands in one line would slip a MAIL FROM past the relay to the server.
    if (quebraSolta(line)) return paraCliente(respostas_[kErro]);
    const QByteArray v = verb(line);
    if (v.startsWith("RSET")) {
        txtOut_.append(QStringLiteral("\r\n%1C2S: ").arg(s_.indiceCliente) + QString::fromLatin1(line) +
                       QStringLiteral("  BTot= ") + QString::number(line.size()));
        s_.rsetSeen = true;
        s_.aguardaFecho = true;
        return sendUpstream("QUIT\r\n", options_.upstreamTimeoutMs);
    }
    if (v.startsWith("MAIL FROM:")) {
        pendingMailFrom_ = line;
        s_.aguardaFecho = true;
        return sendUpstream("QUIT\r\n", options_.upstreamTimeoutMs);
    }
    if (v.startsWith("QUIT")) {
        s_.replySent = false;
        s_.aguardaFecho = true;
        s_.terminando = true;
        return sendUpstream(line, options_.upstreamTimeoutMs);
    }
    sendUpstream(line, options_.upstreamTimeoutMs);
}

// A client that says nothing for too long while nobody is deciding anything is let go.
void RelayEngine::clienteInactivo() {
    if (dialogoAberto_ || upstreamIdle_.isActive()) return clientIdle_.start();
    if (soc_.count() < 2) return;
    if (!s_.textoAceite) txtOut_.banner(QStringLiteral("Mensagem não enviada.\r\nO cliente de e-mail não respondeu."));
    Reiniciar();
}
