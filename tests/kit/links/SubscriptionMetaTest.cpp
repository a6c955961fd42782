/*
 * Checks how SubscriptionMeta turns response headers into typed optional fields. Headers arrive as
 * a list of byte pairs or as a map, and a value that cannot be read leaves its field absent
 * instead of raising an error. Most tests pass a single header through fromHeader and compare the
 * one field it feeds, so the tables double as the list of accepted spellings.
 */
#include "TestSupport.h"

#include "links/SubscriptionMeta.h"

using namespace Qt::StringLiterals;
using quelt::SubscriptionMeta;

namespace {

using Pairs = QList<std::pair<QByteArray, QByteArray>>;

// With a single header, nothing else can influence the field under test.
SubscriptionMeta fromHeader(const QByteArray& name, const QByteArray& value) {
    return SubscriptionMeta::fromHeaders(Pairs{{name, value}});
}

QDateTime utc(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

TEST(SubscriptionMeta, NoHeadersLeaveEveryFieldAbsent) {
    // The argument types are spelled out because a bare {} could mean either overload.
    EXPECT_EQ(SubscriptionMeta::fromHeaders(Pairs{}), SubscriptionMeta{});
    EXPECT_EQ(SubscriptionMeta::fromHeaders(QVariantMap{}), SubscriptionMeta{});
}

TEST(SubscriptionMeta, UserInfoGivesTrafficAndEndDate) {
    struct Case {
        QByteArray value;
        std::optional<qint64> used;
        std::optional<qint64> total;
        std::optional<QDateTime> expire;
    };
    const qint64 max = std::numeric_limits<qint64>::max();
    // Used bytes are upload plus download, and one of them is enough. A zero total or expire
    // counts as absent, but zero used bytes stay zero. Digits are read up to a dot, so 1.5e9 gives
    // 1, and a leading dot is skipped, so .5 gives 5. A repeated key takes its last value:
    // upload=1; upload=2 gives 2. A number too big for qint64 is dropped, while a sum that
    // overflows stops at the limit: max plus max stays max, and min plus -1 stays min.
    const Case cases[] = {
        {"upload=100; download=200; total=1000; expire=60", 300, 1000, utc(60)},
        {" UPLOAD = 100 ;; Download=200 ; ; TOTAL =1000;expire= 60 ;", 300, 1000, utc(60)},
        {"download=5", 5, std::nullopt, std::nullopt},
        {"total=1000", std::nullopt, 1000, std::nullopt},
        {"upload=0; download=0; total=0; expire=0", 0, std::nullopt, std::nullopt},
        {"upload=-7; expire=-5; total=-1", -7, std::nullopt, std::nullopt},
        {"total=1.5e9", std::nullopt, 1, std::nullopt},
        {"total=.5", std::nullopt, 5, std::nullopt},
        {"total=.", std::nullopt, std::nullopt, std::nullopt},
        {"total=12GB; upload==5; =7; download=", std::nullopt, std::nullopt, std::nullopt},
        {"total=+1000; upload=1; upload=2", 2, 1000, std::nullopt},
        {"total=99999999999999999999", std::nullopt, std::nullopt, std::nullopt},
        {"upload=9223372036854775807; download=9223372036854775807", max, std::nullopt,
         std::nullopt},
        {"upload=-9223372036854775808; download=-1", std::numeric_limits<qint64>::min(),
         std::nullopt, std::nullopt},
        {"expire=9223372036854775807", std::nullopt, std::nullopt, std::nullopt},
        {"junk", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const SubscriptionMeta meta = fromHeader("subscription-userinfo", c.value);
        EXPECT_EQ(meta.usedBytes, c.used) << c.value.toStdString();
        EXPECT_EQ(meta.totalBytes, c.total) << c.value.toStdString();
        EXPECT_EQ(meta.expire, c.expire) << c.value.toStdString();
    }
}

TEST(SubscriptionMeta, UpdateIntervalIsAPositiveWholeNumber) {
    // Trimmed white space and a single plus sign are allowed. Unlike total above, 1.5 is refused
    // outright and not cut to 1.
    const std::pair<QByteArray, std::optional<qint64>> cases[] = {
        {" 24\t", 24},
        {"+6", 6},
        {"0", std::nullopt},
        {"-3", std::nullopt},
        {"1.5", std::nullopt},
        {"", std::nullopt},
        {"12h", std::nullopt},
        {"+-1", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [value, hours] : cases)
        EXPECT_EQ(fromHeader("profile-update-interval", value).updateHours, hours)
            << value.toStdString();
}

TEST(SubscriptionMeta, TitleIsPlainPercentEncodedOrBase64) {
    // A base64: prefix, in any case, is decoded even without its padding, and bad data leaves no
    // title. Other values are percent-decoded, with + kept as a plus; when the result is not
    // UTF-8, as with %FF, the raw text stays. Blank checks come after decoding, so %20%20 gives no
    // title.
    const std::pair<QByteArray, std::optional<QString>> cases[] = {
        {"  My VPN  ", u"My VPN"_s},
        {"base64:0JzQvtC5INCS0J/QnQ==", u"Мой ВПН"_s},
        {"BaSe64: IMOpdMOpIA ", u"été"_s},  // trimmed of white space after decoding
        {"base64:***", std::nullopt},       // the raw text is not used instead
        {"base64:", std::nullopt},
        {"%D0%9C%D0%BE%D0%B9+VPN", u"Мой+VPN"_s},
        {"100% good", u"100% good"_s},
        {"%FF", u"%FF"_s},
        {" \t ", std::nullopt},
        {"%20%20", std::nullopt},
        // The UTF-8 bytes of a Cyrillic text, one character per byte.
        {"\xD0\x9C\xD0\xBE\xD0\xB9", u"Мой"_s},
        // Latin-1 letters that are no UTF-8 stay as they are.
        {"Caf\xE9", u"Café"_s},
    };
    for (const auto& [value, title] : cases)
        EXPECT_EQ(fromHeader("profile-title", value).title, title) << value.toStdString();
}

TEST(SubscriptionMeta, HeaderNamesMatchInAnyCaseAndTheFirstWins) {
    EXPECT_EQ(fromHeader("Profile-Title", "A").title, u"A"_s);
    EXPECT_EQ(fromHeader("PROFILE-TITLE", "A").title, u"A"_s);
    // The order of the list decides. This is the reverse of keys inside subscription-userinfo,
    // where the later one wins.
    const SubscriptionMeta meta = SubscriptionMeta::fromHeaders(
        Pairs{{"Profile-Title", "First"}, {"profile-title", "Second"}});
    EXPECT_EQ(meta.title, u"First"_s);
}

TEST(SubscriptionMeta, AMapSkipsValuesThatAreNotText) {
    // QVariant could convert both the number and the byte array to text, so the type itself must
    // be checked: 24 as an integer sets no interval, although "24" in a header does.
    const QVariantMap headers{{u"Profile-Title"_s, u"Мой"_s},
                              {u"profile-update-interval"_s, 24},
                              {u"announce"_s, QByteArray("bytes")},
                              {u"Support-URL"_s, u"tg://resolve?domain=help"_s}};
    const SubscriptionMeta meta = SubscriptionMeta::fromHeaders(headers);
    EXPECT_EQ(meta.title, u"Мой"_s);
    EXPECT_EQ(meta.updateHours, std::nullopt);
    EXPECT_EQ(meta.announce, std::nullopt);
    EXPECT_EQ(meta.support, QUrl(u"tg://resolve?domain=help"_s));
}

TEST(SubscriptionMeta, LinksMustBeOfTheirSchemesAndHaveAHost) {
    const QByteArray long2048 = "https://p.test/" + QByteArray(2048 - 15, 'a');
    ASSERT_EQ(long2048.size(), 2048);
    const std::pair<QByteArray, bool> webPages[] = {
        {" https://p.test/account ", true},
        {"HTTP://p.test", true},
        {long2048, true},
        {long2048 + "a", false},
        {"tg://resolve?domain=x", false},
        {"https:///path", false},
        {"https:path", false},
        {"not a link", false},
        {"", false},
        {"base64:aHR0cHM6Ly9wLnRlc3Q=", false},
    };
    // Just the first 60 bytes are printed, as two of the rows run past 2000.
    for (const auto& [value, kept] : webPages)
        EXPECT_EQ(fromHeader("profile-web-page-url", value).webPage.has_value(), kept)
            << value.left(60).toStdString();

    EXPECT_EQ(fromHeader("profile-web-page-url", " https://p.test/a?b=1 ").webPage,
              QUrl(u"https://p.test/a?b=1"_s));
    // The support link allows tg, which the web page table above refuses.
    EXPECT_EQ(fromHeader("support-url", "tg://resolve?domain=help").support,
              QUrl(u"tg://resolve?domain=help"_s));
    // A mailto address has no host part, so the host rule cannot apply to it.
    EXPECT_EQ(fromHeader("support-url", "mailto:help@p.test").support,
              QUrl(u"mailto:help@p.test"_s));
    EXPECT_EQ(fromHeader("support-url", "ftp://p.test/x").support, std::nullopt);
}

TEST(SubscriptionMeta, AnnouncementBecomesOneShortLine) {
    // Runs of white space and control characters shrink to one space. The zero-width space counts
    // as such a character, hence the gap before the exclamation mark.
    EXPECT_EQ(fromHeader("announce", "  Hello\r\n\tworld \x7F  again\xE2\x80\x8B!  ").announce,
              u"Hello world again !"_s);
    // The blank check follows decoding: the encoded value is not empty, but what it holds is.
    EXPECT_EQ(fromHeader("announce", "base64:" + QByteArray("\n\t\n").toBase64()).announce,
              std::nullopt);
    EXPECT_EQ(fromHeader("announce", "\xE2\x80\x8B").announce, std::nullopt);

    // Characters are what the user sees: a flag counts as one.
    QString flags;
    // A flag is two code points, each a surrogate pair, so it takes four QChars.
    for (int i = 0; i < 1000; ++i) flags += u"🇷🇺"_s;
    const auto announce = fromHeader("announce", flags.toUtf8()).announce;
    ASSERT_TRUE(announce);
    // The limit is 400 visible characters, hence 1600 QChars here. Counting QChars instead would
    // keep just 100 flags.
    EXPECT_EQ(announce->size(), 400 * 4);
    EXPECT_EQ(fromHeader("announce", QByteArray(1000, 'a')).announce, QString(400, u'a'));
}

}  // namespace
