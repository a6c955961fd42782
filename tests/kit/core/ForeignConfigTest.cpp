#include "TestSupport.h"

#include "BuildSettings.h"
#include "base/UrlParts.h"
#include "core/ForeignConfig.h"
#include "links/ShareKeys.h"
#include "setup/ServerProfile.h"

using namespace Qt::StringLiterals;
using quelt::ServerProfile;
using quelt::ShareKey;
using quelt::ShareKeys;
namespace ForeignConfig = quelt::ForeignConfig;

namespace {

ShareKey key(const QString& text) {
    auto parsed = ShareKey::fromParsing(text);
    EXPECT_TRUE(parsed) << text.toStdString();
    return parsed.value_or(ShareKey{});
}

ShareKeys keys(const QString& text) {
    auto parsed = ShareKeys::fromParsing(text);
    EXPECT_TRUE(parsed) << text.toStdString();
    return parsed.value_or(ShareKeys{});
}

// One link per scheme and form, with names that need escaping.
const QString everyScheme =
    u"vless://u@Edge.test:443?type=ws&security=tls&path=%2Fws#Франкфурт 🇩🇪\n"
    "vmess://eyJhZGQiOiJ2LnRlc3QiLCJwb3J0Ijo0NDMsImlkIjoiYjgzMSIsIm5ldCI6ImdycGMifQ==#VM\n"
    "trojan://pw@[2001:db8::7]:8443#50% off\n"
    "ss://YWVzLTEyOC1nY206cHc@ss.test:8388#%2541\n"
    "ss://YWVzLTEyOC1nY206cEBzc0BoLnRlc3Q6ODM4OA==?x=1#old/form\n"
    "socks5://a:b@s.test:1080#(SOCKS)"_s;

TEST(ForeignConfig, BuildsTheWholeDocumentSorted) {
    const auto& dns = ForeignConfig::resolver();
    const QString expected =
        u"{\"dns\":{\"hosts\":{\""_s + dns.host + u"\":\""_s + dns.address +
        u"\"},\"queryStrategy\":\"UseIPv4\",\"servers\":[\""_s +
        QString(dns.queryUrl).replace(u"/"_s, u"\\/"_s) +
        u"\"]},"
        "\"inbounds\":[{\"protocol\":\"tun\",\"settings\":{\"MTU\":1500,\"name\":\"xray0\"},"
        "\"sniffing\":{\"destOverride\":[\"http\",\"tls\",\"quic\"],\"enabled\":true,\"routeOnly\":"
        "true},"
        "\"tag\":\"tun-in\"}],"
        "\"log\":{\"access\":\"none\",\"dnsLog\":false,\"loglevel\":\"warning\"},"
        "\"outbounds\":[{\"protocol\":\"freedom\",\"tag\":\"direct\"},{\"protocol\":\"blackhole\","
        "\"tag\":\"block\"},"
        "{\"protocol\":\"dns\",\"settings\":{\"rules\":[{\"action\":\"hijack\",\"qType\":\"1,28\"},"
        "{\"action\":\"return\"}]},\"tag\":\"dns-out\"}],"
        "\"routing\":{\"domainStrategy\":\"AsIs\",\"rules\":["
        "{\"inboundTag\":[\"tun-in\"],\"outboundTag\":\"dns-out\",\"port\":\"53\",\"ruleTag\":"
        "\"quelt-dns\","
        "\"type\":\"field\"},"
        "{\"domain\":[\"domain:"_s +
        quelt::BuildSettings::connectHost() +
        u"\"],\"outboundTag\":\"proxy\",\"ruleTag\":\"quelt-check\",\"type\":\"field\"},"
        "{\"ip\":[\"10.0.0.0\\/8\",\"172.16.0.0\\/12\",\"192.168.0.0\\/16\",\"169.254.0.0\\/16\","
        "\"224.0.0.0\\/4\",\"255.255.255.255\",\"127.0.0.0\\/8\",\"100.64.0.0\\/10\",\"::1\\/128\","
        "\"fc00::\\/7\",\"fe80::\\/10\",\"ff00::\\/"
        "8\"],\"outboundTag\":\"direct\",\"ruleTag\":\"quelt-lan\","
        "\"type\":\"field\"},"
        "{\"network\":\"tcp,udp\",\"outboundTag\":\"proxy\",\"ruleTag\":\"quelt-main\",\"type\":\"field\"}]}}"_s;
    EXPECT_EQ(ForeignConfig::build({}), expected);
    EXPECT_TRUE(ForeignConfig::placeholders(expected).isEmpty());
    EXPECT_FALSE(ForeignConfig::hasPlaceholders(expected));
}

TEST(ForeignConfig, EachKeyBecomesAPlaceholderAfterTheFixedOutbounds) {
    const ShareKey k = key(u"vless://u@h.test:1?path=/a#Имя \"x\""_s);
    const QString config = ForeignConfig::build({k});
    const QString outbound =
        u"{\"protocol\":\"quelt-link\",\"settings\":{\"link\":\"vless:\\/\\/u@h.test:1?path=\\/a\","
        "\"name\":\"Имя \\\"x\\\"\"},\"tag\":\""_s +
        k.id + u"\"}]"_s;
    EXPECT_TRUE(config.contains(u"\"tag\":\"dns-out\"},"_s + outbound)) << config.toStdString();
    EXPECT_EQ(ForeignConfig::build({k}), config) << "the same keys give the same text";
}

TEST(ForeignConfig, PlaceholdersGiveBackWhatBuildWrote) {
    const ShareKeys list = keys(everyScheme);
    ASSERT_EQ(list.keys.size(), 6);
    const QString config = ForeignConfig::build(list.keys);
    QList<ForeignConfig::Placeholder> expected;
    for (const ShareKey& k : list.keys) expected.append({k.id, k.name, k.link});
    EXPECT_EQ(ForeignConfig::placeholders(config), expected);
    EXPECT_TRUE(ForeignConfig::hasPlaceholders(config));
}

TEST(ForeignConfig, KeysSurviveTheRoundTripThroughTheConfiguration) {
    const ShareKeys list = keys(everyScheme);
    const QString config = ForeignConfig::build(list.keys);
    const auto placeholders = ForeignConfig::placeholders(config);
    ASSERT_EQ(placeholders.size(), list.keys.size());
    for (qsizetype i = 0; i < placeholders.size(); ++i) {
        const auto& entry = placeholders[i];
        const QString text =
            entry.link + u'#' +
            quelt::UrlParts::percentEncoded(entry.name, quelt::UrlParts::Allowed::fragment);
        EXPECT_EQ(ShareKey::fromParsing(text), list.keys[i]) << text.toStdString();
    }
    const auto rebuilt = ForeignConfig::rebuild(config);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(*rebuilt, config);
    // A name that reads as percent-escapes keeps its id through a rebuild.
    const ShareKey escaped = key(u"ss://YWVzLTEyOC1nY206cHc@ss.test:8388#%2541"_s);
    ASSERT_EQ(escaped.name, u"%41"_s);
    EXPECT_EQ(ForeignConfig::placeholders(*ForeignConfig::rebuild(ForeignConfig::build({escaped})))
                  .front()
                  .id,
              escaped.id);
}

TEST(ForeignConfig, PlaceholdersAreReadLeniently) {
    const auto read = [](const QString& outbounds) {
        return ForeignConfig::placeholders(u"{\"outbounds\":"_s + outbounds + u"}"_s);
    };
    using P = ForeignConfig::Placeholder;
    EXPECT_EQ(
        read(
            u"[{\"protocol\":\"quelt-link\",\"tag\":\"a\",\"settings\":{\"link\":\"l\"}},"
            "{\"protocol\":\"quelt-link\",\"tag\":\"b\",\"settings\":{\"link\":\"m\",\"name\":7}},"
            "{\"protocol\":\"Quelt-Link\",\"tag\":\"c\",\"settings\":{\"link\":\"n\"}},"
            "{\"protocol\":\"quelt-link\",\"tag\":\"d\",\"settings\":{}},"
            "{\"protocol\":\"quelt-link\",\"tag\":5,\"settings\":{\"link\":\"o\"}},"
            "{\"protocol\":\"quelt-link\",\"tag\":\"e\",\"settings\":[]},"
            "{\"protocol\":\"freedom\",\"tag\":\"direct\"},"
            "{\"protocol\":\"quelt-link\",\"tag\":\"f\",\"settings\":{\"link\":\"p\",\"name\":\"N\"}}]"_s),
        (QList<P>{{u"a"_s, u""_s, u"l"_s}, {u"b"_s, u""_s, u"m"_s}, {u"f"_s, u"N"_s, u"p"_s}}));
    const QString valid =
        u"{\"protocol\":\"quelt-link\",\"tag\":\"a\",\"settings\":{\"link\":\"l\"}}"_s;
    EXPECT_TRUE(read(u"["_s + valid + u",1]"_s).isEmpty()) << "one element that is no object";
    EXPECT_TRUE(read(valid).isEmpty());
    EXPECT_TRUE(ForeignConfig::placeholders(u"not json"_s).isEmpty());
    EXPECT_TRUE(ForeignConfig::placeholders(u"[{\"outbounds\":[]}]"_s).isEmpty());
    EXPECT_TRUE(ForeignConfig::placeholders(u"{\"outbounds\":["_s + valid + u"]} x"_s).isEmpty());
}

TEST(ForeignConfig, RebuildDropsWhatNoLongerParses) {
    const ShareKey good = key(u"trojan://pw@h.test:443#T"_s);
    QString config = ForeignConfig::build({good, key(u"vless://u@x.test:1#V"_s)});
    config.replace(u"vless:\\/\\/u@x.test:1"_s, u"vless:\\/\\/u@x.test"_s);  // no port any more
    EXPECT_EQ(ForeignConfig::rebuild(config), ForeignConfig::build({good}));
    config.replace(u"trojan:\\/\\/pw@h.test:443"_s, u"hy2:\\/\\/pw@h.test:443"_s);
    EXPECT_EQ(ForeignConfig::rebuild(config), std::nullopt);
    EXPECT_EQ(ForeignConfig::rebuild(ForeignConfig::build({})), std::nullopt);
    EXPECT_EQ(ForeignConfig::rebuild(u"{}"_s), std::nullopt);
}

// --- Setups of share keys ---------------------------------------------------

TEST(ShareKeySetup, PastedKeysMakeAProfile) {
    const ShareKeys one = keys(u"vless://u@h.test:1?type=ws#Один"_s);
    const ServerProfile p = ServerProfile::fromKeys(one, ServerProfile::Foreign::Kind::keys,
                                                    std::nullopt, u"Моя настройка"_s);
    EXPECT_EQ(p.state, ServerProfile::State::active);
    EXPECT_EQ(p.title, u"Один"_s);
    EXPECT_EQ(p.refreshHours, 12);
    EXPECT_EQ(p.until, std::nullopt);
    EXPECT_EQ(p.notice, std::nullopt);
    EXPECT_EQ(p.message, u""_s);
    EXPECT_EQ(p.device, std::nullopt);
    EXPECT_EQ(p.cabinet, std::nullopt);
    EXPECT_EQ(p.games, std::nullopt);
    EXPECT_EQ(p.gameRegions, std::nullopt);
    EXPECT_EQ(p.foreign, (ServerProfile::Foreign{ServerProfile::Foreign::Kind::keys}));
    EXPECT_EQ(p.xrayConfig, ForeignConfig::build(one.keys));
    const ShareKey& k = one.keys.front();
    EXPECT_EQ(p.entrances, (QList<ServerProfile::Entrance>{{k.id, u"Один"_s, u"h.test"_s,
                                                            ServerProfile::Entrance::Path::unknown,
                                                            true, u"VLESS · WS"_s}}));

    const ShareKeys two = keys(u"vless://u@h.test:1#A\nvless://u@h.test:2#B"_s);
    EXPECT_EQ(ServerProfile::fromKeys(two, ServerProfile::Foreign::Kind::keys, std::nullopt,
                                      u"Моя настройка"_s)
                  .title,
              u"Моя настройка"_s);
}

TEST(ShareKeySetup, HeadersFillTitleDatesTrafficAndNotice) {
    const ShareKeys one = keys(u"vless://u@h.test:1#Key"_s);
    const auto profile = [&one](const quelt::SubscriptionMeta& meta) {
        return ServerProfile::fromKeys(one, ServerProfile::Foreign::Kind::subscription, meta,
                                       u"p.test"_s);
    };
    EXPECT_EQ(profile({}).title, u"p.test"_s) << "a subscription's single key does not name it";
    EXPECT_EQ(profile({.title = u"Provider"_s}).title, u"Provider"_s);

    const std::pair<std::optional<qint64>, int> hours[] = {
        {std::nullopt, 12},
        {1, 1},
        {500, 168},
        {168, 168},
        {0, 1},
        {-5, 1},
        {std::numeric_limits<qint64>::max(), 168}};
    for (const auto& [given, used] : hours)
        EXPECT_EQ(profile({.updateHours = given}).refreshHours, used);

    const QDateTime end = QDateTime::fromSecsSinceEpoch(1'900'000'000, Qt::UTC);
    const ServerProfile p = profile({.expire = end,
                                     .usedBytes = 300,
                                     .totalBytes = 1000,
                                     .webPage = QUrl(u"https://p.test/"_s),
                                     .support = QUrl(u"tg://resolve?domain=p"_s),
                                     .announce = u"Скидка"_s});
    EXPECT_EQ(p.until, end);
    EXPECT_EQ(p.notice, (ServerProfile::Notice{u"announce"_s, u"Скидка"_s,
                                               ServerProfile::Notice::Level::info}));
    EXPECT_EQ(p.foreign, (ServerProfile::Foreign{ServerProfile::Foreign::Kind::subscription, 300,
                                                 1000, QUrl(u"https://p.test/"_s),
                                                 QUrl(u"tg://resolve?domain=p"_s)}));
}

TEST(ShareKeySetup, NoKeysGiveOnlyTheFixedOutbounds) {
    const ServerProfile p = ServerProfile::fromKeys(ShareKeys{}, ServerProfile::Foreign::Kind::keys,
                                                    std::nullopt, u"T"_s);
    EXPECT_TRUE(p.entrances.isEmpty());
    EXPECT_EQ(p.xrayConfig, ForeignConfig::build({}));
    EXPECT_EQ(p.title, u"T"_s);
}

TEST(ShareKeySetup, SubscriptionBodiesUpTo2MiB) {
    const QByteArray link = "vless://u@h.test:1#N\n";
    QByteArray body = link + QByteArray(ServerProfile::subscriptionBodyLimit - link.size(), 'x');
    ASSERT_EQ(body.size(), 2'097'152);
    const QList<std::pair<QByteArray, QByteArray>> headers{{"Profile-Title", "Мой"}, {"X", "y"}};

    const auto read = ServerProfile::fromSubscription(body, headers, u"p.test"_s);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->entrances.size(), 1);
    EXPECT_EQ(read->title, u"Мой"_s);
    EXPECT_EQ(read->foreign->kind, ServerProfile::Foreign::Kind::subscription);

    body.append('x');
    const auto tooLong = ServerProfile::fromSubscription(body, headers, u"p.test"_s);
    ASSERT_FALSE(tooLong);
    EXPECT_EQ(tooLong.error(), ShareKeys::Error(ShareKeys::Failure::noKeys()));
    EXPECT_EQ(tooLong.error().errorDescription(),
              u"Здесь нет ключей, которые понимает приложение."_s);
}

TEST(ShareKeySetup, SubscriptionBodiesInLatin1AndTheirFailures) {
    const auto latin1 =
        ServerProfile::fromSubscription("vless://u@h.test:1#Caf\xE9", {}, u"p.test"_s);
    ASSERT_TRUE(latin1);
    EXPECT_EQ(latin1->entrances.front().tag, u"Café"_s);
    EXPECT_EQ(latin1->title, u"p.test"_s);

    EXPECT_EQ(ServerProfile::fromSubscription("hy2://x@h.test:1", {}, u"p.test"_s).error(),
              ShareKeys::Error(ShareKey::Failure::unsupported(u"hy2"_s)));
    EXPECT_EQ(ServerProfile::fromSubscription("  \n", {}, u"p.test"_s).error(),
              ShareKeys::Error(ShareKeys::Failure::empty()));
}

}  // namespace
