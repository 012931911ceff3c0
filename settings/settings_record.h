#pragma once
// The process-wide settings record: loaded at start-up with its fallbacks and
// defaults, and written back to the current user's key.
#include <QString>
#include <functional>

struct Configuracao {
    bool estadoActivo = true;
    QString eku;
    bool askCertificado = false;
    bool xekCertificado = false;
    QString nomeCertificado;
    QString serieCertificado;
    bool salvarLog = false;
    QString enderecoSmtp;
    qint16 portaSmtp = 25;
    QString enderecoZarp;
    qint16 portaZarp = 25;
    qint16 recibo = 0;
    QString enderecoMail;
    qint16 maxZarp = 50;
};

// The record of this run.
Configuracao& configuracao();

// The service mailbox taken when no address is stored anywhere.
inline const QString kMailboxOmissao = QStringLiteral("pedidos@zarp.ostraline.pt");
inline const QString kServidorSmtpOmissao = QStringLiteral("Nome do servidor SMTP");
inline const QString kProxyZarpOmissao = QStringLiteral("Nome do Proxy ZARP");

// Loads every value in order and writes the record back. escolherCertificado settles
// the certificate choice on the record. A stored number that is not a 16-bit integer
// throws RunError and nothing is written.
Configuracao carregaEstado(const std::function<void(Configuracao&)>& escolherCertificado);
void gravarConfiguracoes(Configuracao& c);
// A setting as the record loads it: the user's text, else the machine-wide one with its default.
QString lerDefinicao(const QString& nome, const QString& omissaoMaquina = {});
void gravarCertificado(const Configuracao& c);
