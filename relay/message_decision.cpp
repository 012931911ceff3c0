// What happens when the client's message is complete: the receipt test, the tally
// of the recipients' options and the sending decision.
#include "relay/relay_engine.h"
#include "relay/respostas.h"
#include "relay/daily_counter.h"
#include "platform/byte_search.h"

#include <cstring>
#include "relay/log_writer.h"
#include "settings/contacts.h"

namespace {
// The text as the server stores it: a line's leading "." removed, done where it lies.
QByteArray unstuff(QByteArray t) {
    if (!t.startsWith('.') && indiceDe(t, "\r\n.") < 0) return t;
    char* d = t.data();
    qsizetype r = t.startsWith('.') ? 1 : 0;
    qsizetype w = 0;
    for (;;) {  // bytes move only backwards, so the part still to be read is intact
        const qsizetype at = indiceDe(t, "\r\n.", r);
        const qsizetype fim = at < 0 ? t.size() : at + 2;
        std::memmove(d + w, d + r, static_cast<size_t>(fim - r));
        w += fim - r;
        if (at < 0) break;
        r = at + 3;
    }
    t.truncate(w);
    return t;
}

// The text as it travels, with its terminator: a "." in front of every line that begins with one.
QByteArray stuffTerminado(QByteArray t) {
    if (!t.startsWith('.') && indiceDe(t, "\r\n.") < 0) return t.append("\r\n.\r\n");
    QByteArray out;
    out.reserve(t.size() + 4096);
    if (t.startsWith('.')) out += '.';
    qsizetype r = 0;
    for (qsizetype at; (at = indiceDe(t, "\r\n.", r)) >= 0; r = at + 2) {
        out.append(QByteArrayView(t).sliced(r, at + 2 - r));
        out += '.';
    }
    out.append(QByteArrayView(t).sliced(r));
    return out.append("\r\n.\r\n");
}

QStringList destinatarios(const QByteArray& lista) {
    QStringList out;
    if (lista.isEmpty()) return out;
    for (const QByteArray& a : lista.split(',')) out << QString::fromUtf8(a);
    return out;
}
}  // namespace

void RelayEngine::fimDaMensagem() {
    respostaFalha_ = kMensagemNaoEnviada;  // until a reason is known
    if (soc_.count() > 1) txtOut_.append(QStringLiteral("\r\n\t... CONTEÚDO DO MAIL (PRIVADO) ...\r\n"));
    const bool eRecibo = recibo();
    if (!configuracao().estadoActivo) {
        m_.resposta = kSemZarp;
        dialogoAberto_ = true;
        const quint64 sessao = geracao_;
        const qint16 r = ui_.inactiveCountdown();
        dialogoAberto_ = false;
        if (sessao != geracao_) return;  // the client went away meanwhile
        m_.resposta = r;
        return aposResposta();
    }
    decidir(eRecibo);
}

// A read receipt is told by its header; a message without a header counts as one.
bool RelayEngine::recibo() {
    const QByteArray& texto = s_.cliente.mensagem;
    const qsizetype end = texto.indexOf("\r\n\r\n");
    if (end < 0) return true;
    const QByteArray head = texto.left(end + 2);
    emailNormal_ = !head.contains("Content-Type: multipart/report;\r\n") &&
                   !head.contains("\r\nsmime-type=signed-receipt;");
    return !emailNormal_;
}

void RelayEngine::decidir(bool eRecibo) {
    const QStringList lista = destinatarios(m_.listaDestinatarios);
    const int total = static_cast<int>(lista.size());
    int conhecidos = 0;
    int soma = 0;
    for (const QString& endereco : lista) {
        const std::optional<Contacto> contacto = lerContacto(endereco);
        if (!contacto) {
            --conhecidos;
            continue;
        }
        ++conhecidos;
        const QString& opcao = contacto->opcao;
        soma = opcao == kSempre ? soma + 1 : opcao == kNunca ? soma - 1 : 0;
    }
    if (eRecibo) {
        const qint16 r = configuracao().recibo;
        if (r == 0) conhecidos = 0;
        if (r == 1) {
            conhecidos = total;
            soma = -conhecidos;
        }
        if (r == 2) soma = conhecidos;
    }
    if (conhecidos != total) return perguntar();
    if (soma == conhecidos) {
        m_.resposta = kComZarp;
        return aposResposta();
    }
    if (soma == -conhecidos) {
        m_.resposta = kSemZarp;
        return aposResposta();
    }
    perguntar();
}

// The send question, with each recipient's contact name and option; recipients
// without a contact are remembered to become contacts once the message is sent.
void RelayEngine::perguntar() {
    QList<LinhaDestinatario> rows;
    for (const QString& endereco : destinatarios(m_.listaDestinatarios)) {
        if (const std::optional<Contacto> contacto = lerContacto(endereco)) {
            rows.append({contacto->nome, contacto->opcao});
            continue;
        }
        rows.append({endereco, QString()});
        QString& novos = s_.destinatariosNovos;
        if (novos.isEmpty()) novos = endereco;
        else if (!novos.split(QLatin1Char(';')).contains(endereco, Qt::CaseInsensitive))
            novos += QLatin1Char(';') + endereco;
    }
    dialogoAberto_ = true;
    const quint64 sessao = geracao_;
    ui_.noticeCaption(QStringLiteral("Escolha a opção ZARP..."));
    qint16 r = ui_.sendQuestion(rows, emailNormal_);
    dialogoAberto_ = false;
    if (sessao != geracao_) return;  // the client went away meanwhile
    if (r == kSemZarp && !clienteLigado()) r = kCancelada;
    m_.resposta = r;
    m_.respondido = true;
    aposResposta();
}

