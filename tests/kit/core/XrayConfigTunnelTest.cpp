// The edits that prepare a configuration for running inside the tunnel.
#include "core/XrayConfig.h"

#include "base/JsonText.h"

#include "TestSupport.h"

using namespace quelt;

namespace {

// Text that doesn't parse as an object becomes an empty object, so a broken result shows up as a
// failed comparison in the caller, not as a bad access.
QJsonObject tunnelParsed(const QString& config) {
    return JsonText::object(config).value_or(QJsonObject{});
}

}  // namespace

TEST(XrayConfigTunnel, PutTunDescriptor) {
    struct Case {
        const char* config;
        qint32 fd;
        QJsonObject env;
    };
    // The descriptor is stored as a string: the number 3 already under the key gives way to "-2",
    // while the asset path beside it stays. An env that isn't an object, such as "text", is
    // replaced by a fresh one.
    const Case cases[] = {
        {R"({"log": {}})", 5, {{"xray.tun.fd", "5"}}},
        {R"({"env": "text"})", 7, {{"xray.tun.fd", "7"}}},
        {R"({"env": {"xray.location.asset": "/a", "xray.tun.fd": 3}})",
         -2,
         {{"xray.location.asset", "/a"}, {"xray.tun.fd", "-2"}}},
    };
    for (const Case& c : cases) {
        const auto result = XrayConfig::putTunDescriptor(QString::fromUtf8(c.config), c.fd);
        ASSERT_TRUE(result) << c.config;
        EXPECT_EQ(tunnelParsed(*result).value(u"env"), c.env) << c.config;
    }
    // The input is already compact and holds "5", so the output must equal it character by
    // character. QString copies share their buffer, so differing data pointers show that the
    // argument wasn't simply handed back.
    const QString compact = QStringLiteral(R"({"env":{"xray.tun.fd":"5"}})");
    const auto same = XrayConfig::putTunDescriptor(compact, 5);
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, compact);
    EXPECT_NE(same->constData(), compact.constData()) << "always written anew";
    EXPECT_EQ(XrayConfig::putTunDescriptor("[]", 1), std::unexpected(XrayFailure::unreadable()));
}

TEST(XrayConfigTunnel, PhonePolicyFillsOnlyMissingKeys) {
    struct Case {
        const char* config;
        QJsonObject level;
    };
    // A key counts as present whatever its value: "a" and null stay as they are, and 120 lands in
    // connIdle only where the key is missing. A levels value that is an array gives way to an
    // object holding level "0".
    const Case cases[] = {
        {"{}", {{"connIdle", 120}, {"uplinkOnly", 1}, {"downlinkOnly", 1}}},
        {R"({"policy": {"levels": {"0": {"connIdle": 300}, "1": {"x": 1}}, "system": {}}})",
         {{"connIdle", 300}, {"uplinkOnly", 1}, {"downlinkOnly", 1}}},
        {R"({"policy": {"levels": {"0": {"connIdle": "a", "uplinkOnly": null, "downlinkOnly": 9}}}})",
         {{"connIdle", "a"}, {"uplinkOnly", QJsonValue::Null}, {"downlinkOnly", 9}}},
        {R"({"policy": {"levels": []}})",
         {{"connIdle", 120}, {"uplinkOnly", 1}, {"downlinkOnly", 1}}},
    };
    for (const Case& c : cases) {
        const auto result = XrayConfig::phonePolicy(QString::fromUtf8(c.config), 120);
        ASSERT_TRUE(result) << c.config;
        const QJsonObject policy = tunnelParsed(*result).value(u"policy").toObject();
        EXPECT_EQ(policy.value(u"levels").toObject().value(u"0"), c.level) << c.config;
    }
    // The same text has passed the loop's assertion, so the result is dereferenced without another
    // check. What matters here is that the neighbours of level "0" survive the rewrite.
    const auto kept = XrayConfig::phonePolicy(
        QString::fromUtf8(
            R"({"policy": {"levels": {"0": {"connIdle": 300}, "1": {"x": 1}}, "system": {}}})"),
        120);
    EXPECT_EQ(tunnelParsed(*kept).value(u"policy").toObject().value(u"system"), QJsonObject{});
    EXPECT_EQ(
        tunnelParsed(*kept).value(u"policy").toObject().value(u"levels").toObject().value(u"1"),
        (QJsonObject{{"x", 1}}));
    // Nothing is missing here, yet the text is still written anew: the spaces go, and downlinkOnly
    // moves ahead of uplinkOnly because QJsonObject keeps its keys sorted.
    const QString full = QStringLiteral(R"({ "policy": { "levels": { "0": {
        "connIdle": 1, "uplinkOnly": 2, "downlinkOnly": 3 } } } })");
    EXPECT_EQ(XrayConfig::phonePolicy(full, 120),
              QStringLiteral(
                  R"({"policy":{"levels":{"0":{"connIdle":1,"downlinkOnly":3,"uplinkOnly":2}}}})"));
    EXPECT_EQ(XrayConfig::phonePolicy("nope", 1), std::unexpected(XrayFailure::unreadable()));
}

TEST(XrayConfigTunnel, OnlyTunInbounds) {
    // Missing or empty inbounds pass, as does a value that isn't a list of objects, and several
    // tun entries are allowed.
    for (const char* passing :
         {"{}", R"({"inbounds": 5})", R"({"inbounds": [{"protocol": "socks"}, 1]})",
          R"({"inbounds": []})", R"({"inbounds": [{"protocol": "tun"}, {"protocol": "tun"}]})"})
        EXPECT_TRUE(XrayConfig::checkOnlyTunInbound(QString::fromUtf8(passing)).has_value())
            << passing;
    struct Case {
        const char* config;
        const char* description;
    };
    // The first foreign entry is the one named, so socks is reported and http after it is not. A
    // protocol that is absent or not a string gets a fixed placeholder, and the comparison is
    // case-sensitive, so "TUN" is foreign.
    const Case failing[] = {
        {R"({"inbounds": [{"protocol": "tun"}, {"protocol": "socks"}, {"protocol": "http"}]})",
         "в настройке посторонний вход «socks»"},
        {R"({"inbounds": [{"tag": "x"}]})", "в настройке посторонний вход «без протокола»"},
        {R"({"inbounds": [{"protocol": 3}]})", "в настройке посторонний вход «без протокола»"},
        {R"({"inbounds": [{"protocol": "TUN"}]})", "в настройке посторонний вход «TUN»"},
    };
    for (const Case& c : failing) {
        const auto result = XrayConfig::checkOnlyTunInbound(QString::fromUtf8(c.config));
        ASSERT_FALSE(result) << c.config;
        EXPECT_EQ(result.error().kind(), XrayFailure::Kind::foreignInbound);
        EXPECT_EQ(result.error().errorDescription(), QString::fromUtf8(c.description));
    }
    EXPECT_EQ(XrayConfig::checkOnlyTunInbound("[1]"), std::unexpected(XrayFailure::unreadable()));
}
