/*
 * Checks that JsonText accepts strict JSON with an object on top, and writes it compactly with
 * slashes escaped. Reading and writing are also run one after the other, so values must survive
 * both.
 */
#include "base/JsonText.h"

#include "TestSupport.h"

using namespace quelt;

TEST(JsonText, ReadsOnlyStandardJsonWithAnObjectOnTop) {
    struct Case {
        const char* text;
        bool object;
    };
    // The refused numbers have a leading zero, lack a digit beside the point or after the
    // exponent, or are NaN. The last case holds the same forms inside a string, where they are
    // plain text. Control characters in strings must be escaped.
    const Case cases[] = {
        {R"({"a":1})", true},
        {" \n{\"a\" : [1, -0.5e+3, 0, true, null, \"x\"]}\r\n", true},
        {"{}", true},
        {"[]", false},
        {R"("text")", false},
        {"5", false},
        {"", false},
        {"not json", false},
        {R"({"a":1} x)", false},
        {R"({"a":1,})", false},
        {R"({'a':1})", false},
        {R"({"a":01})", false},
        {R"({"a":.5})", false},
        {R"({"a":1.})", false},
        {R"({"a":-.5})", false},
        {R"({"a":1.e5})", false},
        {R"({"a":1e})", false},
        {R"({"a":NaN})", false},
        {"{\"a\":\"tab\there\"}", false},
        {"{\"a\":\"line\nbreak\"}", false},
        {R"({"a":"escaped\t\n\"\\ ok"})", true},
        {R"({"a":"1.5 .5 01 1."})", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonText::object(QString::fromUtf8(c.text)).has_value(), c.object) << c.text;
    EXPECT_FALSE(JsonText::object(QByteArray("{\"a\":\"\xff\"}"))) << "bytes that are not UTF-8";
}

TEST(JsonText, WritesCompactWithEscapedSlashes) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, and the negative number is the
    // smallest 64-bit integer: both must stay integers throughout. QJsonObject sorts its keys, so
    // "a/b" is written before "url".
    const auto root = JsonText::object(QStringLiteral(
        R"({ "url": "https://a.test/x", "a/b": ["10.0.0.0/8"], "ru": "Привет", "big": 9007199254740993,
            "neg": -9223372036854775808, "f": 1.5, "t": true, "n": null, "ctl": "\u0001" })"));
    ASSERT_TRUE(root);
    EXPECT_EQ(
        JsonText::compact(*root),
        QStringLiteral(R"({"a\/b":["10.0.0.0\/8"],"big":9007199254740993,"ctl":"\u0001","f":1.5,)"
                       R"("n":null,"neg":-9223372036854775808,"ru":"Привет","t":true,)"
                       R"("url":"https:\/\/a.test\/x"})"));
}

TEST(JsonText, AnEscapedSlashReadsBackAsASlash) {
    const auto root = JsonText::object(QStringLiteral(R"({"p":"a\/b"})"));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->value(u"p").toString(), "a/b");
    // Reading removes the backslash and writing adds it again, so repeated round trips do not pile
    // up escapes.
    EXPECT_EQ(JsonText::compact(*root), QStringLiteral(R"({"p":"a\/b"})"));
}
