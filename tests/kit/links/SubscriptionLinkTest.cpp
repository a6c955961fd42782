/*
 * Checks how SubscriptionLink finds a setup link in text, names the reason for a refusal and tells
 * the service's own hosts from foreign ones. fromParsing tolerates surrounding words and
 * punctuation, while fromClipboard accepts a bare link or nothing, so the two have separate
 * tables. Own hosts are built from BuildSettings, which lets the rows hold for whatever domains
 * the build carries; p.test plays the foreign host. The rows print their text on a mismatch, so a
 * failing one can be found.
 */
#include "TestSupport.h"

#include "BuildSettings.h"
#include "base/TextKit.h"
#include "links/SubscriptionLink.h"
#include "service/OurSites.h"

using namespace Qt::StringLiterals;
using quelt::SubscriptionLink;
using LinkFailure = SubscriptionLink::Failure;

namespace {

// A clipboard host of the service, and a host of the service that is not one.
QString clipboardHost() {
    // The build must list at least one host, because first() needs a non-empty list.
    return quelt::BuildSettings::clipboardHosts().first();
}
QString otherOurHost() {
    // Being a subdomain, this host also makes the tests show that ownership reaches below the
    // listed domain itself.
    return u"pages."_s + quelt::BuildSettings::domains().first();
}

// Absence means the text was parsed. A row that is wrongly accepted then compares unequal to its
// expected failure, and error() is not read from a success.
std::optional<LinkFailure> linkFailureOf(const QString& text) {
    const auto link = SubscriptionLink::fromParsing(text);
    if (link) return std::nullopt;
    return link.error();
}

QString linkOf(const QString& text) {
    const auto link = SubscriptionLink::fromParsing(text);
    // A non-fatal check, so the remaining rows still run; the empty string returned below avoids
    // dereferencing a failed result.
    EXPECT_TRUE(link) << text.toStdString();
    return link ? link->text() : QString();
}

TEST(SubscriptionLink, ReadsTheLinkTheUserMeans) {
    const QString ours = otherOurHost();
    const std::pair<QString, QString> cases[] = {
        {u"  https://"_s + ours + u"/sub/AbC_-1\n"_s, u"https://"_s + ours + u"/sub/AbC_-1"_s},
        {u"HTTPS://"_s + ours.toUpper() + u"/sub/t"_s,
         u"HTTPS://"_s + ours.toUpper() + u"/sub/t"_s},
        {u"https://p.test/profile/x"_s, u"https://p.test/profile/x"_s},
        {u"https://p.test/x."_s, u"https://p.test/x"_s},
        {u"Вот ссылка: https://p.test/api/SUB/x, сохрани."_s, u"https://p.test/api/SUB/x"_s},
        {u"(https://p.test/sub/x),"_s, u"https://p.test/sub/x"_s},
        {u"«https://p.test/sub/x»"_s, u"https://p.test/sub/x"_s},
        {u"<https://p.test/sub/x?a=1&b=2>"_s, u"https://p.test/sub/x?a=1&b=2"_s},
        {u"quelt://add?url=https%3A%2F%2Fp.test%2Fprofile"_s, u"https://p.test/profile"_s},
        {u"Quelt://ADD?url=https://p.test/profile"_s, u"https://p.test/profile"_s},
        // The family link counts as the whole text wherever it was found.
        {u"Открой QUELT://add?url=https://p.test/profile скорее"_s, u"https://p.test/profile"_s},
        // A setup link wins over an invite in the same text.
        {u"https://"_s + ours + u"/i/abc https://"_s + ours + u"/sub/t"_s,
         u"https://"_s + ours + u"/sub/t"_s},
        {u"https://p.test:8443/sub"_s, u"https://p.test:8443/sub"_s},
        {u"https://[2001:db8::1]/sub/x"_s, u"https://[2001:db8::1]/sub/x"_s},
    };
    for (const auto& [text, link] : cases) EXPECT_EQ(linkOf(text), link) << text.toStdString();
}

TEST(SubscriptionLink, RefusesWithTheReasonTheUserSees) {
    const QString ours = otherOurHost();
    // Case matters in our paths, so /Sub/t is refused where /sub/t passes. A foreign link among
    // other words is held to more than one standing alone: /feed fails here, yet /api/SUB/x passes
    // above. Plain http earns notSecure when it is the whole text or the url parameter and has a
    // host; inside a sentence it is just notALink.
    const std::pair<QString, LinkFailure> cases[] = {
        {u""_s, LinkFailure::empty()},
        {u" \n\t "_s, LinkFailure::empty()},
        {u" .,;:!?)]} "_s, LinkFailure::empty()},
        {u"просто слова"_s, LinkFailure::notALink()},
        {u"http://p.test/sub/x"_s, LinkFailure::notSecure()},
        {u"HTTP://"_s + ours + u"/sub/t"_s, LinkFailure::notSecure()},
        {u"http:///sub/x"_s, LinkFailure::notALink()},
        {u"ftp://p.test/sub/x"_s, LinkFailure::notALink()},
        {u"see http://p.test/sub/x here"_s, LinkFailure::notALink()},
        {u"quelt://add?url=http://p.test/sub/x"_s, LinkFailure::notSecure()},
        {u"quelt://remove?url=x"_s, LinkFailure::notALink()},
        {u"quelt://add?url="_s, LinkFailure::notALink()},
        {u"quelt://add"_s, LinkFailure::notALink()},
        {u"quelt://add?URL=x"_s, LinkFailure::notALink()},
        {u"https://"_s + ours + u"/sub/"_s, LinkFailure::notALink()},
        {u"https://"_s + ours + u"/sub"_s, LinkFailure::notALink()},
        {u"https://"_s + ours + u"/Sub/t"_s, LinkFailure::notALink()},
        {u"https://"_s + ours + u"/account"_s, LinkFailure::notALink()},
        {u"https://"_s + ours + u"/i/abc"_s, LinkFailure::invite()},
        {u"Зацени https://"_s + ours + u"/i/abc!"_s, LinkFailure::invite()},
        {u"https://"_s + ours + u"/i/"_s, LinkFailure::notALink()},
        {u"https://p.test"_s, LinkFailure::notALink()},
        {u"https://p.test/"_s, LinkFailure::notALink()},
        {u"see https://p.test/feed here"_s, LinkFailure::notALink()},
        {u"https://p.test:99999/sub/x"_s, LinkFailure::notALink()},
        {u"https://p.test/sub/%FF"_s, LinkFailure::notALink()},
        {u"https://p.test/a b"_s, LinkFailure::notALink()},
    };
    for (const auto& [text, failure] : cases)
        EXPECT_EQ(linkFailureOf(text), failure) << text.toStdString();
}

TEST(SubscriptionLink, FailureDescriptionsAreTheUsersTexts) {
    // Whole texts are compared, so any change of wording or punctuation in errorDescription has to
    // be repeated here.
    EXPECT_EQ(LinkFailure::empty().errorDescription(),
              u"Тут пусто. Скопируй ссылку с настройкой и попробуй ещё раз."_s);
    EXPECT_EQ(LinkFailure::notALink().errorDescription(),
              u"Это не похоже на ссылку с настройкой."_s);
    EXPECT_EQ(LinkFailure::notSecure().errorDescription(), u"Ссылка должна начинаться с https."_s);
    EXPECT_EQ(LinkFailure::invite().errorDescription(),
              u"Это приглашение, а не настройка. Открой его обычной камерой телефона — настройка "
              u"придёт со страницы приглашения."_s);
}

TEST(SubscriptionLink, HostOwnershipAndBearer) {
    const QString ours = otherOurHost();
    // Dereferences without a check, so pass it only text that must parse.
    const auto link = [](const QString& text) { return *SubscriptionLink::fromParsing(text); };

    // QUrl lower-cases host names, so host() has to come from the text as typed, while isOurs()
    // must ignore case. The slash after the token is not part of the bearer.
    const SubscriptionLink service = link(u"https://"_s + ours.toUpper() + u"/sub/tok/"_s);
    EXPECT_EQ(service.host(), ours.toUpper());
    EXPECT_TRUE(service.isOurs());
    EXPECT_EQ(service.bearer(), u"tok"_s);
    EXPECT_EQ(service.url().scheme(), u"https"_s);
    // The link parses, but a last segment that is itself "sub" is not taken for a token.
    EXPECT_EQ(link(u"https://"_s + ours + u"/sub/sub"_s).bearer(), std::nullopt);

    // Same path shape as above on a foreign host: no bearer is reported, since the token has
    // meaning just for our own service.
    const SubscriptionLink foreign = link(u"https://P.test/sub/tok"_s);
    EXPECT_EQ(foreign.host(), u"P.test"_s);
    EXPECT_FALSE(foreign.isOurs());
    EXPECT_EQ(foreign.bearer(), std::nullopt);
    // The domain must match at a dot. For a domain d.test, pages.d.test belongs to it, but xd.test
    // merely ends in the same letters.
    EXPECT_FALSE(
        link(u"https://x"_s + quelt::BuildSettings::domains().first() + u"/sub/t"_s).isOurs())
        << "a look-alike host";
}

TEST(SubscriptionLink, ClipboardTakesOnlyExactSetupLinksOfItsHosts) {
    const QString host = clipboardHost();
    const QString base = u"https://"_s + host;
    const QString token128(128, u'a');
    // The refused row built on otherOurHost() proves something only while that host is ours yet
    // absent from the clipboard list, so the test stops here otherwise.
    ASSERT_FALSE(quelt::OurSites::clipboardHosts().contains(otherOurHost()));

    // White space at the ends is trimmed, 443 is accepted as the default https port, and 128
    // characters is the longest token.
    const QString taken[] = {
        base + u"/sub/Tok_en-1\n"_s,
        u" HTTPS://"_s + host.toUpper() + u"/sub/t"_s,
        base + u":443/sub/t"_s,
        base + u"/sub/"_s + token128,
    };
    for (const auto& text : taken) {
        const auto link = SubscriptionLink::fromClipboard(text);
        // Fatal, because the next line dereferences the link.
        ASSERT_TRUE(link) << text.toStdString();
        EXPECT_EQ(link->text(), quelt::TextKit::trimWhitespaceAndNewlines(text));
    }

    // Most rows spoil an accepted link in one respect. A bare ? or # is enough, even with nothing
    // after it. %41 stands for a plain A, so its refusal shows that the token is matched before
    // percent-decoding. The 129-character token is one over the limit.
    const QString refused[] = {
        base + u"/sub/t?"_s,
        base + u"/sub/t?a=1"_s,
        base + u"/sub/t#"_s,
        base + u":444/sub/t"_s,
        base + u":80/sub/t"_s,
        u"https://u@"_s + host + u"/sub/t"_s,
        u"https://u:p@"_s + host + u"/sub/t"_s,
        base + u"/sub/to ken"_s,
        base + u"/sub/"_s + token128 + u"a"_s,
        base + u"/sub/to.ken"_s,
        base + u"/sub/to%41ken"_s,
        base + u"/sub/a/b"_s,
        base + u"/sub/"_s,
        u"http://"_s + host + u"/sub/t"_s,
        u"https://"_s + otherOurHost() + u"/sub/t"_s,
        u"https://p.test/sub/t"_s,
        u"link: "_s + base + u"/sub/t"_s,
        base + u"/sub/"_s + QString(1100, u'a'),
        u""_s,
    };
    // Unlike fromParsing, a refusal here carries no reason, just an absent value.
    for (const auto& text : refused)
        EXPECT_EQ(SubscriptionLink::fromClipboard(text), std::nullopt) << text.toStdString();
}

TEST(SubscriptionLink, FindsCandidateLinksInText) {
    // White space, quotes and angle brackets end a link, and a trailing comma or full stop is
    // dropped. The https address inside the quelt link is not listed again on its own. A scheme
    // with nothing after it and plain http are skipped.
    const QString text =
        u"a https://x.test/sub/1, b «https://y.test/sub/2» <https://z.test/a> "
        "\"HtTpS://w.test/q\" quelt://add?url=https://v.test/s. https:// http://u.test/x"_s;
    const QStringList expected{u"https://x.test/sub/1"_s, u"https://y.test/sub/2"_s,
                               u"https://z.test/a"_s, u"HtTpS://w.test/q"_s,
                               u"quelt://add?url=https://v.test/s"_s};
    EXPECT_EQ(SubscriptionLink::embeddedLinks(text), expected);
    // U+3000, the ideographic space, separates links just as an ordinary space does.
    EXPECT_EQ(SubscriptionLink::embeddedLinks(u"https://a.test/x\u3000https://b.test/y"_s),
              (QStringList{u"https://a.test/x"_s, u"https://b.test/y"_s}));
}

TEST(SubscriptionLink, SetupPathsAndInvites) {
    // A token has 1 to 128 characters, and /sub/ must be lower case. The last row is a Cyrillic
    // letter, which a Unicode-aware letter test would wrongly let through.
    EXPECT_TRUE(SubscriptionLink::isSetupPath(u"/sub/a"));
    EXPECT_TRUE(SubscriptionLink::isSetupPath(u"/sub/"_s + QString(128, u'Z')));
    EXPECT_FALSE(SubscriptionLink::isSetupPath(u"/sub/"_s + QString(129, u'Z')));
    EXPECT_FALSE(SubscriptionLink::isSetupPath(u"/sub/"));
    EXPECT_FALSE(SubscriptionLink::isSetupPath(u"/SUB/a"));
    EXPECT_FALSE(SubscriptionLink::isSetupPath(u"/sub/\u0436"));

    const QString ours = otherOurHost();
    // Scheme and host match in any case, but the path does not: /I/x is no invite. Plain http and
    // foreign hosts are refused too.
    EXPECT_TRUE(SubscriptionLink::isInvite(u" https://"_s + ours + u"/i/x\n"_s));
    EXPECT_TRUE(SubscriptionLink::isInvite(u"HTTPS://"_s + ours.toUpper() + u"/i/x"_s));
    EXPECT_FALSE(SubscriptionLink::isInvite(u"https://"_s + ours + u"/I/x"_s));
    EXPECT_FALSE(SubscriptionLink::isInvite(u"http://"_s + ours + u"/i/x"_s));
    EXPECT_FALSE(SubscriptionLink::isInvite(u"https://p.test/i/x"_s));
}

TEST(SubscriptionLink, AMebibyteOfJunkEndsQuickly) {
    QString junk;
    // Reserving up front spares the loop repeated reallocation.
    junk.reserve(1 << 20);
    while (junk.size() < (1 << 20)) junk += u"https://a.test/sub/x quelt://add?url= «» .,"_s;
    (void)SubscriptionLink::fromParsing(junk);
    (void)SubscriptionLink::fromClipboard(junk);
    // The 43-character piece is appended about 24,000 times, so passing 1000 shows that the search
    // went on deep into the text. The two parsers above merely have to finish, hence their dropped
    // results.
    EXPECT_GT(SubscriptionLink::embeddedLinks(junk).size(), 1000);
}

}  // namespace
