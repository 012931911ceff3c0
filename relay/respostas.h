#pragma once
// The relay's own SMTP replies, each ending CR LF.
#include <QByteArray>
#include <QList>

enum RespostaIndex { kSaudacao = 0, kOk = 1, kErro = 2, kDados = 3, kEhlo = 4 };

inline QList<QByteArray> construirRespostas() {
    return {
        "220 ZARP Plug-in\r\n",
        "250 OK\r\n",
        "500 ERRO\r\n",
        "354 Acabe Enter.Enter\r\n",
        "250-Hello2\r\n250-AUTH LOGIN PLAIN XOAUTH2 OAUTHBEARER\r\n250-AUTH=LOGIN PLAIN XOAUTH2 OAUTHBEARER\r\n"
        "250-PIPELINING\r\n"
        "250-SIZE 26214400\r\n250 8BITMIME\r\n",
    };
}

// The relay's own answers to a "." whose message did not go, each ending CR LF. A 4xx: the
// client keeps the message and may try again.
inline const QByteArray kMensagemNaoEnviada = "451 4.3.0 Mensagem nao enviada\r\n";
inline const QByteArray kSemLigacao = "451 4.3.0 Sem ligacao ao servidor\r\n";
inline const QByteArray kSemResposta = "451 4.3.0 Sem resposta do servidor\r\n";
inline const QByteArray kFalhaAssinar = "451 4.3.0 Problemas ao assinar\r\n";
inline const QByteArray kLimiteDiario = "451 4.3.0 Limite diario de mensagens com ZARP\r\n";
inline const QByteArray kFalhaTls = "451 4.7.0 Ligacao segura ao servidor falhou\r\n";
inline const QByteArray kOutraConta = "451 4.7.0 Credenciais de outra conta\r\n";
