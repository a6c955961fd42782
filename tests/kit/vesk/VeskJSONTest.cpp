/*
 * Pins down VeskJSON as a value type and as a reader and writer of JSON. The first tests fix by
 * tables what the typed readers accept from numbers, texts and other kinds; the next ones cover
 * writing, QVariant conversion and equality. The later ones run VeskJSON::fromData beside
 * test::veskJSONByQt on the same bytes, from chosen edge cases to seeded random texts, and require
 * the same outcome. Lookups are then checked against the member map that obj() returns, and
 * finally for values that outlive their answer.
 */
#include "vesk/VeskJSON.h"

#include "TestSupport.h"
#include "VeskJSONByQt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string_view>
#include <vector>

using namespace quelt;
using namespace Qt::StringLiterals;
using Kind = VeskJSON::Kind;

namespace {

// For texts that must be readable. A refusal is recorded as a non-fatal failure and a null value
// is returned, so the calling test runs on instead of touching an empty result.
VeskJSON parse(const char* text) {
    auto value = VeskJSON::fromData(QByteArray(text));
    if (!value) {
        ADD_FAILURE() << text;
        return {};
    }
    return std::move(*value);
}

VeskJSON text(const QString& s) {
    return VeskJSON(s);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Every reader is checked with the C library switched to a Russian locale,
// where "," is the decimal point.
class VeskJSONTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object per test, so this member is created before each test
    // body and destroyed after it.
    test::RussianLocale russian;
};

}  // namespace

// Without the Russian locale on the machine every reader test below would
// pass without showing that numbers are read in the C locale.
TEST_F(VeskJSONTest, RunsUnderALocaleWithADecimalComma) {
    ASSERT_TRUE(russian.active()) << "the ru_RU.UTF-8 locale is not installed";
    // strtod follows the C locale settings, so reading "1,5" as 1.5 shows that the switch has
    // really taken effect.
    EXPECT_EQ(std::strtod("1,5", nullptr), 1.5);
}

TEST_F(VeskJSONTest, ReadsEveryCaseAndLoneScalars) {
    EXPECT_EQ(parse("true").kind(), Kind::bool_);
    EXPECT_EQ(parse("1").kind(), Kind::number);
    EXPECT_EQ(parse("\"1\"").kind(), Kind::string);
    EXPECT_EQ(parse("null").kind(), Kind::null);
    EXPECT_EQ(parse("[]").kind(), Kind::array);
    EXPECT_EQ(parse("{}").kind(), Kind::object);
    EXPECT_EQ(parse(" 2.5 ").num(), 2.5);
    EXPECT_EQ(parse("9200000000000000000").long_(), std::nullopt);  // 9.2e18 is past the limit
    // The member "b" is present with the value null, which differs from an absent member: the
    // lookup has a value, and that value is null.
    EXPECT_EQ(parse("{\"a\":[1,{\"b\":null}]}")["a"].arr().value(1)["b"]->isNull(), true);
}

TEST_F(VeskJSONTest, RefusesWhatIsNotOneJsonValue) {
    // A lone scalar is allowed, but two values are not. "1,2" would slip through if a reader
    // merely wrapped the text in brackets and took the result as a list.
    for (const char* bad : {"", " ", "1,2", "[1],[2]", "1]", "[1", "]", "{\"a\":}", "tru", "'x'",
                            "1 2", "\"a\"],[\"b\""}) {
        EXPECT_FALSE(VeskJSON::fromData(QByteArray(bad)).has_value()) << bad;
    }
}

TEST_F(VeskJSONTest, LookupChainsThroughAbsent) {
    const VeskJSON value = parse(R"({"a":{"b":[1,2]},"s":"x"})");
    EXPECT_EQ(value["a"]["b"].arr().size(), 2);
    EXPECT_FALSE(value["missing"].has_value());
    EXPECT_FALSE(value["missing"]["deeper"].has_value());
    EXPECT_FALSE(value["s"]["x"].has_value());       // a string has no keys
    EXPECT_FALSE(value["a"]["b"]["0"].has_value());  // nor has an array
    // On an absent value the readers answer as on an unsuitable one: an empty list, false or
    // nullopt, so callers can chain without checking between steps.
    EXPECT_TRUE(value["missing"].arr().isEmpty());
    EXPECT_FALSE(value["missing"].flag());
    EXPECT_EQ(value["missing"].str(), std::nullopt);
    EXPECT_EQ(value["missing"].num(), std::nullopt);
    EXPECT_EQ(value["missing"].int_(), std::nullopt);
    EXPECT_EQ(value["missing"].long_(), std::nullopt);
    EXPECT_EQ(value["missing"].obj(), std::nullopt);
    EXPECT_TRUE(value["s"].arr().isEmpty());
    // The two container readers differ on the wrong kind: arr() gives an empty list, while obj()
    // gives nullopt.
    EXPECT_TRUE(value.arr().isEmpty());
    EXPECT_EQ(VeskJSON::array({1, 2}).obj(), std::nullopt);
}

