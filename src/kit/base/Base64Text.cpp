#include "base/Base64Text.h"

#include "base/TextKit.h"
#include "base/Utf8.h"

#include <QByteArray>

namespace quelt::Base64Text {

std::optional<QString> decode(QStringView text) {
    QByteArray standard;
    standard.reserve(text.size() + 3);
    bool sawAny = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (TextKit::isWhitespaceOrNewline(c)) continue;
        sawAny = true;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '+' || c == '/') {
            standard += char(c);
        } else if (c == '-') {
            standard += '+';
        } else if (c == '_') {
            standard += '/';
        } else if (c != '=') {
            return std::nullopt;
        }
    }
    if (!sawAny) return std::nullopt;
    switch (standard.size() % 4) {
        case 1:
            return std::nullopt;
        case 2:
            standard += "==";
            break;
        case 3:
            standard += '=';
            break;
        default:
            break;
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(standard, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return Utf8::decode(*decoded);
}

}  // namespace quelt::Base64Text
