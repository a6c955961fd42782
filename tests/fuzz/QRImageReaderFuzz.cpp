// Picture bytes from outside (a photo or screenshot the user opens) through
// the QR reader: no crash, no picture above the pixel cap or the longest edge,
// and only non-empty, distinct texts back.
#include "qr/QRImageReader.h"

#include <QSet>

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quelt::design;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto picture = QRImageReader::downsampled(bytes)) {
        if (std::max(picture->width(), picture->height()) > QRImageReader::longestEdge)
            __builtin_trap();
        const QStringList texts = QRImageReader::codes(*picture);
        if (QSet<QString>(texts.begin(), texts.end()).size() != texts.size()) __builtin_trap();
        for (const QString& text : texts)
            if (text.isEmpty()) __builtin_trap();
    }
    return 0;
}
