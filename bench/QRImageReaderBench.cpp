// Reading QR codes from pictures: a large photo (decoded straight to the
// longest edge) and a picture without codes, where both detectors run.
#include "DesignBenchMain.h"
#include "qr/QRCodeRenderer.h"
#include "qr/QRImageReader.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

using namespace quelt::design;

namespace {

QByteArray encoded(const QImage& picture, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(picture);
    return bytes;
}

// A photo-like picture: soft noise with one code in it.
QImage photo(QSize size, bool withCode) {
    QImage picture(size, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grey = 150 + int((seed >> 24) % 60);
            line[x] = qRgb(grey, grey - 10, grey - 20);
        }
    }
    if (withCode) {
        const QImage code =
            *QRCodeRenderer::image(QStringLiteral("https://example.test/s/benchmark"));
        QPainter(&picture).drawImage(QRect(size.width() / 2, size.height() / 3, 600, 600), code);
    }
    return picture;
}

void jpegPhoto(benchmark::State& state) {
    const QByteArray jpeg = encoded(photo(QSize(4000, 3000), true), "jpeg");
    for (auto _ : state) benchmark::DoNotOptimize(QRImageReader::codes(jpeg));
}

void pngWithoutCodes(benchmark::State& state) {
    const QByteArray png = encoded(photo(QSize(2400, 2400), false), "png");
    for (auto _ : state) benchmark::DoNotOptimize(QRImageReader::codes(png));
}

}  // namespace

BENCHMARK(jpegPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(pngWithoutCodes)->Unit(benchmark::kMillisecond);

QUELT_DESIGN_BENCHMARK_MAIN();
