/*
 * Splits URL texts into components without normalising them, so that text() can rebuild the input
 * exactly. Parsing is strict and yields nullopt for anything outside the grammar. On the parsed
 * parts, further accessors interpret what was kept raw: the host without brackets, the port as a
 * number, the query as items and the last path component decoded. Percent decoding and encoding
 * are also tested on their own, as static functions.
 */
#include "TestSupport.h"

#include "base/UrlParts.h"

using namespace Qt::StringLiterals;
using quelt::UrlParts;

namespace {

struct SplitCase {
    QString text;
    UrlParts parts;
};

TEST(UrlParts, SplitsEveryComponentAsWritten) {
    const std::optional<QString> none;
    // An absent component is nullopt and a present but empty one is an empty text: "h.test:/x" has
    // an empty port, "h.test/?" an empty query. The user ends at the first colon, so "u:p:q" has
    // the password "p:q". Without "//" there is no host, and for mailto the rest is path. A port
    // is only checked for digits here, which is why 65536 passes.
    const SplitCase cases[] = {
        {u"vless://User@Edge.Example.test:443/p/%41?a=1&b#Fr%20a"_s,
         {u"vless"_s, u"User"_s, none, u"Edge.Example.test"_s, u"443"_s, u"/p/%41"_s, u"a=1&b"_s,
          u"Fr%20a"_s}},
        {u"HTTPS://u:p:q@h.test"_s,
         {u"HTTPS"_s, u"u"_s, u"p:q"_s, u"h.test"_s, none, u""_s, none, none}},
        {u"https://h.test:/x"_s, {u"https"_s, none, none, u"h.test"_s, u""_s, u"/x"_s, none, none}},
        {u"https://h.test:65536/"_s,
         {u"https"_s, none, none, u"h.test"_s, u"65536"_s, u"/"_s, none, none}},
        {u"https://h.test/?"_s, {u"https"_s, none, none, u"h.test"_s, none, u"/"_s, u""_s, none}},
        {u"https://h.test/#"_s, {u"https"_s, none, none, u"h.test"_s, none, u"/"_s, none, u""_s}},
        {u"trojan://pw@[2001:db8::7]:8443"_s,
         {u"trojan"_s, u"pw"_s, none, u"[2001:db8::7]"_s, u"8443"_s, u""_s, none, none}},
        {u"ss://@:1"_s, {u"ss"_s, u""_s, none, u""_s, u"1"_s, u""_s, none, none}},
        {u"quelt://add?url=https://p.test/sub?x=1"_s,
         {u"quelt"_s, none, none, u"add"_s, none, u""_s, u"url=https://p.test/sub?x=1"_s, none}},
        {u"mailto:help@p.test"_s,
         {u"mailto"_s, none, none, none, none, u"help@p.test"_s, none, none}},
        {u"tg://resolve?domain=help"_s,
         {u"tg"_s, none, none, u"resolve"_s, none, u""_s, u"domain=help"_s, none}},
        {u"just/a/path"_s, {none, none, none, none, none, u"just/a/path"_s, none, none}},
        {u""_s, {none, none, none, none, none, u""_s, none, none}},
    };
    for (const auto& c : cases) {
        const auto parts = UrlParts::parse(c.text);
        ASSERT_TRUE(parts) << c.text.toStdString();
        EXPECT_EQ(*parts, c.parts) << c.text.toStdString();
        // This holds only because letter case, escapes and the difference between absent and empty
        // all survive parsing.
        EXPECT_EQ(parts->text(), c.text);
    }
}

TEST(UrlParts, RefusesWhatTheGrammarDoesNotAllow) {
    const QString texts[] = {
        u"https://h.test/a b"_s,     // a space
        u"https://h.test/\u0436"_s,  // a letter outside ASCII
        u"https://h.test/%zz"_s,     // an escape without hexadecimal digits
        u"https://h.test/%4"_s,      // a cut escape
        u"https://h.test?%"_s,       // a lone "%"
        u"https://h.test:44a/"_s,    // a port that is not digits
        u"https://h.test:-1/"_s,
        u"https://a@b@h.test/"_s,  // "@" inside the user information
        u"https://[::1/"_s,        // an unclosed literal
        u"https://[::1]x/"_s,      // text after the literal
        u"https://[1:2:3]/"_s,     // too few groups
        u"https://[1::2::3]/"_s,   // two gaps
        u"https://[::ffff:256.1.1.1]/"_s,
        u"https://[::ffff:1.01.1.1]/"_s,
        u"https://[12345::]/"_s,
        u"https://[1:2:3:4:5:6:7:8:9]/"_s,
        u"https://[fe80::1%eth0]/"_s,  // a zone must be written "%25"
        u"https://h.test/#a#b"_s,
        u"https://h.test/{x}"_s,
        u"https://h.test/a|b"_s,
        u"https://h_[x].test/"_s,
        u"1abc:x"_s,  // a relative path whose first segment holds ":"
        u"https://h.test/\"q\""_s,
    };
    for (const auto& text : texts) EXPECT_FALSE(UrlParts::parse(text)) << text.toStdString();
}

TEST(UrlParts, AcceptsTheLiteralsOfRfc3986And6874) {
    const QString hosts[] = {u"[::]"_s,
                             u"[::1]"_s,
                             u"[1:2:3:4:5:6:7:8]"_s,
                             u"[1::]"_s,
                             u"[::ffff:192.0.2.1]"_s,
                             u"[fe80::1%25eth0]"_s,
                             u"[v1.a:b]"_s,
                             u"[2001:DB8::A]"_s,
                             u"[1:2:3:4:5:6:1.2.3.4]"_s};
    for (const auto& host : hosts) {
        const auto parts = UrlParts::parse(u"socks://"_s + host + u":1080"_s);
        ASSERT_TRUE(parts) << host.toStdString();
        EXPECT_EQ(parts->host, host);
        // Only the brackets go; a zone keeps its "%25" undecoded.
        EXPECT_EQ(parts->bareHost(), host.sliced(1, host.size() - 2));
    }
}

TEST(UrlParts, PortNumberSaturatesAboveTheLastPort) {
    // An absent and an empty port both give nullopt, and leading zeros don't matter. Everything
    // above 65535 becomes 65536, so even 23 digits can't overflow, and a caller can tell a port
    // that is too large from none.
    const std::pair<QString, std::optional<int>> cases[] = {
        {u"https://h.test/"_s, std::nullopt},
        {u"https://h.test:/"_s, std::nullopt},
        {u"https://h.test:0/"_s, 0},
        {u"https://h.test:0443/"_s, 443},
        {u"https://h.test:65535/"_s, 65535},
        {u"https://h.test:65536/"_s, 65536},
        {u"https://h.test:99999999999999999999999/"_s, 65536},
    };
    // The result is dereferenced unchecked, so each text in this table must parse.
    for (const auto& [text, port] : cases)
        EXPECT_EQ(UrlParts::parse(text)->portNumber(), port) << text.toStdString();
}

TEST(UrlParts, QueryItemsSplitAtAmpersandAndTheFirstEquals) {
    const auto parts = UrlParts::parse(u"vless://u@h.test:1?a=1&b&c=x=y&a=2&d=%41%2B+&e=%FF&&f="_s);
    ASSERT_TRUE(parts);
    using Item = UrlParts::QueryItem;
    // Order and duplicates are kept. "c=x=y" splits at its first "=", "+" stays a plus instead of
    // becoming a space, and %FF, which isn't valid UTF-8, remains as written. The gap in "&&"
    // yields an item with an empty name and no value, while "f=" has an empty value.
    const QList<Item> expected{{u"a"_s, u"1"_s},      {u"b"_s, std::nullopt}, {u"c"_s, u"x=y"_s},
                               {u"a"_s, u"2"_s},      {u"d"_s, u"A++"_s},     {u"e"_s, u"%FF"_s},
                               {u""_s, std::nullopt}, {u"f"_s, u""_s}};
    EXPECT_EQ(parts->queryItems(), expected);
    // The first of the two items named a wins, and names are matched with their case.
    EXPECT_EQ(parts->firstQueryItem(u"a")->value, u"1"_s);
    EXPECT_FALSE(parts->firstQueryItem(u"A"));
    EXPECT_TRUE(UrlParts::parse(u"https://h.test/?"_s)->queryItems().isEmpty());
}

TEST(UrlParts, PercentDecodingReportsWhatItCannotDecode) {
    // Decoding runs once, so "%2541" gives "%41" and not "A". Escapes are gathered as bytes and
    // must form valid UTF-8; a single bad one refuses the whole text. Characters outside ASCII
    // that were never escaped pass through.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"%D0%B6 a+b"_s, u"\u0436 a+b"_s}, {u"%2541"_s, u"%41"_s},   {u"plain"_s, u"plain"_s},
        {u"\u0436%20"_s, u"\u0436 "_s},     {u"%"_s, std::nullopt},   {u"50%"_s, std::nullopt},
        {u"%G1"_s, std::nullopt},           {u"%D0"_s, std::nullopt},  // a cut UTF-8 sequence
        {u"%C0%AF"_s, std::nullopt},                                   // an overlong "/"
        {u"%ED%A0%80"_s, std::nullopt},                                // a surrogate
    };
    for (const auto& [text, decoded] : cases)
        EXPECT_EQ(UrlParts::percentDecoded(text), decoded) << text.toStdString();
}