TEST_F(VeskJSONTest, StrReader) {
    struct Case {
        VeskJSON value;
        std::optional<QString> str;
    };
    // Whole numbers below 1e15 in size are written out as integers, with -0.0 losing its sign;
    // from 1e15 on the exponent form appears. Null, lists and objects have no text, which keeps
    // them apart from an empty string.
    const Case cases[] = {
        {3.0, u"3"_s},
        {-0.0, u"0"_s},
        {-42.0, u"-42"_s},
        {999999999999999.0, u"999999999999999"_s},
        {1e15, u"1e+15"_s},
        {2.5, u"2.5"_s},
        {0.1, u"0.1"_s},
        {false, u"false"_s},
        {true, u"true"_s},
        {"x y", u"x y"_s},
        {nullptr, std::nullopt},
        {VeskJSON::array({}), std::nullopt},
        {VeskJSON::object({}), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.str(), c.str) << c.value.data().toStdString();
    // Any shortest text that reads back is fine; infinity and NaN still give text.
    EXPECT_TRUE(VeskJSON(kInf).str().has_value());
    // JSON has no NaN or infinity, so such values come from code rather than from a standard text;
    // str() still has to give something for them.
    EXPECT_TRUE(VeskJSON(kNaN).str().has_value());
}

TEST_F(VeskJSONTest, IntReader) {
    struct Case {
        VeskJSON value;
        std::optional<qint64> int_;
    };
    // A number has to be whole and smaller than 1e15 in size. A text may be one optional sign and
    // ASCII digits, with nothing around them, but has the full qint64 range, so 2^63 - 1 passes
    // and 2^63 is refused. Leading zeros do not make it octal: "007" is 7.
    const Case cases[] = {
        {999999999999999.0, 999999999999999},
        {-999999999999999.0, -999999999999999},
        {1e15, std::nullopt},
        {2.5, std::nullopt},
        {3.0, 3},
        {kNaN, std::nullopt},
        {kInf, std::nullopt},
        {"007", 7},
        {"+5", 5},
        {"-5", -5},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"5.0", std::nullopt},
        {"1e3", std::nullopt},
        {"+-5", std::nullopt},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9223372036854775808", std::nullopt},  // 2^63
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {u"\u0661\u0662"_s, std::nullopt},  // Arabic-Indic digits
        {true, std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.int_(), c.int_) << c.value.data().toStdString();
}

TEST_F(VeskJSONTest, LongReader) {
    struct Case {
        VeskJSON value;
        std::optional<qint64> long_;
    };
    // Fractions are cut toward zero, so -2.9 gives -2, and a number must stay below 9e18 in size.
    // Text made of digits is read as an integer first, which is why "9200000000000000000" passes
    // while the number 9.2e18 does not. Other text goes by its floating value: "12.7" gives 12,
    // and "9e18" meets the same limit as the number.
    const Case cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {8.9e18, 8'900'000'000'000'000'000},
        {9e18, std::nullopt},
        {-9e18, std::nullopt},
        {9.2e18, std::nullopt},
        {kNaN, std::nullopt},
        {-kInf, std::nullopt},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9200000000000000000", 9'200'000'000'000'000'000},  // digits are read whole, past 9e18
        {"12.7", 12},
        {"-12.7", -12},
        {"1e3", 1000},
        {"1e19", std::nullopt},
        {"9e18", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"abc", std::nullopt},
        {"12,7", std::nullopt},
        {false, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.long_(), c.long_) << c.value.data().toStdString();
}

TEST_F(VeskJSONTest, NumReader) {
    struct Case {
        VeskJSON value;
        std::optional<double> num;
    };
    // Texts follow strtod's forms, including hexadecimal: "0x1p-2" is 1 * 2^-2 = 0.25. Unlike
    // strtod, the reader refuses leading blanks and leftover characters. "1e400" and "1e-400" fall
    // outside the range of a double and are refused, though a spelled-out infinity passes. The
    // literal with the NUL is split so that "\0" and "2" do not merge into one octal escape, and
    // its length is given because the NUL would otherwise end it.
    const Case cases[] = {
        {"1.5", 1.5},
        {"1,5", std::nullopt},
        {" 1", std::nullopt},
        {"\t1", std::nullopt},
        {"\n1", std::nullopt},
        {"1 ", std::nullopt},
        {"1a", std::nullopt},
        {"", std::nullopt},
        {"0x10", 16.0},
        {"0x1p-2", 0.25},
        {"-1e3", -1000.0},
        {"INF", kInf},
        {"Infinity", kInf},
        {"1e400", std::nullopt},
        {"1e-400", std::nullopt},
        {QString::fromUtf16(u"1\0"
                            "2",
                            3),
         std::nullopt},  // an embedded NUL
        {true, std::nullopt},
        {2.5, 2.5},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.num(), c.num) << c.value.data().toStdString();
    // NaN never equals itself, so these two cannot stand in the table compared with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(*VeskJSON("nan").num()));
    EXPECT_TRUE(std::isnan(*VeskJSON("NaN").num()));
}

TEST_F(VeskJSONTest, FlagReader) {
    EXPECT_TRUE(VeskJSON(true).flag());
    EXPECT_FALSE(VeskJSON(false).flag());
    // Apart from the boolean itself, just the exact lower-case text counts; the number 1 does not.
    EXPECT_TRUE(VeskJSON("true").flag());
    EXPECT_FALSE(VeskJSON("True").flag());
    EXPECT_FALSE(VeskJSON("TRUE").flag());
    EXPECT_FALSE(VeskJSON("1").flag());
    EXPECT_FALSE(VeskJSON(1).flag());
    EXPECT_FALSE(VeskJSON().flag());
}

TEST_F(VeskJSONTest, LiteralsTakeTheirObviousCase) {
    // In C++ a pointer converts to bool by a built-in conversion, which overload resolution
    // prefers to one through a class such as QString. Without a constructor of their own, literals
    // could silently become true.
    EXPECT_EQ(VeskJSON("x").kind(), Kind::string);  // never a boolean
    EXPECT_EQ(VeskJSON(u"x").kind(), Kind::string);
    EXPECT_EQ(VeskJSON(7).kind(), Kind::number);
    EXPECT_EQ(VeskJSON(7).num(), 7.0);
    // A power of two this large is still exact as a double, so nothing is lost in this comparison.
    EXPECT_EQ(VeskJSON(qint64(1) << 60).num(), double(qint64(1) << 60));
    EXPECT_EQ(VeskJSON(false).kind(), Kind::bool_);
    EXPECT_EQ(VeskJSON(nullptr).kind(), Kind::null);
    EXPECT_EQ(VeskJSON().kind(), Kind::null);
    // When a key is given twice the later value wins and a single member remains.
    const VeskJSON twice = VeskJSON::object({{u"k"_s, 1}, {u"k"_s, 2}});
    EXPECT_EQ(twice["k"].num(), 2.0);
    EXPECT_EQ(twice.obj()->size(), 1);
}

TEST_F(VeskJSONTest, CopiesNeverChangeWithTheOriginal) {
    VeskJSON a = VeskJSON::array({1, "x"});
    const VeskJSON b = a;
    // Assigning to `a` must replace its contents without touching what `b` shares with it or has
    // copied.
    a = VeskJSON::array({2});
    EXPECT_EQ(b.arr().size(), 2);
    EXPECT_EQ(b.arr().at(1).str(), u"x"_s);
}

TEST_F(VeskJSONTest, DataIsCompactSortedAndScalarSafe) {
    EXPECT_EQ(VeskJSON::object({{u"b"_s, 1}, {u"a"_s, "x"}}).data(), R"({"a":"x","b":1})");
    // Quotes, backslashes and control characters are escaped, while the slash and characters
    // beyond ASCII are written as they are, in UTF-8.
    EXPECT_EQ(VeskJSON("x\"y\\z\n\u0001é/").data(), "\"x\\\"y\\\\z\\n\\u0001\xc3\xa9/\"");
    EXPECT_EQ(VeskJSON(2.0).data(), "2");
    EXPECT_EQ(VeskJSON(-0.0).data(), "0");
    EXPECT_EQ(VeskJSON(2.5).data(), "2.5");
    EXPECT_EQ(VeskJSON(1e300).data(), "1e+300");
    EXPECT_EQ(VeskJSON(true).data(), "true");
    EXPECT_EQ(VeskJSON().data(), "null");
    EXPECT_EQ(VeskJSON::array({1, nullptr, VeskJSON::array({})}).data(), "[1,null,[]]");
    // One number that JSON cannot express turns the whole document into null, however deep it
    // lies, rather than just its own element.
    EXPECT_EQ(VeskJSON::array({1, kNaN}).data(), "null");
    EXPECT_EQ(VeskJSON::object({{u"a"_s, VeskJSON::array({kInf})}}).data(), "null");
    EXPECT_EQ(VeskJSON(kNaN).data(), "null");
}

TEST_F(VeskJSONTest, DataReadsBackToAnEqualValue) {
    const VeskJSON value = parse(R"({"z":[1,2.5,-3e-7,"é\u0000",{"q":false}],"a":null,"m":{}})");
    const auto again = VeskJSON::fromData(value.data());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, value);
    EXPECT_EQ(again->data(), value.data());
}

