/*
 * Decodes the whole input in one stateless pass, so a sequence cut off at the end is an error too.
 */
#include "base/Utf8.h"

#include <QStringDecoder>

namespace quelt::Utf8 {

std::optional<QString> decode(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace quelt::Utf8
