#pragma once
// Substring search over large byte arrays at memory speed (glibc's memmem).
#include <QByteArrayView>
#include <cstring>

inline qsizetype indiceDe(QByteArrayView texto, QByteArrayView procurado, qsizetype desde = 0) {
    if (desde < 0 || desde > texto.size()) return -1;
    const void* at = ::memmem(texto.data() + desde, static_cast<size_t>(texto.size() - desde), procurado.data(),
                              static_cast<size_t>(procurado.size()));
    return at ? static_cast<const char*>(at) - texto.data() : -1;
}