// A byte-order mark is a character like any other inside a string; written
// raw at a string's start, Qt's reader would drop it on the way back.
TEST_F(VeskJSONTest, AByteOrderMarkInAStringOrKeyReadsBack) {
    const QString mark(QChar(0xFEFF));
    // The marks stand alone, doubled, at the end, in a key and in a nested list. In the object the
    // two keys differ by the mark alone, so losing it would merge two members into one.
    const VeskJSON values[] = {
        VeskJSON(mark + u"é"_s),
        VeskJSON(mark + mark + u"x"_s),
        VeskJSON(u"x"_s + mark),
        VeskJSON::object({{mark + u"k"_s, 1}, {u"k"_s, 2}}),
        VeskJSON::array({mark, VeskJSON::array({mark + u"\n"_s})}),
    };
    for (const VeskJSON& value : values) {
        const QByteArray written = value.data();
        // The raw UTF-8 bytes of the mark must not appear anywhere, not even at the end of a
        // string; it has to be written as an escape.
        EXPECT_FALSE(written.contains("\xEF\xBB\xBF")) << written.toStdString();
        const auto again = VeskJSON::fromData(written);
        ASSERT_TRUE(again.has_value()) << written.toStdString();
        EXPECT_TRUE(test::sameJSON(*again, value)) << written.toStdString();
        EXPECT_EQ(again->data(), written);
    }
}

