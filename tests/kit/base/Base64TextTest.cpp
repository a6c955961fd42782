#include "TestSupport.h"

#include "base/Base64Text.h"
#include "base/TextKit.h"
#include "base/Utf8.h"

#include <random>

using namespace Qt::StringLiterals;
namespace Base64Text = quelt::Base64Text;

namespace {

// The reader as first written: every character converted, the whole text
// decoded, then the bytes read as UTF-8. The reader now refuses as soon as
// the bytes cannot be UTF-8; its answers must stay this one's.
std::optional<QString> decodeWhole(QStringView text) {
    QByteArray standard;
    bool sawAny = false;
    for (qsizetype i = 0; i < text.size();) {
        const auto [c, units] = quelt::TextKit::codePointAt(text, i);
        i += units;
        if (quelt::TextKit::isWhitespaceOrNewline(c)) continue;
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
    if (standard.size() % 4 == 1) return std::nullopt;
    while (standard.size() % 4 != 0) standard += '=';
    const auto decoded =
        QByteArray::fromBase64Encoding(standard, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return quelt::Utf8::decode(*decoded);
}

TEST(Base64Text, ReadsBothAlphabetsWithOrWithoutPadding) {
    const QString greeting = u"Привет, мир? >>>"_s;
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"aGVsbG8="_s, u"hello"_s},
        {u"aGVsbG8"_s, u"hello"_s},
        {u"aGVsbA"_s, u"hell"_s},
        {u"0J/RgNC40LLQtdGCLCDQvNC40YA/ID4+Pg=="_s, greeting},
        {u"0J_RgNC40LLQtdGCLCDQvNC40YA_ID4-Pg"_s, greeting},
        {u"0J_RgNC40LLQtdGCLCDQvNC40YA/ID4+Pg"_s, greeting},  // the two alphabets mixed
        {u"a=GV=sbG8"_s, u"hello"_s},                         // padding in the middle
        {u" aG\tVs\r\nbG8=\u00A0\u2028"_s, u"hello"_s},       // white space anywhere
        {u"===="_s, u""_s},
    };
    for (const auto& [text, decoded] : cases)
        EXPECT_EQ(Base64Text::decode(text), decoded) << text.toStdString();
}

TEST(Base64Text, RefusesWhatCannotBeBase64OrUtf8) {
    const QString texts[] = {
        u""_s,
        u" \n\t"_s,
        u"aGVsbG8*"_s,       // outside both alphabets
        u"aGVsb\u0413G8"_s,  // a Cyrillic letter
        u"aGVsb"_s,          // one character too many for a group
        u"a=GVsb"_s,         // the same after padding is removed
        u"/w=="_s,           // the byte 0xFF is not UTF-8
        u"wK8"_s,            // an overlong sequence
        u"0J"_s,             // half a Cyrillic letter
    };
    for (const auto& text : texts)
        EXPECT_EQ(Base64Text::decode(text), std::nullopt) << text.toStdString();
}

// Random texts near the edges: Base64 of bytes that are UTF-8 or break it in
// each way (a stray continuation byte, overlong forms, surrogates, past
// U+10FFFF, a sequence cut off at the end or in the middle), in either
// alphabet, with padding, white space and foreign characters thrown in, and
// plain runs of alphabet characters such as words or "v v v".
TEST(Base64Text, RefusingEarlyAnswersAsDecodingWhole) {
    std::mt19937 random(49);
    const auto below = [&](int n) { return int(random() % unsigned(n)); };
    // In hexadecimal: text, then each way bytes break UTF-8, then a few
    // sequences cut short.
    const char* const pieces[] = {
        "61",       "68656c6c6f20", "00",     "d09f",     "e282ac",   "f09f9880", "efbbbf",
        "80",       "bf",           "c080",   "c1bf",     "c2",       "e08080",   "e0a080",
        "eda080",   "ed9fbf",       "efbfbf", "f0808080", "f0908080", "f48fbfbf", "f4908080",
        "f5808080", "fe",           "ff",     "e282",     "f09f98",
    };
    const QString alphabet =
        u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/-_"_s;
    const QString extras[] = {u"="_s,  u" "_s,      u"\n"_s,         u"\r\n"_s,
                              u"\t"_s, u"\u00A0"_s, u"\u2028"_s,     u"*"_s,
                              u"."_s,  u"\u0413"_s, u"\U0001F600"_s, u"\xD800"_s};
    int refused = 0;
    for (int round = 0; round < 20000; ++round) {
        QString text;
        switch (below(3)) {
            case 0: {  // encoded bytes, then changed a little
                // Half of them UTF-8 throughout (the first seven pieces).
                const int choices = below(2) ? 7 : int(std::size(pieces));
                QByteArray bytes;
                for (int i = below(12); i >= 0; --i)
                    bytes += QByteArray::fromHex(pieces[below(choices)]);
                text = QString::fromLatin1(bytes.toBase64(
                    below(2) ? QByteArray::Base64Encoding : QByteArray::Base64UrlEncoding));
                for (int i = below(4); i > 0 && !text.isEmpty(); --i) {
                    const int at = below(int(text.size()) + 1);
                    switch (below(4)) {
                        case 0:
                            text.insert(at, extras[below(std::size(extras))]);
                            break;
                        case 1:
                            if (at < text.size()) text[at] = alphabet[below(int(alphabet.size()))];
                            break;
                        case 2:
                            text.truncate(at);
                            break;
                        default:
                            text.remove(at, 1);
                            break;
                    }
                }
                break;
            }
            case 1: {  // words, or one letter and a space over and over
                const QString word = below(2) ? u"v "_s : u"the quick brown fox "_s;
                text = word.repeated(1 + below(40));
                break;
            }
            default:  // any characters of the alphabet and a few others
                for (int i = below(40); i > 0; --i) {
                    if (below(8) == 0)
                        text += extras[below(std::size(extras))];
                    else
                        text += alphabet[below(int(alphabet.size()))];
                }
                break;
        }
        const auto expected = decodeWhole(text);
        if (!expected) ++refused;
        ASSERT_EQ(Base64Text::decode(text), expected) << text.toStdString();
    }
    // Both answers must be common among the texts, or the test proves little.
    EXPECT_GT(refused, 1000);
    EXPECT_GT(20000 - refused, 1000);
}

}  // namespace
