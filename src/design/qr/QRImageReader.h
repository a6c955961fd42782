// The texts of the QR codes in a photo or screenshot (a setup link the user
// got as a picture). Two independent detectors: zbar first, and ZXing only
// when zbar finds no text, so a code one of them misses is still read.
//
// Decoded texts are outside input: only valid UTF-8 is returned, and the
// caller checks a text for what it claims to be (a setup link, for example)
// before using it.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QStringList>

#include <optional>

namespace quelt::design::QRImageReader {

// The longest edge of a picture read from encoded data.
inline constexpr int longestEdge = 2400;
// A picture whose header declares more pixels than this is refused before
// any decoding.
inline constexpr qint64 pixelCap = 100'000'000;

// The texts of the codes in encoded picture data (PNG, JPEG, ...), each text
// once, in reading order (rows from the top, left to right within a row);
// empty when the data is no readable picture or holds no code.
QStringList codes(const QByteArray& encoded);

// The same for a picture in memory (read at the size given).
QStringList codes(const QImage& picture);

// The picture of encoded data decoded straight to a size whose longest edge
// is at most `longestEdge` (JPEG decodes at the reduced size), turned upright
// by its orientation tag; absent for data that is no picture or declares
// more than `pixelCap` pixels.
std::optional<QImage> downsampled(const QByteArray& encoded);

}  // namespace quelt::design::QRImageReader