TEST_F(VeskJSONTest, AnyAndFromAny) {
    const VeskJSON value =
        parse(R"({"n":3,"f":2.5,"big":1e15,"b":true,"s":"t","a":[null],"o":{}})");
    const QVariant any = value.any();
    const QVariantMap map = any.toMap();
    // Whole numbers below 1e15 become integers in the QVariant, as in the int_() reader; 1e15
    // itself is whole but stays a double.
    EXPECT_EQ(map["n"].typeId(), QMetaType::LongLong);
    EXPECT_EQ(map["f"].typeId(), QMetaType::Double);
    EXPECT_EQ(map["big"].typeId(), QMetaType::Double);
    EXPECT_EQ(map["b"].typeId(), QMetaType::Bool);
    // JSON null becomes a QVariant holding nullptr, not an invalid one.
    EXPECT_EQ(map["a"].toList().at(0).typeId(), QMetaType::Nullptr);
    EXPECT_EQ(VeskJSON::fromAny(any), value);

    EXPECT_EQ(VeskJSON::fromAny(QVariant(true)).kind(), Kind::bool_);
    EXPECT_EQ(VeskJSON::fromAny(QVariant(1)).kind(), Kind::number);
    EXPECT_EQ(VeskJSON::fromAny(QVariant(u"1"_s)).kind(), Kind::string);
    EXPECT_EQ(VeskJSON::fromAny(QVariant(QStringList{u"a"_s})).arr().size(), 1);
    // A QByteArray is not taken for text: types without a JSON counterpart here give null, like an
    // invalid QVariant.
    EXPECT_EQ(VeskJSON::fromAny(QVariant(QByteArray("x"))).kind(), Kind::null);
    EXPECT_EQ(VeskJSON::fromAny(QVariant()).kind(), Kind::null);
}

TEST_F(VeskJSONTest, Equality) {
    EXPECT_NE(VeskJSON(kNaN), VeskJSON(kNaN));
    EXPECT_EQ(VeskJSON(0.0), VeskJSON(-0.0));
    // Values of different kinds are unequal, even where a reader would turn one into the other.
    EXPECT_NE(VeskJSON(1), VeskJSON("1"));
    EXPECT_NE(VeskJSON(1), VeskJSON(true));
    EXPECT_NE(VeskJSON(), VeskJSON(false));
    EXPECT_EQ(VeskJSON(), VeskJSON(nullptr));
    EXPECT_NE(VeskJSON::array({1, 2}), VeskJSON::array({2, 1}));
    EXPECT_NE(VeskJSON::array({1}), VeskJSON::array({1, 1}));
    // Lists compare in order, objects by their members whatever the order of insertion.
    EXPECT_EQ(VeskJSON::object({{u"a"_s, 1}, {u"b"_s, "x"}}),
              VeskJSON::object({{u"b"_s, "x"}, {u"a"_s, 1}}));
    EXPECT_NE(VeskJSON::object({{u"a"_s, 1}}), VeskJSON::object({{u"b"_s, 1}}));
    EXPECT_NE(VeskJSON::object({{u"a"_s, 1}}), VeskJSON::object({{u"a"_s, 1}, {u"b"_s, 1}}));
    EXPECT_EQ(text(u"\u00e9"_s), text(u"e\u0301"_s));  // precomposed and combining
    EXPECT_NE(text(u"e"_s), text(u"e\u0301"_s));
    EXPECT_NE(text(u"a"_s), text(u"b"_s));
}

