// A string or member name with a lone surrogate half (only Qt's reader and
// code make them) is written as its escape and reads back unit for unit, so
// members sort the same after a second reading and two writings are alike;
// so does one led by byte-order marks, which sorts by its own units beside
// names with lone halves.
#include "vesk/VeskJSON.h"

#include "VeskJSONByQt.h"

#include <gtest/gtest.h>

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

const QString high(QChar(0xD800)), low(QChar(0xDFFF));

struct Case {
    const char* what;
    QString text;
    QByteArray written;  // as a JSON string, quotes included
};

TEST(VeskJSONLoneSurrogateWriteTest, LoneHalvesAreWrittenAsEscapesAndReadBackAlike) {
    const Case cases[] = {
        {"a high half alone", high, R"("\ud800")"},
        {"a low half alone", low, R"("\udfff")"},
        {"a low half before a high one", low + high, R"("\udfff\ud800")"},
        {"a half between letters", u"a"_s + high + u"b"_s, R"("a\ud800b")"},
        {"a half after a whole pair", u"\U0001F600"_s + low, "\"\xF0\x9F\x98\x80\\udfff\""},
        {"a half beside Cyrillic", u"ключ"_s + high, "\"\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87\\ud800\""},
        {"a half beside escapes", u"\"\n\\"_s + high + u"\t"_s, R"("\"\n\\\ud800\t")"},
        {"a half after a byte-order mark", u"\uFEFF"_s + high, R"("\ufeff\ud800")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // As a string value, as a member name beside ordinary ones (enough
        // members to be sorted by halves too), and its own member's value.
        EXPECT_EQ(VeskJSON(c.text).data(), c.written);
        VeskJSON::Object members{{c.text, c.text}};
        for (const char* name : {"?", "a", "z", "\uFFFD", "\U0001F600", "\uE000"})
            members.insert(QString::fromUtf8(name), 1);
        for (int i = 0; i < 20; ++i) members.insert(u"m"_s + QString::number(i), i);
        const VeskJSON value(members);

        const QByteArray written = value.data();
        EXPECT_TRUE(written.contains(c.written + ':' + c.written)) << written.toStdString();
        const auto read = VeskJSON::fromData(written);
        ASSERT_TRUE(read.has_value()) << written.toStdString();
        EXPECT_TRUE(test::sameJSON(*read, value)) << written.toStdString();
        EXPECT_EQ(read->obj()->keys(), members.keys());
        EXPECT_EQ((*read)[c.text].str(), c.text);
        EXPECT_EQ(read->data(), written);
        // Qt's own reader takes the text as the kit's does.
        EXPECT_TRUE(test::sameRead(read, test::veskJSONByQt(written)));
    }
}

TEST(VeskJSONLoneSurrogateWriteTest, MarksLeadingANameAreKeptAndItSortsByItsOwnUnits) {
    // Read by Qt's reader (the lone half) and by the kit's own (no lone half).
    const QByteArray withHalf =
        R"({"\ufeffb":"\ufeffv","\ufeff\ufeffc":2,"p\ud800":3,"a":4,"q":5,"\ue000":6})";
    const QByteArray written = R"({"a":4,"p\ud800":3,"q":5,")"
                               "\xEE\x80\x80"
                               R"(":6,"\ufeffb":"\ufeffv","\ufeff\ufeffc":2})";
    const QByteArray withoutHalf = R"({"\ufeffb":"\ufeffv","\ufeff\ufeffc":2,"p":3})";
    for (const QByteArray& text : {withHalf, withoutHalf}) {
        SCOPED_TRACE(text.toStdString());
        const auto read = VeskJSON::fromData(text);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ((*read)[u"\uFEFFb"_s].str(), u"\uFEFFv"_s);
        EXPECT_EQ((*read)[u"\uFEFF\uFEFFc"_s].int_(), 2);
        const auto members = read->obj();
        ASSERT_TRUE(members.has_value());
        EXPECT_TRUE(members->contains(u"\uFEFFb"_s));
        EXPECT_EQ(members->value(u"\uFEFFb"_s).str(), u"\uFEFFv"_s);
        const auto again = VeskJSON::fromData(read->data());
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->data(), read->data());
        EXPECT_TRUE(test::sameJSON(*again, *read));
    }
    EXPECT_EQ(VeskJSON::fromData(withHalf)->data(), written);
}

}  // namespace
