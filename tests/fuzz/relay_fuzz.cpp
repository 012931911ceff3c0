// The client dialogue, a plain sending decision and the upstream replay, wired as the engine
// wires them, fed a client byte stream and a server byte stream cut from the input. After
// every step: the client hears a 2xx to its "." only when the server's reply to the text was
// a complete 250; no credential of the client stream shows in the trace; the buffers stay
// bounded.
//
// Input: one byte (its low two bits choose the TLS mode), the client stream, the line
// "#SERVIDOR#", the server stream. A NUL in a stream ends one read of the other side: what
// lies between two NULs arrives at once.
#include <QByteArray>
#include <QList>
#include <cstdio>
#include <cstdlib>

#include "platform/run_error.h"
#include "relay/client_dialogue.h"
#include "relay/replay.h"
#include "relay/respostas.h"
#include "relay/session.h"
#include "relay/trace.h"

namespace {
const QByteArray kMarca = "\n#SERVIDOR#\n";
constexpr qsizetype kMaxPendente = 64 * 1024;  // the engine's room for commands waiting their turn
constexpr qsizetype kFatiaTexto = 256 * 1024;  // and for the text

[[noreturn]] void falhou(const char* regra, const QByteArray& detalhe) {
    std::fprintf(stderr, "REGRA VIOLADA: %s\n%s\n", regra, detalhe.left(4000).constData());
    std::abort();
}

// Any byte up to the space, and DEL, separates words.
bool branco(char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; }

// The words of a piece of a line: the test's own reading.
QList<QByteArray> palavras(const QByteArray& pedaco) {
    QList<QByteArray> out;
    qsizetype i = 0;
    while (i < pedaco.size()) {
        while (i < pedaco.size() && branco(pedaco[i])) ++i;
        const qsizetype inicio = i;
        while (i < pedaco.size() && !branco(pedaco[i])) ++i;
        if (i > inicio) out.append(pedaco.mid(inicio, i - inicio));
    }
    return out;
}

// A line holding a CR or LF inside holds several commands to a server: each piece apart.
QList<QByteArray> pedacos(const QByteArray& line) {
    QByteArray l = line;
    l.replace('\r', '\n');
    return l.split('\n');
}

// A complete reply whose every line says 250, at the front of bytes: the test's own reading.
bool completo250(const QByteArray& bytes) {
    qsizetype at = 0;
    while (true) {
        const qsizetype nl = bytes.indexOf('\n', at);
        if (nl < 0) return false;
        QByteArray line = bytes.mid(at, nl - at);
        if (line.endsWith('\r')) line.chop(1);
        if (!line.startsWith("250") || line.size() > 4096) return false;
        if (line.size() == 3 || line[3] == ' ') return true;
        if (line[3] != '-') return false;
        at = nl + 1;
    }
}

struct Corrida {
    QByteArray cliente, servidor;  // the streams, NULs aside
    QList<QByteArray> leiturasCliente, leiturasServidor;
    qsizetype spos = 0;            // how much of the server stream was read
    ModoTls modo = ModoTls::Nenhum;

    DialogoCliente d;
    Mensagem m;
    Trace t;
    Reproducao r;
    QByteArray entrada;
    bool ligado = false;         // the upstream connection is open
    bool fim = false;
    bool aguardaPonto = false;   // the client sent its "." and waits for the answer
    qsizetype textoEm = -1;      // where the server's reply to the text begins in its stream
    QList<QByteArray> segredos;  // credentials the client sent

    // The client's answer to its "." is given once: a 2xx exactly when the server took the
    // text with a complete 250.
    void respostaAoPonto(const QByteArray& reply) {
        if (!aguardaPonto) return;
        aguardaPonto = false;
        const bool aceite = textoEm >= 0 && completo250(servidor.mid(textoEm, spos - textoEm));
        if (reply.startsWith('2') && !aceite) falhou("2xx sem 250 do servidor", reply);
        if (!reply.startsWith('2') && aceite) falhou("o servidor aceitou e o cliente ouviu outra coisa", reply);
    }