// The reader takes a fast road for standard JSON and leaves the rest to Qt:
// on the texts where the two could part (numbers at the edges of a double,
// zeros, big integers, duplicate keys, surrogates, control characters,
// encodings, nesting, marks), it must read exactly what Qt reads.
TEST_F(VeskJSONTest, ReadsAsQtOnTheEdges) {
    // Qt's parser gives up beyond 1024 nested containers, so these depths lie on both sides of its
    // limit.
    const QByteArray deep600 = QByteArray(600, '[') + QByteArray(600, ']');
    const QByteArray deep1100 = QByteArray(1100, '[') + QByteArray(1100, ']');
    const QByteArray deep1023 = QByteArray(1023, '[') + QByteArray(1023, ']');
    // The least double above zero is about 4.94e-324. The text 2.4703282292062327e-324 lies just
    // under half of it and rounds to 0, while the one ending in 28 lies just over and rounds up.
    // 1.7976931348623157e308 is the largest finite double, and 9007199254740993 is 2^53 + 1, which
    // no double holds. Texts with a NUL inside are built with an explicit length, since the NUL
    // would otherwise end them.
    const QByteArray texts[] = {
        "-0",
        "-0.0",
        "0.0",
        "0e-999",
        "0e999",
        "-0e5",
        "1e5",
        "1.5e3",
        "-1.5E+3",
        "1E400",
        "1e400",
        "-1e400",
        "1e-400",
        "2.4e-324",
        "2.4703282292062327e-324",
        "2.4703282292062328e-324",
        "3e-324",
        "5e-324",
        "0.0000000000000000000000000000001e-300",
        "1.7976931348623157e308",
        "1.7976931348623159e308",
        "9007199254740993",
        "12345678901234567890",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "123456789012345678901234",
        "0.1",
        "0.30000000000000004",
        "[0.0, 1e-400]",
        "[0.0, \"2e-999\"]",
        ".5",
        "1.",
        "01",
        "-",
        "+1",
        "1e",
        "1e+",
        "{\"a\":1,\"a\":2}",
        "{\"a\":1,\"b\":2,\"a\":3}",
        "[1,]",
        "{,}",
        "[\"\\ud800\"]",
        "\"\\udc00x\"",
        "\"\\ud83d\\ude00\"",
        "\"\\u0000\"",
        "{\"k\\u0000\":1}",
        "\"a\x01b\"",
        "\"tab\there\"",
        "\"\xff\"",
        "\"\xed\xa0\x80\"",
        "\"\xef\xbf\xbf\"",
        "\"\xc3\xa9\"",
        "\"\xc3\"",
        "\"\xf4\x90\x80\x80\"",
        "\xef\xbb\xbf{}",
        "\"\xef\xbb\xbf\xc3\xa9\"",
        "\"\xef\xbb\xbf\xef\xbb\xbfx\"",
        "\"\\ufeffx\"",
        "\"x\xef\xbb\xbf\"",
        "{\"\xef\xbb\xbfk\":1,\"k\":2}",
        "{\"\\ufeff\":[\"\\ufeff\"]}",
        "\t\n\r 1 \t",
        "\v1",
        "\f1",
        "1\v",
        QByteArray("1\0", 2),
        QByteArray("\"a\0b\"", 5),
        "nul",
        "NaN",
        "Infinity",
        "true",
        "false",
        "null",
        "[true,false,null]",
        "\"\\/\\b\\f\\n\\r\\t\\\"\"",
        "\"\\x\"",
        "\"\\u12\"",
        "{\"a\" 1}",
        "{1:1}",
        "[1 2]",
        "",
        " ",
        "[",
        "]",
        "{}",
        "[]",
        deep600,
        deep1023,
        deep1100,
    };
    for (const QByteArray& text : texts) {
        const auto fast = VeskJSON::fromData(text);
        const auto byQt = test::veskJSONByQt(text);
        // Many of these texts are unprintable or broken UTF-8, so a failure shows their first 80
        // bytes in hexadecimal.
        EXPECT_TRUE(test::sameRead(fast, byQt))
            << text.left(80).toHex().toStdString() << ": " << test::describe(fast)
            << " against Qt's " << test::describe(byQt);
    }
}