void RelayEngine::aposResposta() {
    if (m_.resposta == kCancelada) {
        if (clienteLigado()) {
            responderFinal(respostas_[kErro]);
            txtOut_.banner(QStringLiteral("Utilizador cancelou o envio."));
            ui_.noticeCaption(QStringLiteral("Utilizador cancelou o envio."));
        }
        return Reiniciar();
    }
    if (!clienteLigado()) {
        if (!mostrar({kTitulo,
                      QStringLiteral("Erro na conexão\r\n\r\nMetodo: aposResposta \r\nEstado = ") +
                          QString::number(soc_.isLoaded(1) ? soc_.state(1) : 0),
                      Icone::Exclamacao}))
            return;
        return Reiniciar();
    }
    if (encaminhar_) {
        respostaFalha_.clear();  // whoever takes the message answers the client
        return encaminhar_(m_.resposta);
    }
    try {
        prepararEnvio();
    } catch (const RunError& e) {
        if (mostrar({kTitulo, QStringLiteral("ERRO interno no Plug-in\r\nMétodo: AposResposta\r\n") +
                                  QString::number(e.number) + kCrLf + e.description,
                     Icone::Exclamacao}))
            Reiniciar();
    }
}

// With ZARP: the daily count, then the signed service request in place of the text.
// Either way the text, still dot-stuffed and ending with its terminator, becomes the
// last line of the replay.
void RelayEngine::prepararEnvio() {
    if (m_.resposta == kComZarp) {
        const quint64 sessao = geracao_;  // the prompts below let the client go away meanwhile
        const qint16 n = testaData();
        if (sessao != geracao_) return;
        if (n < 1) return falharMensagem(kLimiteDiario);
        QByteArray texto = std::move(s_.cliente.mensagem);  // a large message is never copied on its way
        texto.chop(5);                              // CR LF "." CR LF
        if (configuracao().salvarLog) escreveFicheiro(texto, QStringLiteral("mailOriginal"));
        dialogoAberto_ = true;  // the certificate chooser or a password prompt may open
        QByteArray assinado = assinar_ ? assinar_(unstuff(std::move(texto)), m_) : QByteArray();
        dialogoAberto_ = false;
        if (sessao != geracao_) return;
        if (assinado.isEmpty() || soc_.count() < 2) {
            const Configuracao& c = configuracao();
            if (c.nomeCertificado.isEmpty() || c.serieCertificado.isEmpty())
                txtOut_.append(QStringLiteral("\r\nNão foi encontrado nenhum certificado válido para utilizar o serviço ZARP"));
            txtOut_.banner(QStringLiteral("Mensagem não enviada. Problemas ao assinar."));
            ui_.noticeCaption(QStringLiteral("Mensagem não enviada.\r\nProblemas ao assinar."));
            gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Hoje ZARP"), QString::number(n));
            return falharMensagem(kFalhaAssinar);
        }
        s_.cliente.mensagem = stuffTerminado(std::move(assinado));
        if (configuracao().salvarLog) escreveFicheiro(s_.cliente.mensagem, QStringLiteral("mailAssinado"));
    }
    s_.cliente.comandos.append(s_.cliente.mensagem);
    CriaSocketServidor(m_.resposta);
}

qint16 RelayEngine::testaData() {
    const DataRegisto agora = hoje();
    const DataRegisto guardada = lerData(lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Data ZARP"),
                                                  QStringLiteral("15-09-2003")));
    auto gravarHoje = [](qint16 n) {
        gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Hoje ZARP"), QString::number(n));
        return n;
    };
    if (!mesmoDia(agora, guardada)) {
        gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Data ZARP"), textoData(agora));
        return gravarHoje(1);
    }
    // An unreadable or negative count counts as no message yet, never as a silent refusal.
    bool ok = false;
    const int stored = lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Hoje ZARP"), QStringLiteral("0")).toInt(&ok);
    const qint16 count = ok && stored > 0 && stored < 32767 ? static_cast<qint16>(stored) : qint16(0);
    const qint16 limit = configuracao().maxZarp;
    // A limit of 0 is no limit, and a count of 0 is no message yet.
    if (limit == 0 || count < limit) return gravarHoje(static_cast<qint16>(count + 1));
    dialogoAberto_ = true;
    const quint64 sessao = geracao_;
    const bool continuar = ui_.ask({QStringLiteral("Aviso de Segurança"),
                                    QStringLiteral("\r\nDesde a última verificação diária,\r\njá enviou ") +
                                        QString::number(count) +
                                        QStringLiteral(" mensagens com ZARP!\r\n\r\n\r\nPretende continuar o envio desta mensagem ?"),
                                    QStringLiteral("ALERTA"), 1, 11});
    dialogoAberto_ = false;
    if (sessao != geracao_) return 0;  // nobody is left to send to
    if (continuar) return gravarHoje(1);
    txtOut_.banner(QStringLiteral("Envio cancelado!\r\nNúmero de mensagens elevado."));
    ui_.noticeCaption(QStringLiteral("Envio Cancelado!\r\nDemasiadas mensagens."));
    return 0;
}

void RelayEngine::mensagemEnviada() {
    for (const QString& endereco : s_.destinatariosNovos.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        criarContacto({endereco, endereco, kPerguntar});
    QString linhas;
    for (const QString& endereco : destinatarios(m_.listaDestinatarios))
        linhas = QLatin1Char('\t') + endereco + kCrLf + linhas;
    txtOut_.prepend(QStringLiteral("«««\r\nMensagem enviada para o(s) seguinte(s) destinatário(s):\r\n") + linhas +
                    QStringLiteral("»»»\r\n\r\n"));
    ui_.noticeCaption(QStringLiteral("Mensagem enviada!"));
}