    bool podeLer() const {
        const EstadoCliente e = d.estado;
        if (e == EstadoCliente::Decisao || e == EstadoCliente::Fecho) return false;
        return e != EstadoCliente::Juncao || r.espera == Espera::Juncao;
    }

    // As the engine takes client bytes: no more than it has room for.
    bool puxar() {
        const qsizetype espaco = (d.estado == EstadoCliente::Texto ? kFatiaTexto : kMaxPendente + 1) - entrada.size();
        if (espaco <= 0 || leiturasCliente.isEmpty()) return false;
        QByteArray& proxima = leiturasCliente.first();
        entrada += proxima.left(espaco);
        proxima.remove(0, espaco);
        if (proxima.isEmpty()) leiturasCliente.removeFirst();
        return true;
    }

    // What the client sent as credentials: lines read in an AUTH exchange, and the words
    // after the mechanism on an AUTH line.
    void credenciais(EstadoCliente antes, const QByteArray& linha) {
        const bool auth = antes == EstadoCliente::AuthUtilizador || antes == EstadoCliente::AuthSenha ||
                          antes == EstadoCliente::AuthPlain || antes == EstadoCliente::AuthOAuth;
        const bool comando = antes == EstadoCliente::Comandos || antes == EstadoCliente::Juncao;
        for (const QByteArray& pedaco : pedacos(linha)) {
            const QList<QByteArray> w = palavras(pedaco);
            if (auth && !(w.size() == 1 && w[0] == "*")) segredos.append(w);
            if (comando && !w.isEmpty() && w[0].toUpper() == "AUTH")
                for (qsizetype i = 2; i < w.size(); ++i) segredos.append(w[i]);
        }
    }

    // A credential is told from the relay's own words by its shape: Base64 letters, with a
    // digit and a letter among them, and no word the relay itself writes.
    static bool pareceSegredo(const QByteArray& s) {
        static const QByteArray vocabulario = construirRespostas().join() + ehloProprio();
        bool digito = false, letra = false;
        for (const char ch : s) {
            const bool l = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
            const bool d = ch >= '0' && ch <= '9';
            if (!l && !d && ch != '+' && ch != '/' && ch != '=') return false;
            digito = digito || d;
            letra = letra || l;
        }
        return s.size() >= 8 && digito && letra && !vocabulario.contains(s);
    }

    void verificar() {
        for (const QByteArray& s : segredos) {
            if (!pareceSegredo(s)) continue;
            // Bytes that the client also sent as something else, or the server said, may show for that.
            if (cliente.count(s) > segredos.count(s) || servidor.contains(s)) continue;
            if (t.text().contains(QString::fromLatin1(s))) falhou("credencial no traço", s + "\n" + t.text().toUtf8());
        }
        if (entrada.size() > kFatiaTexto + kMaxPendente) falhou("entrada sem limite", QByteArray::number(entrada.size()));
        if (d.comandos.size() > 1002) falhou("comandos sem limite", QByteArray::number(d.comandos.size()));
        if (d.mensagem.size() > kTamanhoMaximo + 5 + kFatiaTexto) falhou("texto sem limite", {});
        if (r.leitor.pendente.size() > 64 * 1024 + 1024) falhou("respostas sem limite", {});
        if (t.text().size() > 16 * (cliente.size() + servidor.size()) + 64 * 1024) falhou("traço sem limite", {});
    }

    void passoDoCliente() {
        const EstadoCliente antes = d.estado;
        const QByteArray visto = entrada;
        const qint64 saltar = d.descartar;  // the rest of a refused BDAT chunk is data, not a line
        PassoCliente p;
        try {
            p = passoCliente(d, entrada, m, t);
        } catch (const RunError&) {
            return terminar();
        }
        const qsizetype lido = visto.size() - entrada.size();
        if (antes != EstadoCliente::Texto && lido > saltar) credenciais(antes, visto.mid(saltar, lido - saltar));
        if (p.tipo == PassoCliente::Incompleto) {
            if (!puxar()) esperarServidor();
            return;
        }
        executarCliente(p);
    }

