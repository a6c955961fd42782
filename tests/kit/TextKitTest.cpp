/*
 * Pins how text is counted and cut by the characters a reader sees, and which white space each
 * trimming function removes.
 */
#include "TextKit.h"

#include "TestSupport.h"

using namespace quelt;

TEST(TextKit, CountsUserPerceivedCharacters) {
    EXPECT_EQ(TextKit::graphemeCount(u""), 0);
    EXPECT_EQ(TextKit::graphemeCount(QString::fromUtf8("привет")), 6);
    // Four regional indicators pair up into two flags, though they take eight UTF-16 units.
    EXPECT_EQ(TextKit::graphemeCount(QString::fromUtf8("🇷🇺🇩🇪")), 2);
    EXPECT_EQ(TextKit::graphemeCount(QString::fromUtf8("e\u0301")), 1);
    EXPECT_EQ(TextKit::graphemeCount(QString::fromUtf8("👨‍👩‍👧")), 1);
    EXPECT_EQ(TextKit::graphemePrefix(QString::fromUtf8("🇷🇺ab"), 2), QString::fromUtf8("🇷🇺a"));
    // A limit beyond the text's length returns all of it.
    EXPECT_EQ(TextKit::graphemePrefix(u"ab", 5), "ab");
}

TEST(TextKit, ThreeKindsOfTrimming) {
    const QString mixed = QString::fromUtf8("\u00a0\t \n x y \r\n\u3000");
    EXPECT_EQ(TextKit::trimWhitespaceAndNewlines(mixed), "x y");
    // The line feed stops the trimming, so the space before it stays.
    EXPECT_EQ(TextKit::trimSpacesAndTabs(u" \t x \n"), "x \n");
    EXPECT_EQ(TextKit::trimBlanks(QString::fromUtf8("\t\u2009x\u00a0")), "x");
    EXPECT_EQ(TextKit::trimBlanks(u"\nx\n"), "\nx\n") << "line breaks are not blanks";
    EXPECT_EQ(TextKit::trimWhitespaceAndNewlines(u"   "), "");
    EXPECT_TRUE(TextKit::isBlank(0x202F));
    EXPECT_FALSE(TextKit::isBlank(0x0A));
}
