#include "qr/QRImageReader.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QStringDecoder>

#include <zbar.h>
// The library's text as UTF-8 (its default is a wide string).
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <memory>

namespace quelt::design::QRImageReader {

namespace {

// One code a detector found: its text and where it lies.
struct Found {
    QString text;
    QRectF box;
};

// Valid UTF-8 only: anything else is a payload that is no text.
std::optional<QString> utf8Text(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// The picture as 8-bit grey, transparent parts read as white (a code drawn on
// a transparent screenshot layer is dark on clear).
QImage grey(const QImage& picture) {
    if (!picture.hasAlphaChannel()) return picture.convertToFormat(QImage::Format_Grayscale8);
    QImage flat(picture.size(), QImage::Format_RGB32);
    if (flat.isNull()) return {};
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, picture);
    painter.end();
    return flat.convertToFormat(QImage::Format_Grayscale8);
}

// Rows from the top; within a row (codes whose vertical spans overlap the
// row's first code's centre line) left to right.
void sortInReadingOrder(QList<Found>& found) {
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.box.center().y() < b.box.center().y();
    });
    QList<Found> ordered;
    qsizetype rowStart = 0;
    while (rowStart < found.size()) {
        const double line = found[rowStart].box.center().y();
        qsizetype rowEnd = rowStart + 1;
        while (rowEnd < found.size() && found[rowEnd].box.top() <= line) ++rowEnd;
        QList<Found> row = found.mid(rowStart, rowEnd - rowStart);
        std::stable_sort(row.begin(), row.end(), [](const Found& a, const Found& b) {
            return a.box.left() < b.box.left();
        });
        ordered.append(row);
        rowStart = rowEnd;
    }
    found = ordered;
}

// zbar, QR only. Symbols whose data is not UTF-8 are left out.
QList<Found> zbarCodes(const QImage& y800) {
    QList<Found> found;
    const int w = y800.width();
    const int h = y800.height();
    // zbar wants the rows packed without padding.
    QByteArray packed(qsizetype(w) * h, Qt::Uninitialized);
    for (int y = 0; y < h; ++y)
        std::copy_n(y800.constScanLine(y), w, packed.data() + qsizetype(y) * w);

    const std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)>
        scanner(zbar::zbar_image_scanner_create(), &zbar::zbar_image_scanner_destroy);
    if (!scanner) return found;
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    // The payload's own bytes: zbar's guess of a character set reads short
    // UTF-8 Cyrillic as Chinese; the UTF-8 check below decides instead.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
    const std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)> image(
        zbar::zbar_image_create(), &zbar::zbar_image_destroy);
    if (!image) return found;
    zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image.get(), unsigned(w), unsigned(h));
    zbar::zbar_image_set_data(image.get(), packed.constData(), unsigned(packed.size()), nullptr);
    if (zbar::zbar_scan_image(scanner.get(), image.get()) <= 0) return found;
    for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image.get()); symbol;
         symbol = zbar::zbar_symbol_next(symbol)) {
        if (zbar::zbar_symbol_get_type(symbol) != zbar::ZBAR_QRCODE) continue;
        const auto text =
            utf8Text(QByteArrayView(zbar::zbar_symbol_get_data(symbol),
                                    qsizetype(zbar::zbar_symbol_get_data_length(symbol))));
        if (!text) continue;
        QPolygonF corners;
        for (unsigned i = 0; i < zbar::zbar_symbol_get_loc_size(symbol); ++i)
            corners << QPointF(zbar::zbar_symbol_get_loc_x(symbol, i),
                               zbar::zbar_symbol_get_loc_y(symbol, i));
        found.append({*text, corners.boundingRect()});
    }
    return found;
}

// ZXing with its thorough settings (harder search, rotations).
QList<Found> zxingCodes(const QImage& y800) {
    QList<Found> found;
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const ZXing::ImageView view(y800.constBits(), y800.width(), y800.height(),
                                ZXing::ImageFormat::Lum, int(y800.bytesPerLine()));
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid()) continue;
        const std::string utf8 = result.text();
        const auto text = utf8Text(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
        if (!text) continue;
        QPolygonF corners;
        for (const auto& point : result.position()) corners << QPointF(point.x, point.y);
        found.append({*text, corners.boundingRect()});
    }
    return found;
}

QStringList texts(QList<Found> found) {
    sortInReadingOrder(found);
    QStringList result;
    for (const Found& code : found)
        if (!code.text.isEmpty() && !result.contains(code.text)) result.append(code.text);
    return result;
}

}  // namespace

std::optional<QImage> downsampled(const QByteArray& encoded) {
    QBuffer buffer;
    buffer.setData(encoded);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (!reader.canRead()) return std::nullopt;
    const QSize declared = reader.size();
    if (declared.isValid()) {
        if (declared.isEmpty() || qint64(declared.width()) * declared.height() > pixelCap)
            return std::nullopt;
        if (std::max(declared.width(), declared.height()) > longestEdge)
            reader.setScaledSize(declared.scaled(longestEdge, longestEdge, Qt::KeepAspectRatio));
    }
    // Without a declared size, Qt's own allocation limit bounds the decoding.
    QImage picture = reader.read();
    if (picture.isNull()) return std::nullopt;
    if (std::max(picture.width(), picture.height()) > longestEdge)
        picture =
            picture.scaled(longestEdge, longestEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (picture.isNull()) return std::nullopt;
    return picture;
}

QStringList codes(const QByteArray& encoded) {
    const auto picture = downsampled(encoded);
    if (!picture) return {};
    return codes(*picture);
}

QStringList codes(const QImage& picture) {
    if (picture.isNull()) return {};
    const QImage y800 = grey(picture);
    if (y800.isNull()) return {};
    QList<Found> found = zbarCodes(y800);
    // The second detector only when the first found no text at all (a code
    // with an empty text still counts as found).
    if (found.isEmpty()) found = zxingCodes(y800);
    return texts(found);
}

}  // namespace quelt::design::QRImageReader
