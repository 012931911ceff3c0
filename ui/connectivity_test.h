#pragma once
// The settings dialog's connectivity test: does the server greet with 220, and, with a
// security choice other than "Nenhuma", does TLS start and its certificate pass, as the
// relay itself would do it. Every outcome ends in a verdict.
#include <QObject>
#include <QTimer>

#include "platform/socket_array.h"
#include "relay/session.h"
#include "relay/smtp_reply.h"

// What a port box that holds no port is told, naming its server.
inline QString mensagemPorta(const QString& nome) {
    return QStringLiteral("A porta do servidor %1 tem de ser um número inteiro de 1 a 65535.").arg(nome);
}

class TesteConectividade : public QObject {
    Q_OBJECT
public:
    explicit TesteConectividade(QObject* parent = nullptr);
    // The port is the box's text; a text that is no port ends the test at once.
    // nome: the server's name in the messages ("SMTP", "ZARP").
    void iniciar(const QString& host, const QString& porta, const QString& seguranca, const QString& nome);
    void setTempoLimite(int ms) { limiteMs_ = ms; }
    // Stops a test under way without a verdict.
    void cancelar() { fechar(); }
    // Why the last test failed, in a few words ("ligação recusada"); empty after a success.
    const QString& motivo() const { return motivo_; }
    bool passou() const { return motivo_.isEmpty(); }

signals:
    // lblAguarde's and lblResposta's texts.
    void terminado(const QString& aguarde, const QString& resposta);

private:
    void dados(int index);
    void resposta(const QByteArray& reply);
    void sucesso(const QString& extra = {});
    void falha(const QString& resposta, const QString& motivo = {});
    void fechar();

    SocketArray socTeste;
    QTimer t_out;
    int limiteMs_ = 15000;
    ModoTls modo_ = ModoTls::Nenhum;
    enum class Fase { Saudacao, Ehlo, StartTls, Negociacao, Fim } fase_ = Fase::Fim;
    LeitorRespostas leitor_;
    QByteArray saudacao_;
    QString motivo_;
};
