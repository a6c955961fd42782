#include "qr/QRCodeRenderer.h"
#include "qr/QRImageReader.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

using namespace quelt::design;

namespace {

// A code drawn at `module` pixels a module (without smoothing, as a caller
// shows it).
QImage codeOf(const QString& text, int module = 6) {
    const auto code = QRCodeRenderer::image(text);
    if (!code) return {};
    return code->scaled(code->size() * module, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// A white sheet with codes placed at their top left corners.
QImage sheet(QSize size, const QList<std::pair<QString, QPoint>>& codes, int module = 6) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    for (const auto& [text, where] : codes) painter.drawImage(where, codeOf(text, module));
    return picture;
}

QByteArray encoded(const QImage& picture, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(picture)) << writer.errorString().toStdString();
    return bytes;
}

quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The signature and header chunk of a PNG that declares a size and has no
// pixel data at all.
QByteArray pngHeader(quint32 width, quint32 height) {
    QByteArray chunk("IHDR");
    for (const quint32 v : {width, height}) {
        chunk.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    }
    chunk.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    const quint32 crc = crc32(chunk);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.append(QByteArray("\0\0\0\x0d", 4)).append(chunk);
    png.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
    return png;
}

}  // namespace

TEST(QRCodeRenderer, OnePixelAModuleWithAQuietZone) {
    const auto code = QRCodeRenderer::image(QStringLiteral("https://example.test/s/abc"));
    ASSERT_TRUE(code);
    // Version 4 at level H for 26 bytes: 33 modules, plus four on each side.
    EXPECT_EQ(code->size(), QSize(41, 41));
    for (int i = 0; i < code->width(); ++i) {
        for (const QPoint p : {QPoint(i, 0), QPoint(i, 3), QPoint(0, i), QPoint(40, i)})
            EXPECT_EQ(qGray(code->pixel(p)), 255) << p.x() << "," << p.y();
    }
    // The finder pattern's dark corner module.
    EXPECT_EQ(qGray(code->pixel(4, 4)), 0);
}

TEST(QRCodeRenderer, WhatTheEncoderRefusesGivesNoPicture) {
    EXPECT_FALSE(QRCodeRenderer::image(QString()));
    // 1273 bytes is the most a level H symbol holds in byte mode.
    EXPECT_TRUE(QRCodeRenderer::image(QString(1273, QLatin1Char('a'))));
    EXPECT_FALSE(QRCodeRenderer::image(QString(1274, QLatin1Char('a'))));
    // Cyrillic letters take two bytes each.
    EXPECT_FALSE(QRCodeRenderer::image(QString(637, QChar(0x0416))));
}

TEST(QRImageReader, RoundTripsTexts) {
    const QString texts[] = {
        QStringLiteral("https://example.test/s/abc"),
        QStringLiteral("Ключ доступа: привет, мир! ёЁ"),
        QStringLiteral("vless://id@host.test:443?security=reality#Сервер 🇷🇺"),
        QString(600, QLatin1Char('x')),
    };
    for (const QString& text : texts) {
        EXPECT_EQ(QRImageReader::codes(sheet(QSize(900, 900), {{text, QPoint(40, 40)}}, 4)),
                  QStringList{text})
            << text.toStdString();
        // Through encoded data as well, PNG and JPEG.
        const QImage picture = sheet(QSize(900, 900), {{text, QPoint(40, 40)}}, 4);
        EXPECT_EQ(QRImageReader::codes(encoded(picture, "png")), QStringList{text})
            << text.toStdString();
        EXPECT_EQ(QRImageReader::codes(encoded(picture, "jpeg", 90)), QStringList{text})
            << text.toStdString();
    }
}

TEST(QRImageReader, CodesComeBackInReadingOrder) {
    // Placed out of order: the lower row first, the right code of the upper
    // row before its left one.
    const QImage picture = sheet(QSize(1200, 1000), {
                                                        {QStringLiteral("третий"), QPoint(60, 560)},
                                                        {QStringLiteral("второй"), QPoint(640, 80)},
                                                        {QStringLiteral("первый"), QPoint(60, 40)},
                                                    });
    EXPECT_EQ(QRImageReader::codes(picture),
              (QStringList{QStringLiteral("первый"), QStringLiteral("второй"),
                           QStringLiteral("третий")}));
}

TEST(QRImageReader, RepeatsAndEmptyTextsAreLeftOut) {
    const QImage twice = sheet(QSize(1200, 600), {{QStringLiteral("один"), QPoint(40, 40)},
                                                  {QStringLiteral("один"), QPoint(640, 40)}});
    EXPECT_EQ(QRImageReader::codes(twice), QStringList{QStringLiteral("один")});
}

TEST(QRImageReader, ATransparentScreenshotReadsAsOnWhite) {
    QImage picture(600, 600, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QImage code = codeOf(QStringLiteral("прозрачный"), 6).convertToFormat(QImage::Format_ARGB32);
    // Only the dark modules are painted; the light ones stay clear.
    for (int y = 0; y < code.height(); ++y)
        for (int x = 0; x < code.width(); ++x)
            if (qGray(code.pixel(x, y)) > 128) code.setPixel(x, y, 0);
    QPainter(&picture).drawImage(40, 40, code);
    EXPECT_EQ(QRImageReader::codes(picture), QStringList{QStringLiteral("прозрачный")});
}

TEST(QRImageReader, NothingToReadGivesAnEmptyList) {
    struct Case {
        const char* what;
        QByteArray data;
    };
    QImage blank(400, 300, QImage::Format_RGB32);
    blank.fill(Qt::gray);
    const Case cases[] = {
        {"no bytes", QByteArray()},
        {"plain text bytes",
         QByteArrayLiteral("https://example.test/s/abc is a link, not a picture")},
        {"a picture without codes", encoded(blank, "png")},
        {"a truncated picture",
         encoded(sheet(QSize(600, 600), {{QStringLiteral("обрезан"), QPoint(40, 40)}}), "png")
             .left(200)},
        {"a header declaring 400 Mpx", pngHeader(20000, 20000)},
    };
    for (const auto& c : cases) EXPECT_EQ(QRImageReader::codes(c.data), QStringList()) << c.what;
    EXPECT_EQ(QRImageReader::codes(QImage()), QStringList());
}

TEST(QRImageReader, HugeDeclaredSizesAreRefusedBeforeDecoding) {
    EXPECT_FALSE(QRImageReader::downsampled(pngHeader(20000, 20000)));
    EXPECT_FALSE(QRImageReader::downsampled(pngHeader(100001, 1000)));
}

TEST(QRImageReader, ALargePhotoIsReadAtTheLongestEdge) {
    // 12 Mpx, the code in the lower right quarter.
    const QImage photo = sheet(
        QSize(4000, 3000), {{QStringLiteral("https://example.test/фото"), QPoint(2600, 1700)}}, 14);
    const QByteArray jpeg = encoded(photo, "jpeg", 85);
    const auto small = QRImageReader::downsampled(jpeg);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(2400, 1800));
    EXPECT_EQ(QRImageReader::codes(jpeg), QStringList{QStringLiteral("https://example.test/фото")});
    // A tall picture is limited by its height.
    const auto tall = QRImageReader::downsampled(encoded(sheet(QSize(1000, 5000), {}), "png"));
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->size(), QSize(480, 2400));
    // Smaller pictures keep their size.
    const auto kept = QRImageReader::downsampled(encoded(sheet(QSize(640, 480), {}), "png"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), QSize(640, 480));
}
