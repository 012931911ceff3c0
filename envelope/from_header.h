#pragma once
// The From field of a message's header block, and the one address it names.
#include <QByteArray>
#include <optional>

struct CampoFrom {
    bool presente = false;
    QByteArray valor;                    // the field's text, unfolded and trimmed
    std::optional<QByteArray> endereco;  // set when the field names exactly one address
};

// The first header line named From (any letter case) with its folded continuation lines.
CampoFrom campoFrom(const QByteArray& cabecalho);
