#include "TestSupport.h"

#include "base/Base64Text.h"

using namespace Qt::StringLiterals;
namespace Base64Text = quelt::Base64Text;

namespace {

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

}  // namespace
