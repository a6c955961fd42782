// Writes the booster page's sky pictures as WebP into a folder (by default
// the page's "sky" folder): booster-sky [FOLDER]
#include "boosterpage/BoosterSky.h"

#include <QByteArray>
#include <QDir>
#include <QSaveFile>

#include <webp/encode.h>

#include <cstdio>

namespace {

// Lossy colour with a lossy alpha: the pictures are soft, and the page
// inlines them, so they are kept to a few tens of kilobytes. One thread and
// fixed settings: the same drawing gives the same bytes.
QByteArray webp(const QImage& rgba) {
    WebPConfig config;
    if (!WebPConfigPreset(&config, WEBP_PRESET_PHOTO, 82)) return {};
    config.method = 6;
    config.alpha_quality = 80;
    config.thread_level = 0;
    if (!WebPValidateConfig(&config)) return {};
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return {};
    picture.width = rgba.width();
    picture.height = rgba.height();
    if (!WebPPictureImportRGBA(&picture, rgba.constBits(), int(rgba.bytesPerLine()))) {
        WebPPictureFree(&picture);
        return {};
    }
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const bool done = WebPEncode(&config, &picture);
    QByteArray bytes;
    if (done) bytes = QByteArray(reinterpret_cast<const char*>(writer.mem), qsizetype(writer.size));
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VESK_BOOSTER_SKY_FOLDER);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
        return 1;
    }
    for (const QString& name : vesk::BoosterSky::names()) {
        const auto picture = vesk::BoosterSky::picture(name);
        const QByteArray bytes =
            picture ? webp(picture->convertToFormat(QImage::Format_RGBA8888)) : QByteArray();
        QSaveFile file(QDir(folder).filePath(name + QStringLiteral(".webp")));
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) < 0 ||
            !file.commit()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        std::printf("%s (%lld bytes)\n", qPrintable(file.fileName()), qlonglong(bytes.size()));
    }
    return 0;
}
