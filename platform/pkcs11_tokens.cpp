#include "platform/pkcs11_tokens.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <libp11.h>
#include <p11-kit/pkcs11.h>
#include <list>
#include <openssl/err.h>
#include <openssl/ui.h>

#include "platform/cms_signer.h"
#include "platform/nss_keys.h"
#include "platform/x509_fields.h"

namespace {
constexpr int kPinIncorrecto = 0xA0;  // CKR_PIN_INCORRECT
constexpr int kPinBloqueado = 0xA4;   // CKR_PIN_LOCKED

struct Contexto {
    ModuloPkcs11 m;
    QByteArray parametros;  // kept alive for the module's initialisation
    PKCS11_CTX* ctx = nullptr;
    PKCS11_SLOT* leitores = nullptr;
    unsigned n = 0;
};

std::list<Contexto>& contextos() {
    static std::list<Contexto> c;
    return c;
}

QString texto(const char* s) { return s ? QString::fromUtf8(s).trimmed() : QString(); }

SignResult falha(long error, const QString& description) { return {error, description, {}}; }

// A signature whose key asks for its PIN each time (CKA_ALWAYS_AUTHENTICATE) asks through the
// prompt of the signature under way.
thread_local const PasswordPrompt* pedido = nullptr;
thread_local QString textoPedido;
thread_local bool cancelado = false;

int lerPin(UI* ui, UI_STRING* uis) {
    if (UI_get_string_type(uis) != UIT_PROMPT && UI_get_string_type(uis) != UIT_VERIFY) return 1;
    const std::optional<QString> pin = pedido && *pedido ? (*pedido)(textoPedido) : std::nullopt;
    if (!pin) {
        cancelado = true;
        return -1;
    }
    QByteArray b = pin->toUtf8();
    const int r = UI_set_result(ui, uis, b.constData());
    b.fill('\0');
    return r == 0 ? 1 : -1;
}

UI_METHOD* metodoPin() {
    static UI_METHOD* m = [] {
        UI_METHOD* u = UI_create_method("ZARP Plug-in");
        UI_method_set_reader(u, lerPin);
        return u;
    }();
    return m;
}

void descarregar(Contexto& c) {
    if (c.leitores) PKCS11_release_all_slots(c.ctx, c.leitores, c.n);
    PKCS11_CTX_unload(c.ctx);
    PKCS11_CTX_free(c.ctx);
}

// A module, loaded once and kept. One module file serves one configuration at a time (NSS's
// softoken over one database), so another configuration of it is unloaded first.
Contexto* contexto(const ModuloPkcs11& m) {
    std::list<Contexto>& cs = contextos();
    for (auto it = cs.begin(); it != cs.end(); ++it) {
        if (it->m.ficheiro != m.ficheiro) continue;
        if (it->m.parametros == m.parametros) return &*it;
        descarregar(*it);
        cs.erase(it);
        break;
    }
    // Once mapped a module stays mapped: some leave threads or exit handlers behind that would
    // run code no longer there after libp11 lets them go.
    dlopen(QFile::encodeName(m.ficheiro).constData(), RTLD_NOW | RTLD_NODELETE);
    Contexto& c = cs.emplace_back(Contexto{m, m.parametros.toUtf8(), PKCS11_CTX_new(), nullptr, 0});
    if (!c.parametros.isEmpty()) PKCS11_CTX_init_args(c.ctx, c.parametros.constData());
    if (!c.ctx || PKCS11_CTX_load(c.ctx, QFile::encodeName(m.ficheiro).constData()) != 0) {
        ERR_clear_error();
        if (c.ctx) PKCS11_CTX_free(c.ctx);
        cs.pop_back();
        return nullptr;
    }
    PKCS11_set_ui_method(c.ctx, metodoPin(), nullptr);
    return &c;
}

// The module's own functions, from the copy libp11 loaded: to ask a reader what it holds now
// without touching libp11's sessions.
CK_FUNCTION_LIST* funcoes(const QString& modulo) {
    void* h = dlopen(QFile::encodeName(modulo).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return nullptr;
    CK_C_GetFunctionList obter = nullptr;
    void* simbolo = dlsym(h, "C_GetFunctionList");
    std::memcpy(&obter, &simbolo, sizeof obter);
    CK_FUNCTION_LIST* f = nullptr;
    if (!obter || obter(&f) != CKR_OK) f = nullptr;
    dlclose(h);  // libp11 holds its own reference
    return f;
}

// A token logged in that is still in its reader, the same token.
bool aindaLa(const Contexto& c, PKCS11_SLOT* s) {
    CK_FUNCTION_LIST* f = funcoes(c.m.ficheiro);
    CK_TOKEN_INFO info{};
    if (!f || f->C_GetTokenInfo(PKCS11_get_slotid_from_slot(s), &info) != CKR_OK) return false;
    const QByteArray serie(reinterpret_cast<const char*>(info.serialNumber), sizeof info.serialNumber);
    return QString::fromUtf8(serie).trimmed() == texto(s->token->serialnr);
}

// A login to keep: some token is logged in and still there.
bool loginAManter(Contexto& c) {
    bool algum = false;
    for (unsigned i = 0; i < c.n; ++i) {
        int dentro = 0;
        if (!c.leitores[i].token || PKCS11_is_logged_in(&c.leitores[i], 0, &dentro) != 0 || !dentro) continue;
        if (!aindaLa(c, &c.leitores[i])) return false;
        algum = true;
    }
    return algum;
}

// The readers and their tokens as they are now: a card may have come or gone. While a token
// logged in is still there the readers stay as they were: letting them go would close its
// sessions and end the login, and libp11 0.4.12 cannot refresh them in place (its
// PKCS11_update_slots crashes).
bool actualizar(Contexto& c) {
    if (c.leitores && loginAManter(c)) return true;
    if (c.leitores) PKCS11_release_all_slots(c.ctx, c.leitores, c.n);
    c.leitores = nullptr;
    c.n = 0;
    const int r = PKCS11_enumerate_slots(c.ctx, &c.leitores, &c.n);
    ERR_clear_error();
    return r == 0;
}

PKCS11_SLOT* slotDe(Contexto& c, const Certificado& x) {
    for (unsigned i = 0; i < c.n; ++i) {
        const PKCS11_TOKEN* t = c.leitores[i].token;
        if (t && t->initialized && texto(t->serialnr) == x.serieToken && texto(t->label) == x.rotuloToken) return &c.leitores[i];
    }
    return nullptr;
}

QByteArray idDe(const unsigned char* id, size_t n) { return QByteArray(reinterpret_cast<const char*>(id), qsizetype(n)); }

// The ids of the token's private keys; while they hide behind the login, those of its public
// keys stand for them (a card keeps both), or NSS's key database tells them.
QList<QByteArray> idsDeChaves(const Contexto& c, PKCS11_SLOT* s) {
    QList<QByteArray> ids;
    PKCS11_KEY* k = nullptr;
    unsigned nk = 0;
    int dentro = 0;
    PKCS11_is_logged_in(s, 0, &dentro);
    const bool escondidas = s->token->loginRequired && !dentro;
    const int r = escondidas ? PKCS11_enumerate_public_keys(s->token, &k, &nk) : PKCS11_enumerate_keys(s->token, &k, &nk);
    ERR_clear_error();
    for (unsigned i = 0; r == 0 && i < nk; ++i) ids << idDe(k[i].id, k[i].id_len);
    if (escondidas && !c.m.parametros.isEmpty()) ids += idsDaBaseNss(c.m.parametros);
    return ids;
}

QList<Certificado> certificadosDe(Contexto& c) {
    QList<Certificado> out;
    if (!actualizar(c)) return out;
    int leitor = 0;
    for (unsigned i = 0; i < c.n; ++i) {
        PKCS11_SLOT* s = &c.leitores[i];
        PKCS11_TOKEN* t = s->token;
        if (!t || !t->initialized) continue;
        const int este = leitor++;
        PKCS11_CERT* certs = nullptr;
        unsigned nc = 0;
        if (PKCS11_enumerate_certs(t, &certs, &nc) != 0) {
            ERR_clear_error();
            continue;
        }
        const QList<QByteArray> chaves = idsDeChaves(c, s);
        for (unsigned j = 0; j < nc; ++j) {
            const QByteArray id = idDe(certs[j].id, certs[j].id_len);
            if (!certs[j].x509 || id.isEmpty() || !chaves.contains(id)) continue;
            Certificado x = lerCertificado(certs[j].x509);
            x.lugar = c.m.lugar.isEmpty() ? QStringLiteral("%1 (leitor %2)").arg(texto(t->label)).arg(este) : c.m.lugar;
            x.modulo = c.m.ficheiro;
            x.parametrosModulo = c.m.parametros;
            x.serieToken = texto(t->serialnr);
            x.rotuloToken = texto(t->label);
            x.idToken = id;
            out << x;
        }
    }
    return out;
}

// The token's own words for a refused PIN, with the tries it says are left.
QString pinRecusado(Contexto& c, const Certificado& x, int motivo) {
    if (motivo == kPinBloqueado) return QStringLiteral("O PIN de %1 está bloqueado.").arg(x.lugar);
    QString t = x.parametrosModulo.isEmpty() ? QStringLiteral("PIN incorrecto") : QStringLiteral("Palavra-passe principal incorrecta");
    actualizar(c);  // the token's counters after this try
    if (const PKCS11_SLOT* s = slotDe(c, x)) {
        if (s->token->userPinLocked) return QStringLiteral("PIN incorrecto; o PIN de %1 ficou bloqueado.").arg(x.lugar);
        if (s->token->userPinFinalTry) t += QStringLiteral("; resta 1 tentativa");
        else if (s->token->userPinCountLow) t += QStringLiteral("; restam poucas tentativas");
    }
    return t + QLatin1Char('.');
}

// Logged in already, or now: the PIN asked once, on the reader's own pad where it has one.
SignResult entrar(Contexto& c, PKCS11_SLOT* s, const Certificado& x, const PasswordPrompt& prompt,
                  const std::function<void(const QString&)>& aviso) {
    int dentro = 0;
    if (!s->token->loginRequired || (PKCS11_is_logged_in(s, 0, &dentro) == 0 && dentro)) return {};
    int r = 0;
    if (s->token->secureLogin) {
        if (aviso) aviso(QStringLiteral("Introduza o PIN de %1 no teclado do leitor.").arg(x.lugar));
        r = PKCS11_login(s, 0, nullptr);
    } else {
        const QString pergunta = x.parametrosModulo.isEmpty() ? QStringLiteral("PIN de %1").arg(x.lugar)
                                                              : QStringLiteral("Palavra-passe principal de %1").arg(x.lugar);
        const std::optional<QString> pin = prompt ? prompt(pergunta) : std::nullopt;
        if (!pin) return falha(kCertCancelled, QStringLiteral("A operação foi cancelada pelo utilizador."));
        QByteArray b = pin->toUtf8();
        r = PKCS11_login(s, 0, b.constData());
        b.fill('\0');
    }
    if (r == 0) return {};
    const int motivo = ERR_GET_REASON(ERR_peek_last_error());
    ERR_clear_error();
    return falha(kCertBadKey, pinRecusado(c, x, motivo));
}

PKCS11_KEY* chaveDe(PKCS11_SLOT* s, const QByteArray& id) {
    PKCS11_KEY* k = nullptr;
    unsigned nk = 0;
    if (PKCS11_enumerate_keys(s->token, &k, &nk) != 0) ERR_clear_error();
    for (unsigned i = 0; i < nk; ++i)
        if (idDe(k[i].id, k[i].id_len) == id) return &k[i];
    return nullptr;
}
}  // namespace

void esquecerTokens() {
    for (Contexto& c : contextos()) descarregar(c);
    contextos().clear();
}

QList<Certificado> certificadosDosTokens(const QList<ModuloPkcs11>& modulos) {
    QList<Certificado> out;
    for (const ModuloPkcs11& m : modulos) {
        Contexto* c = contexto(m);
        // One token reached through two modules is listed once, through the first.
        for (const Certificado& x : c ? certificadosDe(*c) : QList<Certificado>{})
            if (std::none_of(out.begin(), out.end(), [&x](const Certificado& o) {
                    return o.serieToken == x.serieToken && o.rotuloToken == x.rotuloToken && o.idToken == x.idToken;
                }))
                out << x;
    }
    return out;
}

SignResult assinarNoToken(const Certificado& signer, const QList<QByteArray>& cadeia, const QList<QByteArrayView>& conteudo,
                          const QDateTime& quando, const PasswordPrompt& prompt, const std::function<void(const QString&)>& aviso) {
    Contexto* c = contexto({signer.modulo, signer.parametrosModulo, signer.lugar});
    if (!c) return falha(kCertBadKey, QStringLiteral("Não foi possível carregar o módulo PKCS #11 ") + signer.modulo);
    actualizar(*c);
    PKCS11_SLOT* s = slotDe(*c, signer);
    if (!s) return falha(kCertBadKey, QStringLiteral("%1 não está presente.").arg(signer.lugar));
    if (SignResult r = entrar(*c, s, signer, prompt, aviso); r.error != 0) return r;
    PKCS11_KEY* k = chaveDe(s, signer.idToken);
    const PkeyPtr chave(k ? PKCS11_get_private_key(k) : nullptr);
    const X509Ptr cert = x509De(signer.der);
    if (!chave || !cert) {
        ERR_clear_error();
        return falha(kCertBadKey, QStringLiteral("A chave privada do certificado não está em %1.").arg(signer.lugar));
    }
    pedido = &prompt;
    textoPedido = QStringLiteral("PIN de %1 para esta assinatura").arg(signer.lugar);
    cancelado = false;
    const AssinaturaCms a = assinarDestacado(cert.get(), chave.get(), cadeia, conteudo, quando);
    pedido = nullptr;
    if (cancelado) return falha(kCertCancelled, QStringLiteral("A operação foi cancelada pelo utilizador."));
    if (!a.erro.isEmpty()) return falha(kCertBadKey, a.erro);
    return {0, {}, a.base64};
}
