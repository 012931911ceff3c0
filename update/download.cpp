/*
 * Downloads one file over HTTP into a path, one ranged GET at a time, and resumes after an
 * interruption when the user asks. executar loops over pedir, which runs a local event loop around
 * a single reply. Within that reply, cabecalho judges the response head once and receber appends
 * the body; both work through the shared state p_, fim_, validador_ and conferir_. Each request
 * ends in a Fim value that executar turns into success, a retry, a fresh start or giving up, and
 * every failure after the scheme check deletes the file. On resume the request starts kRecuo bytes
 * early, and those bytes must match what is already on disk.
 */
#include "update/download.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <algorithm>

#include "update/http_request.h"
#include "update/progress_text.h"

namespace {
const QString kTituloErro = QStringLiteral("Erro na actualização");
constexpr qint64 kRecuo = 4096;    // bytes fetched again on resume
constexpr qint64 kBloco = 65536;   // bytes written at a time

struct Intervalo {
    qint64 inicio = -1;
    qint64 total = -1;  // -1 when the server gave "*"
};

// "bytes a-b/T" of a 206 answer.
std::optional<Intervalo> lerIntervalo(const QByteArray& valor) {
    const QByteArray v = valor.trimmed();
    if (!v.startsWith("bytes ")) return std::nullopt;
    const qsizetype traco = v.indexOf('-'), barra = v.indexOf('/');
    // A missing dash, or a slash that comes before it, means the value is not a byte range.
    if (traco < 0 || barra < traco) return std::nullopt;
    bool ok = false;
    Intervalo i;
    // Parses the digits between "bytes " (six characters) and the dash: "bytes 4096-9999/10000"
    // gives inicio 4096 and total 10000. The end of the range is never read.
    i.inicio = v.mid(6, traco - 6).toLongLong(&ok);
    if (!ok) return std::nullopt;
    const QByteArray total = v.mid(barra + 1);
    if (total != "*") {
        i.total = total.toLongLong(&ok);
        if (!ok) return std::nullopt;
    }
    return i;
}

// Content-Length as a positive count. An absent, unparsable, zero or negative header gives 0,
// which cabecalho treats as an unknown length.
qint64 tamanhoAnunciado(QNetworkReply& r) {
    bool ok = false;
    const qint64 n = r.rawHeader("Content-Length").trimmed().toLongLong(&ok);
    return ok && n > 0 ? n : 0;
}

// Gives 0 when the reply carries no HTTP status, for example when the connection never got an
// answer.
int estadoDe(QNetworkReply& r) { return r.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }
}  // namespace

Descarga::Descarga(UserInterface& ui, QObject* parent) : QObject(parent), ui_(ui) {}

// May be called while executar waits. It marks the run cancelled and aborts the reply in flight,
// and the abort ends pedir's event loop through finished.
void Descarga::cancelar() {
    cancelado_ = true;
    if (resposta_) resposta_->abort();
}

bool Descarga::executar(const QUrl& url, const QString& caminho) {
    // Each run starts with no flags, no progress, no validator and the default total of 1. This
    // keeps anything from a previous run out of completo and If-Range.
    cancelado_ = invalido_ = false;
    p_ = {};
    validador_.clear();
    // Only http and https are accepted; a rejected URL returns before any file is touched.
    if (!esquemaAceite(url)) return false;
    emit limpar();
    ficheiro_.setFileName(caminho);
    bool aRetomar = false;
    // Each pass is one request; aRetomar says whether it continues the bytes already on disk.
    for (;;) {
        const Fim fim = pedir(url, aRetomar);
        if (fim == Fim::Erro) {
            if (caixa_) ui_.messageBox(*caixa_);
            break;
        }
        // Either the server ignored the range or it served different bytes. The partial file is
        // discarded and, if the user agrees, the next pass starts from byte 0.
        if (fim == Fim::NaoRetoma) {
            QFile::remove(caminho);
            if (!ui_.question(QStringLiteral("Erro ao retomar actualização"),
                              QStringLiteral("O servidor não consegue retomar a actualização.\r\rDeseja continuar?"),
                              Icone::Exclamacao))
                break;
            aRetomar = false;
            continue;
        }
        if (fim == Fim::Desistiu) break;
        // Success needs the announced length both counted and on disk; a request that ended early
        // falls through to the retry prompt.
        if (!invalido_ && completo()) {
            emit estado(QStringLiteral("Download completo!"));
            return true;
        }
        // A cancel, an overflow or refused write, or a partial file that has vanished leaves
        // nothing to resume.
        if (cancelado_ || invalido_ || !QFile::exists(caminho)) break;
        if (!ui_.retryCancel(QStringLiteral("Actualização Incompleta"), textoInterrompido())) break;
        aRetomar = true;
    }
    QFile::remove(caminho);
    return false;
}

bool Descarga::completo() const {
    // For example, a total of 10000 needs posicao 10000 and a 10000-byte file. pedir has closed
    // the file, so its size on disk is current.
    return p_.total > 0 && p_.posicao == p_.total && QFileInfo(ficheiro_.fileName()).size() == p_.total;
}

