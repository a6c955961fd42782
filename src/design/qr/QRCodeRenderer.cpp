#include "qr/QRCodeRenderer.h"

#include <qrencode.h>

#include <memory>

namespace quelt::design::QRCodeRenderer {

std::optional<QImage> image(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Byte mode over the raw UTF-8: the encoder never guesses a narrower
    // mode that a reader would decode as another character set.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()),
                          reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                          QR_ECLEVEL_H),
        &QRcode_free);
    if (!code || code->width <= 0) return std::nullopt;
    const int modules = code->width;
    const int side = modules + 2 * quietZone;
    QImage picture(side, side, QImage::Format_Grayscale8);
    if (picture.isNull()) return std::nullopt;
    picture.fill(255);
    for (int y = 0; y < modules; ++y) {
        uchar* row = picture.scanLine(y + quietZone) + quietZone;
        const unsigned char* cells = code->data + qsizetype(y) * modules;
        for (int x = 0; x < modules; ++x)
            if (cells[x] & 1) row[x] = 0;  // bit 0: a dark module
    }
    return picture;
}

}  // namespace quelt::design::QRCodeRenderer