// Random texts of JSON pieces, most of them broken somewhere, and random
// well-formed documents with numbers of every size.
TEST_F(VeskJSONTest, ReadsAsQtOnRandomTexts) {
    // Some pieces are fragments on purpose. The bytes C3 and A9 form "é" when they meet and are
    // broken UTF-8 when apart, and a lone quote can open a string that swallows the pieces after
    // it.
    const QByteArray pieces[] = {
        "{",
        "}",
        "[",
        "]",
        ",",
        ":",
        "\"k\"",
        "\"é\\n\"",
        "\"\\u00e9\"",
        "0",
        "-0",
        "1",
        "-12",
        "3.25",
        "1e3",
        "2E-2",
        "0.0",
        "1e-400",
        "1e400",
        "true",
        "false",
        "null",
        " ",
        "\n",
        "\"",
        "\\",
        "\xc3",
        "\xa9",
        "\x01",
        ".",
        "e",
        "-",
        "01",
        "\"a\"",
        "\"b\"",
        "\"\\ud800\"",
        "\xef\xbb\xbf",
        "\\ufeff",
    };
    // The fixed seed repeats the same texts on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(49);
    std::uniform_int_distribution<int> length(1, 30);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    for (int round = 0; round < 20000; ++round) {
        QByteArray text;
        for (int i = length(random); i > 0; --i) text += pieces[piece(random)];
        const auto fast = VeskJSON::fromData(text);
        const auto byQt = test::veskJSONByQt(text);
        // ASSERT stops at the first difference instead of reporting thousands of them.
        ASSERT_TRUE(test::sameRead(fast, byQt))
            << text.toHex().toStdString() << ": " << test::describe(fast) << " against Qt's "
            << test::describe(byQt);
    }
    std::uniform_real_distribution<double> mantissa(-10, 10);
    // The exponents reach past both ends of a double, roughly 4.9e-324 and 1.8e308, so some
    // numbers underflow to zero and others overflow.
    std::uniform_int_distribution<int> exponent(-330, 310);
    std::uniform_int_distribution<qint64> whole(std::numeric_limits<qint64>::min(),
                                                std::numeric_limits<qint64>::max());
    for (int round = 0; round < 2000; ++round) {
        QByteArray text = "{\"n\":[";
        for (int i = 0; i < 20; ++i) {
            if (i) text += ',';
            // Odd positions get a 17-digit fraction with an exponent, even ones an integer from
            // the full qint64 range, many of which a double cannot hold exactly.
            text += i % 2 ? QByteArray::number(mantissa(random), 'g', 17) + 'e' +
                                QByteArray::number(exponent(random))
                          : QByteArray::number(whole(random));
        }
        text += "],\"t\":\"Серия\"}";
        ASSERT_TRUE(test::sameRead(VeskJSON::fromData(text), test::veskJSONByQt(text)))
            << text.toStdString();
    }
}

namespace {

// Keys whose orders part: UTF-8 bytes and code points put U+E000..U+FFFF
// before the characters above U+FFFF, QString's UTF-16 units after them;
// with neighbours that share a first byte, a length or a prefix.
const char* const keyAlphabet[] = {
    "a",
    "b",
    "aa",
    "ab",
    "id",
    "name",
    "k9",
    "k10",
    "\u00e9",
    "e\u0301",
    "\uE000",
    "\uFFFD",
    "\xF0\x9F\x98\x80",
    "\xF0\x9F\x87\xA9",
    "",
    "Y",
    "\\u0000",
    "long-key-of-more-than-sixteen-bytes",
    "long-key-of-more-than-sixteen-bytez",
};

// The alphabet holds NUL as the six characters of its JSON escape, because a C string would end at
// a real one. They are pasted into JSON as they stand, and for lookups they become the character
// itself here.
QString keyText(const char* written) {
    return std::string_view(written) == "\\u0000" ? QString(QChar(0)) : QString::fromUtf8(written);
}

// Every object inside `value`: each key of the alphabet looked up as QMap
// finds it, in each form a caller may write it; the text written carries
// the members in the map's order.
void checkObjects(const VeskJSON& value, const QByteArray& text) {
    // For anything but a list arr() is empty and the loop does nothing; objects are entered
    // through their members below.
    for (const VeskJSON& element : value.arr()) checkObjects(element, text);
    const auto members = value.obj();
    if (!members) return;
    QByteArray written = "{";
    for (auto it = members->cbegin(); it != members->cend(); ++it) {
        checkObjects(it.value(), text);
        // A size above 1 means that a member already follows the opening brace, so a comma is due.
        if (written.size() > 1) written += ',';
        written += VeskJSON(it.key()).data() + ':' + it.value().data();
    }
    // QMap iterates in ascending order of its QString keys, so this also fixes the order in which
    // data() writes members. A failed ASSERT leaves this call alone, which is why the test asks
    // HasFatalFailure() afterwards.
    ASSERT_EQ(value.data(), written + '}') << text.toStdString();
    for (const char* const entry : keyAlphabet) {
        const QString key = keyText(entry);
        const auto found = members->constFind(key);
        const VeskJSON::Optional byText = value[key];
        // Keys the object lacks matter as much as those it has: the lookup must miss exactly where
        // the map does.
        ASSERT_EQ(byText.has_value(), found != members->cend()) << text.toStdString();
        if (byText) {
            ASSERT_TRUE(test::sameJSON(*byText, *found)) << text.toStdString();
        }
        const QByteArray utf8 = key.toUtf8();
        ASSERT_EQ(value[QUtf8StringView(utf8)].has_value(), byText.has_value());
        // Latin-1 can express a key only if its units are all below 0x100. For others toLatin1()
        // puts a substitute character, which would make a different key. The empty key passes this
        // check too.
        if (std::all_of(key.begin(), key.end(), [](QChar c) { return c.unicode() < 0x100; })) {
            const QByteArray latin1 = key.toLatin1();
            ASSERT_EQ(value[QLatin1StringView(latin1)].has_value(), byText.has_value())
                << text.toStdString();
        }
    }
}

}  // namespace