QString Descarga::textoInterrompido() const {
    return QStringLiteral("A conexão com o servidor foi cancelada.\r\r"
                          "Prima \"Tentar de novo\" par retomar a actualização.\r"
                          "(Tempo de espera aproximado: ") +
           FormatTime(p_.tempoRestante) +
           QStringLiteral(")\r\rPrima \"Cancelar\" para cancelar a actualização.");
}

// One request, from the Range header to the last byte or the first failure.
Descarga::Fim Descarga::pedir(const QUrl& url, bool aRetomar) {
    emit estado(aRetomar ? QStringLiteral("A retomar a actualização...") : QStringLiteral("A obter informações..."));
    // Backs up kRecuo bytes from the last position, clamped at 0. After 10000 bytes were written,
    // the resume asks for "bytes=5904-"; a fresh request asks for "bytes=0-".
    p_.posicao = aRetomar ? std::max<qint64>(0, p_.posicao - kRecuo) : 0;
    caixa_.reset();
    QNetworkRequest pedido = pedidoActualizacao(url);
    pedido.setRawHeader("Range", "bytes=" + QByteArray::number(p_.posicao) + '-');
    pedido.setRawHeader("Accept-Encoding", "identity");  // the bytes counted are the bytes announced
    // If the file changed since the first answer, a server honouring If-Range sends it whole with
    // 200, which cabecalho turns into NaoRetoma.
    if (aRetomar && !validador_.isEmpty()) pedido.setRawHeader("If-Range", validador_);
    pedido.setTransferTimeout(tempoLimite_);
    QNetworkAccessManager rede;
    QNetworkReply* r = rede.get(pedido);
    seguirSoHttps(r);
    // fim_ stays empty until the first useful data or the finish. As a result, cabecalho runs once
    // per request, from whichever of the two comes first.
    fim_.reset();
    const auto avancar = [&] {
        if (!fim_) fim_ = cabecalho(*r, aRetomar);
        if (*fim_ == Fim::Recebido) receber(*r);
    };
    QEventLoop espera;
    connect(r, &QNetworkReply::readyRead, &espera, [&] {
        const int estado = estadoDe(*r);
        if (!fim_ && estado >= 300 && estado < 400) return;  // a redirect being followed
        avancar();
        if (*fim_ == Fim::Recebido) return;
        if (estado >= 400) r->readAll();  // an error's page is let run to its end, unread
        else r->close();
    });
    connect(r, &QNetworkReply::finished, &espera, &QEventLoop::quit);
    // Exposed to cancelar only while the loop runs. It is cleared right after, so a later cancel
    // never aborts a finished reply.
    resposta_ = r;
    // A cancel that came earlier, or a reply already finished, skips the loop; the avancar below
    // still settles fim_.
    if (!cancelado_ && !r->isFinished()) espera.exec();
    resposta_ = nullptr;
    // Reads what arrived after the last readyRead. It also gives fim_ a value when no body ever
    // came, such as on a failed connection, so the dereference below holds.
    avancar();
    ficheiro_.close();
    return *fim_;
}

// The answer's head: go on, give up with a box, or find the server cannot resume.
Descarga::Fim Descarga::cabecalho(QNetworkReply& r, bool aRetomar) {
    // Checked first, so a cancel during the head neither writes nor asks anything.
    if (cancelado_) return Fim::Desistiu;
    emit estado(QStringLiteral("A actualizar..."));
    const int estado = estadoDe(r);
    // This branch covers 204 and a missing status; erroDoEstado prepares the message box.
    if (estado != 200 && estado != 206) return erroDoEstado(r);
    // A resume must get 206 with a Content-Range starting exactly at the requested offset.
    // Anything else would splice unrelated bytes into the file.
    if (aRetomar && (estado == 200 || !retomaCerta(r))) return Fim::NaoRetoma;
    // Compressed bytes would be counted, saved and run as the program.
    const QByteArray codificacao = r.rawHeader("Content-Encoding").trimmed().toLower();
    if (!codificacao.isEmpty() && codificacao != "identity") return Fim::Desistiu;
    if (!aRetomar) {
        // An answer that does not say how long it is cannot be told apart from a cut one.
        const qint64 anunciado = tamanhoAnunciado(r);
        const auto intervalo = lerIntervalo(r.rawHeader("Content-Range"));
        // The length comes from Content-Range when it names one, else from Content-Length: "bytes
        // 0-9999/10000" gives 10000.
        p_.total = estado == 206 && intervalo && intervalo->total > 0 ? intervalo->total : anunciado;
        // Gives up when Content-Length is missing, when the body is longer than the whole, or when
        // a 206 does not start at byte 0.
        if (anunciado == 0 || anunciado > p_.total || (estado == 206 && (!intervalo || intervalo->inicio != 0)))
            return Fim::Desistiu;
        // Asked again on resume, so a file replaced meanwhile comes back whole.
        const QByteArray etag = r.rawHeader("ETag");
        // Weak ETags are not used, because If-Range only compares strong validators. The date is
        // the fallback; if it is empty too, no If-Range is sent.
        validador_ = !etag.isEmpty() && !etag.startsWith("W/") ? etag : r.rawHeader("Last-Modified");
        // The rate clock starts once per run, at the first accepted answer, and keeps running
        // across resumes.
        relogio_.start();
        p_.posicao = 0;
    }
    if (!abrirFicheiro(aRetomar)) return Fim::Erro;
    emit progresso(p_);
    return Fim::Recebido;
}

