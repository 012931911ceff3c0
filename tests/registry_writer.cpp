// Writes values v0..vN-1 one transaction each, reporting each commit on stdout,
// so a test can kill it in the middle of a burst.
#include <cstdio>
#include <cstdlib>

#include "platform/registry_store.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: registry_writer COUNT\n", stderr);
        return 2;
    }
    const long count = std::strtol(argv[1], nullptr, 10);
    RegistryStore& store = RegistryStore::of(Hive::CurrentUser);
    for (long i = 0; i < count; ++i) {
        const RegValue v{QStringLiteral("v%1").arg(i), REG_SZ, "value-" + QByteArray::number(qlonglong(i))};
        if (!store.setValue(QStringLiteral("Software\\Burst"), v)) {
            std::fprintf(stderr, "%s\n", store.lastError().toUtf8().constData());
            return 1;
        }
        std::printf("%ld\n", i);
        std::fflush(stdout);
    }
    return 0;
}
