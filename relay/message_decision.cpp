// What happens when the client's message is complete: the receipt test, the tally
// of the recipients' options and the sending decision.
#include "relay/relay_engine.h"
#include "relay/respostas.h"
#include "settings/contacts.h"

namespace {
QStringList destinatarios(const QByteArray& lista) {
    QStringList out;
    if (lista.isEmpty()) return out;
    for (const QByteArray& a : lista.split(',')) out << QString::fromUtf8(a);
    return out;
}
}  // namespace

void RelayEngine::fimDaMensagem() {
    s_.aguardaDecisao = true;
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
    const qsizetype end = s_.mensagem.indexOf("\r\n\r\n");
    if (end < 0) return true;
    const QByteArray head = s_.mensagem.left(end + 2);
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
        if (procurarContacto(endereco).isEmpty()) {
            --conhecidos;
            continue;
        }
        ++conhecidos;
        const QString opcao = opcaoContacto(endereco);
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
        const QStringList contacto = procurarContacto(endereco).split(QChar(u'\0'));
        if (contacto.size() > 1) {
            rows.append({contacto.value(1), contacto.value(2)});
            continue;
        }
        rows.append({endereco, QString()});
        QString& novos = s_.destinatariosNovos;
        if (novos.isEmpty()) novos = endereco;
        else if (!novos.contains(endereco)) novos += QLatin1Char(';') + endereco;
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
            soc_.sendData(1, respostas_[kErro]);
            txtOut_.banner(QStringLiteral("Utilizador cancelou o envio."));
            ui_.noticeCaption(QStringLiteral("Utilizador cancelou o envio."));
        }
        return Reiniciar();
    }
    if (!clienteLigado()) {
        ui_.messageBox({kTitulo,
                        QStringLiteral("Erro na conexão\r\n\r\nMetodo: aposResposta \r\nEstado = ") +
                            QString::number(soc_.isLoaded(1) ? soc_.state(1) : 0),
                        Icone::Exclamacao});
        return Reiniciar();
    }
    if (!encaminhar_) {
        // Nothing to pass the message on to: say so rather than keep the client waiting.
        txtOut_.banner(QStringLiteral("Mensagem não enviada."));
        ui_.noticeCaption(QStringLiteral("Mensagem não enviada!"));
        return Reiniciar();
    }
    encaminhar_(m_.resposta);
}