bool Descarga::retomaCerta(QNetworkReply& r) const {
    const auto intervalo = lerIntervalo(r.rawHeader("Content-Range"));
    return intervalo && intervalo->inicio == p_.posicao && (intervalo->total < 0 || intervalo->total == p_.total);
}

Descarga::Fim Descarga::erroDoEstado(QNetworkReply& r) {
    const QVariant estado = r.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status at all means no HTTP answer came, for example because the connection failed or
    // timed out.
    if (!estado.isValid()) {
        caixa_ = Caixa{kTituloErro,
                       QStringLiteral("Não foi possivel estabelecer uma conexão com o servidor.\r\r"
                                      "Verifique a sua ligação à Internet e tente de novo."),
                       Icone::Exclamacao};
        return Fim::Erro;
    }
    switch (estado.toInt()) {
    case 204: caixa_ = Caixa{kTituloErro, QStringLiteral("Ficheiro de actualização vazio!"), Icone::Informacao}; break;
    case 401:
        caixa_ = Caixa{kTituloErro, QStringLiteral("Não tem autorização para efectuar a actualização!"), Icone::Critico};
        break;
    case 404: caixa_ = Caixa{kTituloErro, QStringLiteral("Não foi encontrado o ficheiro de actualização!"), Icone::Critico}; break;
    case 503: caixa_ = Caixa{kTituloErro, QStringLiteral("Serviço de actualizações indisponivel!"), Icone::Critico}; break;
    default: {
        // The library keeps no status line; it is told again from its parts.
        const QString versao = r.attribute(QNetworkRequest::Http2WasUsedAttribute).toBool() ? QStringLiteral("HTTP/2")
                                                                                             : QStringLiteral("HTTP/1.1");
        // A 500 over HTTP/1.1 reads "HTTP/1.1 500 Internal Server Error". trimmed drops the
        // trailing space when no reason phrase came, as is usual over HTTP/2.
        const QString linha = (versao + QLatin1Char(' ') + estado.toString() + QLatin1Char(' ') +
                               r.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()).trimmed();
        caixa_ = Caixa{kTituloErro, QStringLiteral("O servidor devolveu o seguinte erro:\r\n\r\n") + linha, Icone::Critico};
    }
    }
    return Fim::Erro;
}

// On resume the bytes fetched again are kept aside, to be compared with what comes.
bool Descarga::abrirFicheiro(bool aRetomar) {
    conferir_.clear();
    // A resume keeps the existing bytes; a fresh start empties the file.
    bool aberto = ficheiro_.open(aRetomar ? QIODevice::ReadWrite : QIODevice::WriteOnly | QIODevice::Truncate);
    if (aberto && aRetomar) {
        // Reads the tail from the resume offset into conferir_; this is at most kRecuo bytes,
        // written by the previous request. The file is then cut at that offset, so the refetched
        // bytes are written again in place.
        aberto = ficheiro_.seek(p_.posicao);
        conferir_ = ficheiro_.readAll();
        aberto = aberto && ficheiro_.resize(p_.posicao) && ficheiro_.seek(p_.posicao);
    }
    if (!aberto)
        caixa_ = Caixa{kTituloErro, QStringLiteral("Não foi possivel gravar o ficheiro de actualização:\r\n") + ficheiro_.fileName(),
                       Icone::Critico};
    return aberto;
}

void Descarga::receber(QNetworkReply& r) {
    // Stops once the reply is drained, a cancel comes, or a block was refused.
    while (r.bytesAvailable() > 0 && !cancelado_ && !invalido_) {
        const QByteArray bloco = r.read(kBloco);
        // Bytes that differ from the ones already here belong to another file.
        const qsizetype n = std::min(bloco.size(), conferir_.size());
        if (n > 0 && bloco.first(n) != conferir_.first(n)) {
            fim_ = Fim::NaoRetoma;
            r.close();
            return;
        }
        conferir_.remove(0, n);
        // More than announced, or a disk that refuses bytes, cannot end in a program worth running.
        if (p_.posicao + bloco.size() > p_.total || ficheiro_.write(bloco) != bloco.size()) {
            invalido_ = true;
            r.close();
            return;
        }
        p_.posicao += bloco.size();
    }
    // The added second avoids dividing by zero at the start. For example, 1,000,000 bytes after 9
    // s gives 100,000 B/s, and 2,000,000 bytes still to come gives 20 s. The clock also runs
    // through the pauses between resumes.
    const double segundos = double(relogio_.elapsed()) / 1000.0 + 1.0;
    p_.taxa = double(p_.posicao) / segundos;
    // With no bytes yet, the previous estimate is kept.
    if (p_.taxa > 0) p_.tempoRestante = double(p_.total - p_.posicao) / p_.taxa;
    emit progresso(p_);
}