// Objects of every size up to past the point where lookups stop scanning
// and halve, keys given twice or more, objects of one length with the same
// first and last keys but others between, as answers repeat them: read
// exactly as Qt reads them, found by every key, written in key order.
TEST_F(VeskJSONTest, ObjectsOfEverySizeAndShapeReadAsQtAndFindEveryKey) {
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> anyKey(0, std::size(keyAlphabet) - 1);
    std::uniform_int_distribution<int> anyCount(0, 40);
    std::uniform_int_distribution<int> die(0, 5);
    using Shape = std::vector<std::size_t>;  // keys, as indices into the alphabet
    // Indices are drawn independently, so one shape may name the same key several times, giving
    // objects with duplicate keys.
    const auto shapeOf = [&](int count) {
        Shape shape;
        for (int i = 0; i < count; ++i) shape.push_back(anyKey(random));
        return shape;
    };
    // The text of an object of that shape, with new values; now and then an
    // object of the same shape inside.
    const auto render = [&](const Shape& shape, int depth, const auto& self) -> QByteArray {
        // The lambda receives itself as `self`, as it cannot name itself while being defined. A
        // member holds a nested object one time in six as long as depth is below 2, so objects lie
        // at most three deep.
        QByteArray text = "{";
        for (std::size_t i = 0; i < shape.size(); ++i) {
            if (i) text += ',';
            text += '"' + QByteArray(keyAlphabet[shape[i]]) + "\":";
            text += depth < 2 && die(random) == 0 ? self(shape, depth + 1, self)
                                                  : QByteArray::number(die(random));
        }
        return text + '}';
    };
    for (int round = 0; round < 600; ++round) {
        // Odd rounds draw up to 40 keys and even ones at most 5, so that small objects are well
        // covered too.
        const int count = round % 2 ? anyCount(random) : anyCount(random) % 6;
        // Two shapes alike at both ends and in length, and a third.
        Shape first = shapeOf(count);
        Shape second = first;
        // With 5 keys, index 2 is redrawn: both ends and the length stay alike, so a reader that
        // recognises a repeated shape by those alone would assign wrong keys.
        if (count > 2) second[std::size_t(count) / 2] = anyKey(random);
        const Shape shapes[] = {first, second, shapeOf(anyCount(random))};
        QByteArray text = "[";
        for (int i = 0; i < 12; ++i) {
            if (i) text += ',';
            // die() gives 0 to 5, so the remainder by 3 picks the three shapes equally often and
            // they recur within one text.
            text += render(shapes[die(random) % 3], 0, render);
        }
        text += ']';
        const auto fast = VeskJSON::fromData(text);
        const auto byQt = test::veskJSONByQt(text);
        ASSERT_TRUE(test::sameRead(fast, byQt))
            << text.toStdString() << ": " << test::describe(fast) << " against Qt's "
            << test::describe(byQt);
        // Two refusals would also count as the same reading, so this makes sure that the text was
        // really read before it is dereferenced.
        ASSERT_TRUE(fast.has_value());
        checkObjects(*fast, text);
        // A fatal failure inside checkObjects returns from that helper only; without this check
        // the remaining rounds would go on.
        if (HasFatalFailure()) return;
    }
}

