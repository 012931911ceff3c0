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
        "250-Hello2\r\n250-AUTH LOGIN PLAIN\r\n250-AUTH=LOGIN PLAIN\r\n250-PIPELINING\r\n"
        "250-SIZE 26214400\r\n250 8BITMIME\r\n",
    };
}
