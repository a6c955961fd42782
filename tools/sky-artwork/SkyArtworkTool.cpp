// Writes the sky's pictures into a folder (by default the design module's
// resources): sky-artwork [FOLDER]
#include "sky/SkyArtwork.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

#include <cstdio>

// Each named picture is encoded as PNG and committed to its own file in turn; the first failure
// ends the run with status 1, leaving the pictures already committed in place.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(QUELT_SKY_ART_FOLDER);
    // Also succeeds when the folder already exists, so the tool can be run again.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
        return 1;
    }
    for (const QString& name : quelt::design::SkyArtwork::names()) {
        QSaveFile file(QDir(folder).filePath(name + QStringLiteral(".png")));
        // QSaveFile replaces the old picture only on commit, so a failed write leaves it whole.
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(quelt::design::SkyArtwork::png(*quelt::design::SkyArtwork::picture(name))) <
                0 ||
            !file.commit()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        std::printf("%s\n", qPrintable(file.fileName()));
    }
    return 0;
}
