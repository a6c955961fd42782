#include "base/Base64Text.h"

#include "base/TextKit.h"
#include "base/Utf8.h"

#include <QByteArray>

#include <array>

namespace quelt::Base64Text {

namespace {

constexpr signed char padding = -1;
constexpr signed char other = -2;

// The six bits of each character of either alphabet, -1 for "=", -2 for
// anything else (white space is looked at separately, after this table).
constexpr std::array<signed char, 128> sextets = [] {
    std::array<signed char, 128> table{};
    table.fill(other);
    for (int i = 0; i < 26; ++i) {
        table['A' + i] = static_cast<signed char>(i);
        table['a' + i] = static_cast<signed char>(26 + i);
    }
    for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<signed char>(52 + i);
    table['+'] = table['-'] = 62;
    table['/'] = table['_'] = 63;
    table['='] = padding;
    return table;
}();

constexpr char standardAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Follows the decoded bytes as they come and says when they have stopped
// being the start of well-formed UTF-8. A long text made only of alphabet
// characters (a word list, "v v v ...") decodes to bytes that break UTF-8
// within the first groups; without this it was converted and decoded whole
// before the UTF-8 reader refused it. A sequence cut off at the end of what
// was seen so far is not a break: the next group may finish it.
class Utf8Prefix {
public:
    bool take(unsigned char byte) {
        if (pending == 0) {
            if (byte < 0x80) return true;
            if (byte >= 0xC2 && byte <= 0xDF) return expect(1, 0x80, 0xBF);
            if (byte == 0xE0) return expect(2, 0xA0, 0xBF);  // no overlong forms
            if (byte == 0xED) return expect(2, 0x80, 0x9F);  // no surrogates
            if (byte >= 0xE1 && byte <= 0xEF) return expect(2, 0x80, 0xBF);
            if (byte == 0xF0) return expect(3, 0x90, 0xBF);  // no overlong forms
            if (byte >= 0xF1 && byte <= 0xF3) return expect(3, 0x80, 0xBF);
            if (byte == 0xF4) return expect(3, 0x80, 0x8F);  // nothing past U+10FFFF
            return false;
        }
        if (byte < low || byte > high) return false;
        --pending;
        low = 0x80;
        high = 0xBF;
        return true;
    }

private:
    bool expect(int continuations, unsigned char nextLow, unsigned char nextHigh) {
        pending = continuations;
        low = nextLow;
        high = nextHigh;
        return true;
    }

    int pending = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

}  // namespace

std::optional<QString> decode(QStringView text) {
    QByteArray standard;
    standard.reserve(text.size() + 3);
    bool sawAny = false;
    Utf8Prefix prefix;
    std::array<unsigned, 4> group{};
    int inGroup = 0;
    for (qsizetype i = 0; i < text.size();) {
        const auto [c, units] = TextKit::codePointAt(text, i);
        i += units;
        // No alphabet character is white space, so the cheap table comes
        // first and the Unicode white-space test runs only for the rest.
        const signed char value = c < 128 ? sextets[c] : other;
        if (value >= 0) {
            sawAny = true;
            standard += standardAlphabet[value];
            group[inGroup++] = unsigned(value);
            if (inGroup == 4) {
                // Padding is dropped here and added back at the end only, so
                // every full group is three bytes of the final result.
                inGroup = 0;
                const unsigned bits = group[0] << 18 | group[1] << 12 | group[2] << 6 | group[3];
                if (!prefix.take(bits >> 16) || !prefix.take((bits >> 8) & 0xFF) ||
                    !prefix.take(bits & 0xFF))
                    return std::nullopt;
            }
            continue;
        }
        if (TextKit::isWhitespaceOrNewline(c)) continue;
        sawAny = true;
        if (value != padding) return std::nullopt;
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
