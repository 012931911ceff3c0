// Writes the state icons as PNG files at the sizes the tray, the windows and the
// desktop use, for the program's resources and its installation.
#include <QDir>
#include <cstdio>

#include "ui/icon_drawing.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_icons FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    for (const Selo s : {Selo::Activo, Selo::Inactivo, Selo::Aviso})
        for (const int lado : {16, 22, 32, 48, 64})
            if (!desenharIcone(s, lado).save(folder + QStringLiteral("/%1-%2.png").arg(QLatin1String(nomeSelo(s))).arg(lado)))
                return 1;
    return 0;
}