    void executarCliente(const PassoCliente& p) {
        switch (p.tipo) {
        case PassoCliente::MensagemCompleta:
            aguardaPonto = true;
            textoEm = -1;
            d.comandos.append(d.mensagem);
            iniciarReplay(r, modo);
            ligado = true;
            return;
        case PassoCliente::ParaServidor: return enviar(reencaminhar(r, p.linha));
        case PassoCliente::QuitServidor: terminarServidor(r); return terminar();
        case PassoCliente::Recomecar:
            terminarServidor(r);
            recomecar();
            if (p.linha.left(4).toUpper() != "RSET") entrada.prepend(p.linha);
            return;
        case PassoCliente::Sair:
        case PassoCliente::EnderecoInvalido:
        case PassoCliente::OutroProtocolo: return terminar();
        case PassoCliente::Responder:
        case PassoCliente::Incompleto: return;
        }
    }

    void enviar(const PassoServidor& p) {
        if (r.espera == Espera::Texto) textoEm = spos;
        (void)p;
    }

    // The upstream session is over and the client stays, as after RSET.
    void recomecar() {
        ligado = false;
        r = Reproducao{};
        novaTransaccao(d, m);
    }

    void terminar() {
        respostaAoPonto(kMensagemNaoEnviada);
        fim = true;
    }

    void esperarServidor() {
        if (!ligado || leiturasServidor.isEmpty()) return terminar();  // the time-outs end it
        const QByteArray leitura = leiturasServidor.takeFirst();
        acrescentar(r.leitor, leitura);
        spos += leitura.size();
        while (!fim && ligado && r.espera != Espera::Fim) {
            const std::optional<PassoServidor> p = lerServidor(r, d.comandos, {false, "caixa@servico.pt", d.autenticado}, t);
            if (!p) return;
            executarServidor(*p);
            verificar();
        }
    }

    void executarServidor(const PassoServidor& p) {
        switch (p.tipo) {
        case PassoServidor::Enviar: return enviar(p);
        case PassoServidor::IniciarTls:
            if (temPendente(r.leitor)) return falhar(kFalhaTls);
            return executarServidor(aposTls(r, d.comandos, t));
        case PassoServidor::Aceite:
            respostaAoPonto(p.resposta);
            d.estado = EstadoCliente::Juncao;
            if (!p.dados.isEmpty()) recomecar();
            return;
        case PassoServidor::ParaCliente: return;
        case PassoServidor::Falha:
            if (mensagemAceite(r)) return recomecar();
            return falhar(p.resposta);
        case PassoServidor::FalhaTls: return falhar(p.resposta.isEmpty() ? kFalhaTls : p.resposta);
        }
    }

    void falhar(const QByteArray& reply) {
        if (!mensagemAceite(r)) respostaAoPonto(reply);
        fim = true;
    }

    void correr() {
        for (int passos = 0; !fim && passos < 100000; ++passos) {
            if (podeLer()) {
                if (entrada.isEmpty() && !puxar()) esperarServidor();
                else passoDoCliente();
            } else if (ligado) {
                esperarServidor();
            } else {
                terminar();
            }
            verificar();
        }
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArray resto(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    const qsizetype marca = resto.indexOf(kMarca);
    Corrida c;
    const QByteArray cliente = marca < 0 ? resto : resto.left(marca);
    const QByteArray servidor = marca < 0 ? QByteArray() : resto.mid(marca + kMarca.size());
    c.leiturasCliente = cliente.split('\0');
    c.leiturasServidor = servidor.split('\0');
    c.leiturasCliente.removeAll(QByteArray());
    c.leiturasServidor.removeAll(QByteArray());
    c.cliente = c.leiturasCliente.join();
    c.servidor = c.leiturasServidor.join();
    const ModoTls modos[] = {ModoTls::Nenhum, ModoTls::SeOferecido, ModoTls::Obrigatorio, ModoTls::Nenhum};
    c.modo = modos[data[0] & 3];
    c.correr();
    return 0;
}
