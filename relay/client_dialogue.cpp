// The SMTP server side toward the mail client: commands, replies, recording, message text.
#include <QTimer>

#include "envelope/base64.h"
#include "relay/address.h"
#include "relay/relay_engine.h"
#include "relay/respostas.h"
#include "relay/smtp_reply.h"
#include "platform/byte_search.h"

namespace {
constexpr qsizetype kMaxLine = 64 * 1024;  // a command line longer than this is not SMTP
// Client bytes waiting outside the message text (pipelined commands) are never more than this.
constexpr qsizetype kMaxPendente = 64 * 1024;
constexpr qsizetype kMaxComandos = 1000;  // recorded lines of one message
const QString kEntradaLonga = QStringLiteral("Entrada do cliente demasiado longa, sem resposta pendente");
const QByteArray kDemasiados = "452 4.5.3 Demasiados comandos nesta mensagem\r\n";

bool startsWith(const QByteArray& upper, const char* verb) { return upper.startsWith(verb); }
}  // namespace

bool RelayEngine::clienteLigado() const {
    return soc_.isLoaded(1) && soc_.state(1) == SocketArray::Connected;
}

void RelayEngine::onData(int index, qint64) {
    if (!soc_.isLoaded(index) || soc_.state(index) != SocketArray::Connected) return;
    const QByteArray chunk = soc_.getData(index);
    try {
        if (index % 2 == 0) return servidor(index, chunk);
        clientIdle_.start();
        if (!s_.reencaminhando) {
            s_.indiceCliente = static_cast<qint16>(index);
            return trataDados(chunk);
        }
        entrada_ += chunk;
        if (!s_.dadosDirectos && entrada_.size() > kMaxPendente) throw RunError{40014, kEntradaLonga};
        clienteReencaminhado();
    } catch (const RunError& e) {
        erroDataArrival(e);
    }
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

void RelayEngine::trataDados(const QByteArray& chunk) {
    entrada_ += chunk;
    // A loop further up the stack (a question is open) or the relay stage takes it from here.
    if (emTratamento_ || s_.aguardaDecisao || s_.terminando) {
        if (!s_.emDados && entrada_.size() > kMaxPendente) {
            s_.recebido = entrada_.left(64);
            throw RunError{40014, kEntradaLonga};
        }
        return;
    }
    emTratamento_ = true;
    const quint64 sessao = geracao_;
    try {
        while (sessao == geracao_ && !s_.aguardaDecisao && !s_.terminando && !entrada_.isEmpty()) {
            if (!soc_.isLoaded(s_.indiceCliente) || soc_.state(s_.indiceCliente) != SocketArray::Connected) {
                Reiniciar();
                break;
            }
            if (!passo()) break;
        }
    } catch (const RunError& e) {
        erroTrataDados(e);
    }
    emTratamento_ = false;
    // A new client may have spoken while this session's question was open.
    if (sessao != geracao_ && !entrada_.isEmpty())
        QTimer::singleShot(0, this, [this] { trataDados({}); });
}

// Handles one line or one stretch of message text; false when more bytes are needed.
bool RelayEngine::passo() {
    if (s_.emDados) {
        const Colheita c = coletar(coletor_, entrada_, s_.mensagem);
        entrada_.remove(0, c.consumed);
        if (!c.ended) return false;
        s_.emDados = false;
        fimDaMensagem();
        return true;
    }
    // Whatever the chunking, a line over the limit is refused as soon as it is seen.
    const qsizetype end = indiceDe(QByteArrayView(entrada_).first(std::min(entrada_.size(), kMaxLine + 2)), "\r\n");
    if (end < 0) {
        if (entrada_.size() > kMaxLine) {
            s_.recebido = entrada_.left(64);
            throw RunError{40014, QStringLiteral("Linha de comando demasiado longa")};
        }
        return false;
    }
    s_.recebido = entrada_.left(end + 2);
    entrada_.remove(0, end + 2);
    // A bare CR or LF would make the server read two commands where we recorded one.
    if (quebraSolta(s_.recebido)) {
        c2p(s_.recebido);
        txtOut_.append(QStringLiteral("\r\nP2C:\t") + QString::fromLatin1(respostas_[kErro]));
        responder(respostas_[kErro]);
        return true;
    }
    comando(s_.recebido);
    return true;
}

void RelayEngine::responder(const QByteArray& reply, std::function<void()> depois) {
    paraCliente(reply, true, std::move(depois));
}

// Records a line for the replay; greeting and AUTH lines are also kept for a next message.
void RelayEngine::gravar(const QByteArray& line, bool saudacao) {
    s_.comandos.append(line);
    if (saudacao && !s_.mailVisto) s_.saudacao.append(line);
}

// A new greeting starts the session again: it takes the place of the recorded one, the
// transaction so far is dropped, and the AUTH lines stay behind it.
void RelayEngine::saudacaoNova(const QByteArray& line) {
    QList<QByteArray> saudacao{line};
    for (const QByteArray& l : s_.saudacao)
        if (!eSaudacao(l)) saudacao.append(l);
    s_.saudacao = saudacao;
    s_.comandos = saudacao;
    s_.mailVisto = false;
    m_.listaDestinatarios.clear();
    m_.remetente.clear();
}

// One message records at most so many lines; past that the client hears a 4xx reply.
bool RelayEngine::limiteComandos() {
    if (s_.comandos.size() < kMaxComandos) return false;
    c2p(s_.recebido);
    txtOut_.append(QStringLiteral("\r\nP2C:\t") + QString::fromLatin1(kDemasiados));
    responder(kDemasiados);
    return true;
}

void RelayEngine::c2p(const QByteArray& line) {
    txtOut_.append(QStringLiteral("\r\nC2P:\t"));
    txtOut_.appendBytes(line);
}

void RelayEngine::comando(const QByteArray& line) {
    if (credencial(line)) return;
    const QByteArray up = line.left(10).toUpper();
    if (startsWith(up, "QUIT")) {
        c2p(line);
        s_.replySent = false;
        s_.terminando = true;
        return responder("221 Bye\r\n", [this] { Reiniciar(); });
    }
    if (startsWith(up, "HELO") || startsWith(up, "EHLO")) {
        c2p(line);
        txtOut_.append(QStringLiteral("P2C:\t") + QString::fromLatin1(respostas_[kEhlo]));
        saudacaoNova(line);
        s_.replySent = true;
        return responder(respostas_[kEhlo]);
    }
    if (limiteComandos()) return;
    if (startsWith(up, "MAIL FROM:")) {
        c2p(line);
        txtOut_.append(QStringLiteral("P2C:\t") + QString::fromLatin1(respostas_[kOk]));
        gravar(line);
        s_.mailVisto = true;
        s_.replySent = true;
        m_.remetente = extraiEndereco(line).toLower();
        return responder(respostas_[kOk]);
    }
    if (startsWith(up, "RCPT TO:")) return rcptTo(line);
    if (startsWith(up, "DATA")) {
        c2p(line);
        txtOut_.append(QStringLiteral("\r\nP2C:") + QString::fromLatin1(respostas_[kDados]));
        s_.emDados = true;
        coletor_ = Coletor{};
        gravar(line);
        return responder(respostas_[kDados]);
    }
    if (startsWith(up, "RSET")) {
        c2p(line);
        txtOut_.append(QStringLiteral("\r\nP2C:\t") + QString::fromLatin1(respostas_[kOk]));
        s_.replySent = false;
        m_.listaDestinatarios.clear();
        gravar(line);
        return responder(respostas_[kOk]);
    }
    if (startsWith(up, "AUTH LOGIN") || startsWith(up, "AUTH PLAIN")) {
        autenticacao(line, up);
        return;
    }
    c2p(line);
    txtOut_.append(QStringLiteral("\r\nP2C:\t") + QString::fromLatin1(respostas_[kOk]));
    gravar(line);
    responder(respostas_[kOk]);
}

// AUTH LOGIN and AUTH PLAIN, with or without their credentials on the same line.
bool RelayEngine::autenticacao(const QByteArray& line, const QByteArray& up) {
    const bool login = up.startsWith("AUTH LOGIN");
    const bool inlineCredentials = !line.mid(10).trimmed().isEmpty();
    gravar(line, true);
    if (login) {
        txtOut_.append(QStringLiteral("\r\nC2P:\tAuth Login"));
        if (inlineCredentials) avancaAuth(2, QStringLiteral("334 Password"), "334 " + Base64Encode("Password:") + "\r\n");
        else avancaAuth(1, QStringLiteral("334 Username:"), "334 " + Base64Encode("Username:") + "\r\n");
        return true;
    }
    txtOut_.append(QStringLiteral("\r\nC2P:\tAuth Plain xxx...xxx"));
    if (inlineCredentials) avancaAuth(3, QStringLiteral("235 Ok, prossiga"), "235 Ok, prossiga\r\n");
    else avancaAuth(5, QStringLiteral("334 "), "334 \r\n");
    return true;
}

// A credential line is recorded and answered whatever it holds, and never traced.
bool RelayEngine::credencial(const QByteArray& line) {
    if (s_.passoAuth != 1 && s_.passoAuth != 2 && s_.passoAuth != 5) return false;
    gravar(line, true);
    if (s_.passoAuth == 1) avancaAuth(2, QStringLiteral("334 Password"), "334 " + Base64Encode("Password:") + "\r\n");
    else if (s_.passoAuth == 2) avancaAuth(3, QStringLiteral("235 Autenticado"), "235 Autenticado!\r\n");
    else avancaAuth(3, QStringLiteral("235 Ok, prossiga"), "235 Ok, prossiga\r\n");
    return true;
}

// The next AUTH step: its trace line (never the credentials) and its reply.
void RelayEngine::avancaAuth(qint16 proximo, const QString& traco, const QByteArray& resposta) {
    s_.passoAuth = proximo;
    txtOut_.append(QStringLiteral("\r\nP2C:\t") + traco);
    responder(resposta);
}

void RelayEngine::rcptTo(const QByteArray& line) {
    const QByteArray endereco = extraiEndereco(line);
    const QString defeito = defeitoEndereco(endereco);
    if (!defeito.isEmpty()) return enderecoInvalido(endereco, defeito);
    m_.listaDestinatarios = m_.listaDestinatarios.isEmpty() ? endereco : m_.listaDestinatarios + ',' + endereco;
    c2p(line);
    txtOut_.append(QStringLiteral("\r\nP2C:\t") + QString::fromLatin1(respostas_[kOk]));
    gravar(line);
    responder(respostas_[kOk]);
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
    txtOut_.set(QStringLiteral("«««\r\nMensagem não enviada.\r\nProblemas nos endereços de e-mail definidos.\r\n"
                               "Possivelmente os seus contactos contêm o caracter \",\" ou ESPAÇO no nome.\r\n"
                               "Retire esses caracteres.\r\nemail=") +
                addr + QStringLiteral("\r\n»»»\r\n\r\n") + txtOut_.text());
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
