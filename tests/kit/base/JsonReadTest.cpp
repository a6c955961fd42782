/*
 * Checks how JsonRead takes typed values from a JSON object. A missing key, a wrong type and a
 * number out of range all give an empty optional, so callers need a single test for absence.
 */
#include "base/JsonRead.h"

#include "TestSupport.h"

using namespace quelt;

namespace {
// Text that does not parse gives an empty object, so a slip in a literal shows up as missing keys,
// not as a parse error.
QJsonObject doc(const char* text) {
    return QJsonDocument::fromJson(text).object();
}
}  // namespace

TEST(JsonRead, NumbersAndBooleansShareOneRepresentation) {
    const QJsonObject o = doc(R"({"t": true, "f": false, "one": 1, "zero": 0, "two": 2,
                                  "frac": -2.9, "s": "5", "n": null})");
    EXPECT_EQ(JsonRead::number(o, u"t"), 1.0);
    EXPECT_EQ(JsonRead::number(o, u"f"), 0.0);
    EXPECT_EQ(JsonRead::number(o, u"s"), std::nullopt);
    EXPECT_EQ(JsonRead::number(o, u"missing"), std::nullopt);
    EXPECT_EQ(JsonRead::flag(o, u"one"), true);
    EXPECT_EQ(JsonRead::flag(o, u"zero"), false);
    // Just 0 and 1 stand for booleans; another number is no flag at all, rather than true.
    EXPECT_EQ(JsonRead::flag(o, u"two"), std::nullopt);
    EXPECT_EQ(JsonRead::flag(o, u"n"), std::nullopt);
    // The fraction is cut toward zero: -2.9 gives -2, where rounding down would give -3.
    EXPECT_EQ(JsonRead::integer(o, u"frac"), -2);
    EXPECT_EQ(JsonRead::integer(o, u"t"), 1);
}

TEST(JsonRead, IntegersOutOfRangeAreAbsent) {
    const QJsonObject o = doc(R"({"big": 1e300, "small": -1e300, "edge": 2147483647.9,
                                  "over": 2147483648, "long": 9007199254740993})");
    EXPECT_EQ(JsonRead::integer(o, u"big"), std::nullopt);
    EXPECT_EQ(JsonRead::integer(o, u"small"), std::nullopt);
    // The fraction goes first, leaving 2147483647, the largest 32-bit value; one more, below, no
    // longer fits.
    EXPECT_EQ(JsonRead::integer(o, u"edge"), 2147483647);
    EXPECT_EQ(JsonRead::integer(o, u"over"), std::nullopt);
    EXPECT_EQ(JsonRead::integer64(o, u"over"), 2147483648LL);
    EXPECT_EQ(JsonRead::integer64(o, u"big"), std::nullopt);
}

TEST(JsonRead, TextOnlyFromStrings) {
    const QJsonObject o =
        doc(R"({"s": "a", "e": "", "n": 3, "b": true, "l": ["x", 1, "y", null]})");
    EXPECT_EQ(JsonRead::text(o, u"s"), "a");
    EXPECT_EQ(JsonRead::text(o, u"e"), "");
    EXPECT_EQ(JsonRead::nonEmptyText(o, u"e"), std::nullopt);
    EXPECT_EQ(JsonRead::text(o, u"n"), std::nullopt);
    EXPECT_EQ(JsonRead::text(o, u"b"), std::nullopt);
    // Elements that are not strings are skipped and the rest keep their order. A value that is not
    // a list gives nothing.
    EXPECT_EQ(JsonRead::texts(o, u"l"), (QStringList{"x", "y"}));
    EXPECT_EQ(JsonRead::texts(o, u"s"), std::nullopt);
    EXPECT_EQ(JsonRead::text(o, u"S"), std::nullopt) << "keys are case-sensitive";
}
