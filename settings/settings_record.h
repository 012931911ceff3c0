#pragma once
// The process-wide settings record: loaded at start-up with its fallbacks and
// defaults, and written back to the current user's key.
#include <QString>
#include <QStringList>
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
    quint16 portaSmtp = 25;
    QString enderecoZarp;
    quint16 portaZarp = 25;
    QString segurancaSmtp = QStringLiteral("Automatica");  // TLS toward each server
    QString segurancaZarp = QStringLiteral("Automatica");
    qint16 recibo = 0;
    QString enderecoMail;
    qint16 maxZarp = 50;
    quint16 portaLocal = 25;  // where the relay listens, and what the assistant points clients at
};

// The TLS choices toward a server; a missing or unknown value reads as the first.
inline const QStringList kSegurancas = {QStringLiteral("Automatica"), QStringLiteral("STARTTLS"),
                                        QStringLiteral("SSL/TLS"), QStringLiteral("Nenhuma")};

// The record of this run.
Configuracao& configuracao();

// The service mailbox taken when no address is stored anywhere.
inline const QString kMailboxOmissao = QStringLiteral("pedidos@zarp.ostraline.pt");
inline const QString kServidorSmtpOmissao = QStringLiteral("Nome do servidor SMTP");
inline const QString kProxyZarpOmissao = QStringLiteral("Nome do Proxy ZARP");

// Loads every value in order and writes the record back. escolherCertificado settles
// the certificate choice on the record. A stored number out of its range (a port not
// from 1 to 65535, another number not a 16-bit integer) throws RunError and nothing is written.
Configuracao carregaEstado(const std::function<void(Configuracao&)>& escolherCertificado);
void gravarConfiguracoes(Configuracao& c);
// A setting as the record loads it: the user's text, else the machine-wide one with its default.
QString lerDefinicao(const QString& nome, const QString& omissaoMaquina = {});
void gravarCertificado(const Configuracao& c);
// "Porta Local" as stored (the user's, the machine-wide one, then 25); throws RunError for a
// value that is no port.
quint16 lerPortaLocal();