// Lone surrogates, which only Qt's reader and code make, in keys and strings
// beside ordinary ones, in a small object and in one large enough to be
// searched by halves.
TEST_F(VeskJSONTest, LoneSurrogatesInKeysAndStringsKeepTheirUnits) {
    const QString high(QChar(0xD800)), low(QChar(0xDC00));
    // U+FFFD is among the keys because a lossy conversion to UTF-8 would turn a lone half into it
    // and let different keys collide. `low + high` is in the wrong order, so it is two lone halves
    // and not a pair.
    const QString keys[] = {
        high,        low,    high + u"x"_s, u"a"_s, u"\uFFFD"_s, u"\U0001F600"_s,
        u"\uE000"_s, u"b"_s, low + high,    u"c"_s, u"d"_s};
    // The first 4 keys make the small object, and all 11 the larger one.
    for (const qsizetype count : {4, 11}) {
        QByteArray text = "{";
        VeskJSON::Object expected;
        for (qsizetype i = 0; i < count; ++i) {
            if (i) text += ',';
            QByteArray escaped;
            for (const QChar c : keys[i])
                escaped += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
            text += '"' + escaped + "\":\"" + escaped + '"';
            expected.insert(keys[i], keys[i]);
        }
        text += '}';
        const auto read = VeskJSON::fromData(text);
        ASSERT_TRUE(read.has_value()) << text.toStdString();
        EXPECT_TRUE(test::sameRead(read, test::veskJSONByQt(text))) << text.toStdString();
        EXPECT_EQ(*read, VeskJSON(expected));
        // Comparing the key lists also checks their order, which must follow the UTF-16 units.
        EXPECT_EQ(read->obj()->keys(), expected.keys());
        for (qsizetype i = 0; i < count; ++i) {
            EXPECT_EQ((*read)[keys[i]].str(), keys[i]) << i;
            EXPECT_EQ((*read)[QStringView(keys[i])].str(), keys[i]) << i;
        }
        EXPECT_FALSE((*read)[high + high].has_value());
        // If halves were replaced by U+FFFD, the member `low + high` would wrongly answer to this
        // key.
        EXPECT_FALSE((*read)[u"\uFFFD\uFFFD"_s].has_value());
    }
}

// A key may come as UTF-16, UTF-8 or Latin-1, inside or outside ASCII.
TEST_F(VeskJSONTest, KeysAreFoundWhateverTheirEncoding) {
    // The same lookups run on 4 members and on 24, so that both the scan of small objects and the
    // halving search of larger ones are used.
    for (const int extra : {0, 20}) {
        VeskJSON::Object members{{u"é"_s, 1}, {u"k"_s, 2}, {u"ÿz"_s, 3}, {u"Ж"_s, 4}};
        for (int i = 0; i < extra; ++i) members.insert(u"m"_s + QString::number(i), i);
        const VeskJSON value(members);
        EXPECT_EQ(value[u"é"_s].num(), 1.0);
        EXPECT_EQ(value["\xC3\xA9"].num(), 1.0);  // UTF-8
        // The same letter is the single byte E9 in Latin-1 but two bytes in UTF-8; the type of the
        // view tells the lookup how to read them.
        EXPECT_EQ(value[QLatin1StringView("\xE9")].num(), 1.0);
        EXPECT_EQ(value[QLatin1StringView("k")].num(), 2.0);
        EXPECT_EQ(value["k"].num(), 2.0);
        EXPECT_EQ(value[QLatin1StringView("\xFFz")].num(), 3.0);
        EXPECT_EQ(value["Ж"].num(), 4.0);
        EXPECT_FALSE(value[QLatin1StringView("\xC3\xA9")].has_value());  // "Ã©"
        // Lookup does not fold accents: "e" must not find "é", and an empty key finds nothing
        // here.
        EXPECT_FALSE(value["e"].has_value());
        EXPECT_FALSE(value[""].has_value());
    }
}

// Values looked up share their answer's tree: they stay whole after the
// answer and every other value read from it are gone.
TEST_F(VeskJSONTest, LookedUpValuesOutliveTheirAnswer) {
    // These are declared outside the block so that they are still alive when `answer` is destroyed
    // at its end.
    VeskJSON inner;
    VeskJSON::Array items;
    VeskJSON text;
    {
        const auto answer = VeskJSON::fromData(
            R"({"a":{"b":[1,"два",{"c":true}]},"items":[{"n":1},{"n":2}],"s":"строка"})");
        ASSERT_TRUE(answer.has_value());
        // Dereferencing the looked-up value and assigning it must leave `inner` with its own hold
        // on the tree, not a reference into `answer`.
        inner = *(*answer)["a"];
        items = (*answer)["items"].arr();
        text = *(*answer)["s"];
    }
    // From here on `answer` is gone, so nested members, list elements and the text have to be
    // reachable through the three kept values alone.
    EXPECT_EQ(inner["b"].arr().value(1).str(), u"два"_s);
    EXPECT_TRUE(inner["b"].arr().value(2)["c"].flag());
    EXPECT_EQ(items.value(1)["n"].int_(), 2);
    EXPECT_EQ(text.str(), u"строка"_s);
    // Writing visits the whole subtree, so it would show any part that was lost with the answer.
    EXPECT_EQ(inner.data(), R"({"b":[1,"два",{"c":true}]})");
}
