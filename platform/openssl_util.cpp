#include "platform/openssl_util.h"

#include <openssl/err.h>
#include <openssl/provider.h>

QString opensslError() {
    const unsigned long e = ERR_peek_last_error();
    QString text;
    if (e != 0) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        text = QString::fromUtf8(buf);
    }
    ERR_clear_error();
    return text;
}

void loadOpensslProviders() {
    // Held for the whole run and unloaded at its end.
    struct Providers {
        OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
        OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");  // absent on some systems: RC2 files then fail
        Providers() { ERR_clear_error(); }
        ~Providers() {
            if (legacy) OSSL_PROVIDER_unload(legacy);
            if (base) OSSL_PROVIDER_unload(base);
        }
    };
    static const Providers loaded;
}
