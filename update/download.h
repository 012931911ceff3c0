#pragma once
// The updater's download: every request asks for a range, an interrupted transfer resumes a
// little before where it stopped, and the user has the say at each failure.
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QUrl>
#include <optional>

#include "relay/user_interface.h"

class QNetworkReply;

struct Progresso {
    qint64 posicao = 0;        // bytes in the file
    qint64 total = 1;          // bytes the server announced
    double taxa = 0;           // bytes per second since the first answer
    double tempoRestante = 0;  // seconds
};

class Descarga : public QObject {
    Q_OBJECT
public:
    explicit Descarga(UserInterface& ui, QObject* parent = nullptr);
    // Fetches the url into the file while events go on running. True only when the file holds
    // every byte the server announced; otherwise no file is left behind.
    bool executar(const QUrl& url, const QString& ficheiro);
    // Stops the transfer; executar then gives up.
    void cancelar();

signals:
    void estado(const QString& texto);
    void progresso(const Progresso& p);
    void limpar();  // a new download: no time or rate yet

private:
    enum class Fim { Recebido, Erro, NaoRetoma, Desistiu };
    Fim pedir(const QUrl& url, bool aRetomar);
    Fim cabecalho(QNetworkReply& r, bool aRetomar);
    Fim erroDoEstado(QNetworkReply& r);
    bool retomaCerta(QNetworkReply& r) const;
    bool abrirFicheiro(bool aRetomar);
    void receber(QNetworkReply& r);
    bool completo() const;
    QString textoInterrompido() const;

    UserInterface& ui_;
    QFile ficheiro_;
    QNetworkReply* resposta_ = nullptr;
    bool cancelado_ = false;
    bool invalido_ = false;  // more bytes than announced, or the disk refused them
    Progresso p_;
    QElapsedTimer relogio_;
    std::optional<Caixa> caixa_;
    std::optional<Fim> fim_;   // of the request under way
    QByteArray validador_;     // the first answer's ETag or date, for If-Range
    QByteArray conferir_;      // bytes on disk the resumed answer must repeat
    static constexpr int tempoLimite_ = 30000;  // ms a silent server is waited for
};