TEST(UrlParts, PercentEncodingKeepsOnlyWhatTheComponentAllows) {
    // The Cyrillic letter is escaped as its two UTF-8 bytes. A query value must also escape "&"
    // and "=", which would otherwise split items, and "+"; a user must escape ":" and "@", which
    // would end it early.
    const QString name = u"a b#%\u0436?/@&=+"_s;
    EXPECT_EQ(UrlParts::percentEncoded(name, UrlParts::Allowed::fragment),
              u"a%20b%23%25%D0%B6?/@&=+"_s);
    EXPECT_EQ(UrlParts::percentEncoded(name, UrlParts::Allowed::queryValue),
              u"a%20b%23%25%D0%B6?/@%26%3D%2B"_s);
    EXPECT_EQ(UrlParts::percentEncoded(u"id:with@signs"_s, UrlParts::Allowed::user),
              u"id%3Awith%40signs"_s);
    // The way back works because "%" itself is escaped as "%25".
    EXPECT_EQ(UrlParts::percentDecoded(UrlParts::percentEncoded(name, UrlParts::Allowed::fragment)),
              name);
}

TEST(UrlParts, LastPathComponentIgnoresAFinalSlash) {
    // A bare root path gives "/" while a missing path gives an empty text. The component comes
    // back percent-decoded.
    const std::pair<QString, QString> cases[] = {
        {u"https://h.test/sub/abc"_s, u"abc"_s},
        {u"https://h.test/sub/abc/"_s, u"abc"_s},
        {u"https://h.test/sub/"_s, u"sub"_s},
        {u"https://h.test/"_s, u"/"_s},
        {u"https://h.test"_s, u""_s},
        {u"https://h.test/a/%D0%B6"_s, u"\u0436"_s},
    };
    for (const auto& [text, last] : cases)
        EXPECT_EQ(UrlParts::parse(text)->lastPathComponent(), last) << text.toStdString();
}

}  // namespace
