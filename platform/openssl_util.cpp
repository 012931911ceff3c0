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
    static const bool loaded = [] {
        OSSL_PROVIDER_load(nullptr, "default");
        OSSL_PROVIDER_load(nullptr, "legacy");  // absent on some systems: PKCS #12 with RC2 then fails to open
        ERR_clear_error();
        return true;
    }();
    (void)loaded;
}
