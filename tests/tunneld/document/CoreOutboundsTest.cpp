/*
 * Checks how quelt-link placeholders among the outbounds turn into outbounds the core can run, and
 * how the routing follows them. Share links are parsed into keys, a configuration is built from
 * the keys, and the resolved text is parsed again so that single rules and outbounds can be
 * compared. One key is routed to directly, several go through a balancer, and one placeholder that
 * cannot be read fails the whole text. The later tests mostly hand in small configurations written
 * out in place.
 */
#include "TestSupport.h"

#include "core/ForeignConfig.h"
#include "document/CoreOutbounds.h"
#include "links/ShareKey.h"

#include <QJsonArray>

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;

quelt::ShareKey key(const QString& link) {
    auto parsed = quelt::ShareKey::fromParsing(link);
    EXPECT_TRUE(parsed.has_value()) << link.toStdString();
    return *parsed;
}

QJsonObject resolved(const QString& config) {
    const auto out = CoreOutbounds::resolve(config);
    EXPECT_TRUE(out.has_value()) << out.error().errorDescription().toStdString();
    // After a failure this yields an empty object, so the caller goes on with nothing to find
    // rather than reading a value that is not there.
    return QJsonDocument::fromJson(out.value_or(QString{}).toUtf8()).object();
}

QJsonObject ruleTagged(const QJsonObject& config, const QString& tag) {
    for (const QJsonValue& rule : config.value(u"routing").toObject().value(u"rules").toArray())
        if (rule.toObject().value(u"ruleTag") == tag) return rule.toObject();
    // With no such rule the lookups that follow find nothing, and a check that a member is absent
    // would pass; the tests therefore compare a tag first.
    return {};
}

const QString first = u"vless://a1@one.example:443?security=tls#One"_s;
const QString second = u"trojan://b2@two.example:443#Two"_s;
const QString third = u"ss://YWVzLTEyOC1nY206cHc@three.example:8388#Three"_s;

TEST(CoreOutbounds, OnePlaceholderBecomesTheProxyOfTheMainAndCheckRules) {
    const quelt::ShareKey only = key(first);
    const QJsonObject config = resolved(quelt::ForeignConfig::build({only}));
    for (const QString& tag : {u"quelt-main"_s, u"quelt-check"_s}) {
        const QJsonObject rule = ruleTagged(config, tag);
        EXPECT_EQ(rule.value(u"outboundTag"), only.id) << tag.toStdString();
        EXPECT_FALSE(rule.contains(u"balancerTag"));
    }
    EXPECT_FALSE(config.value(u"routing").toObject().contains(u"balancers"));
    EXPECT_EQ(ruleTagged(config, u"quelt-lan"_s).value(u"outboundTag"), u"direct"_s);
    EXPECT_EQ(config.value(u"observatory").toObject().value(u"subjectSelector").toArray(),
              QJsonArray{only.id});
}

TEST(CoreOutbounds, SeveralPlaceholdersShareTheLatencyBalancer) {
    const QList<quelt::ShareKey> keys{key(first), key(second), key(third)};
    const QJsonObject config = resolved(quelt::ForeignConfig::build(keys));
    // Key order is kept: the balancer's selector and the observatory are both compared with this
    // list, order included.
    const QJsonArray ids{keys[0].id, keys[1].id, keys[2].id};
    for (const QString& tag : {u"quelt-main"_s, u"quelt-check"_s}) {
        const QJsonObject rule = ruleTagged(config, tag);
        EXPECT_EQ(rule.value(u"balancerTag"), u"proxy"_s) << tag.toStdString();
        EXPECT_FALSE(rule.contains(u"outboundTag"));
    }
    const QJsonArray balancers = config.value(u"routing").toObject().value(u"balancers").toArray();
    ASSERT_EQ(balancers.size(), 1);
    EXPECT_EQ(balancers.at(0).toObject(),
              (QJsonObject{{u"tag"_s, u"proxy"_s},
                           {u"selector"_s, ids},
                           {u"strategy"_s, QJsonObject{{u"type"_s, u"leastPing"_s}}}}));
    EXPECT_EQ(config.value(u"observatory").toObject().value(u"subjectSelector").toArray(), ids);

    // Every placeholder became the core's own outbound, in place, tag kept.
    const QJsonArray outbounds = config.value(u"outbounds").toArray();
    // Three other outbounds come first, so key i is found at 3 + i: the trojan key, i = 1, at
    // index 4.
    ASSERT_EQ(outbounds.size(), 6);
    const QStringList protocols{u"vless"_s, u"trojan"_s, u"shadowsocks"_s};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(outbounds.at(3 + i).toObject().value(u"tag"), keys[i].id);
        EXPECT_EQ(outbounds.at(3 + i).toObject().value(u"protocol"), protocols[i]);
    }
}

TEST(CoreOutbounds, AnOutboundCalledProxyIsKept) {
    // The rule names an outbound that exists under that tag, so it must not be pointed at k,
    // though k is the only placeholder.
    const QString config =
        uR"({"outbounds":[{"tag":"proxy","protocol":"freedom"},
        {"tag":"k","protocol":"quelt-link","settings":{"link":"vless://a@h.example:1"}}],
        "routing":{"rules":[{"outboundTag":"proxy","ruleTag":"quelt-main"}]}})"_s;
    const QJsonObject out = resolved(config);
    EXPECT_EQ(ruleTagged(out, u"quelt-main"_s).value(u"outboundTag"), u"proxy"_s);
    EXPECT_EQ(out.value(u"outbounds").toArray().at(1).toObject().value(u"protocol"), u"vless"_s);
}

TEST(CoreOutbounds, AConfigurationWithoutPlaceholdersComesBackAsItWas) {
    const QString config =
        u"{ \"outbounds\" : [ {\"tag\":\"direct\",\"protocol\":\"freedom\"} ] }"_s;
    // Compared as text: the odd spacing would be lost if the configuration were parsed and written
    // again.
    EXPECT_EQ(CoreOutbounds::resolve(config), config);
}

TEST(CoreOutbounds, OneBadPlaceholderFailsTheWholeResolution) {
    const QList<quelt::ShareKey> keys{key(first), key(second)};
    QString config = quelt::ForeignConfig::build(keys);
    // The second link no longer reads: its transport was removed.
    QString broken = keys[1].link;
    // The built text writes each slash of a link as \/, so both the text sought and its
    // replacement are escaped that way. Had nothing matched, both links would still read and the
    // assertion below would fail.
    config.replace(QString(broken).replace(u"/"_s, u"\\/"_s),
                   u"vless:\\/\\/x@h.example:1?type=quic"_s);
    const auto out = CoreOutbounds::resolve(config);
    ASSERT_FALSE(out.has_value());
    // The replacement link carries no name, so the one reported is the key's own, kept beside the
    // link.
    EXPECT_EQ(out.error(), ResolveFailure(ResolveFailure::Kind::unreadableLink, keys[1].name));
}

TEST(CoreOutbounds, PlaceholdersWithoutTagOrLinkAreFailures) {
    using Kind = ResolveFailure::Kind;
    // A missing tag is a failure even with a good link. A link that is a number counts as
    // unreadable, reported with the name from the settings when there is one, and [1] is valid
    // JSON but no object.
    const struct {
        QString config;
        ResolveFailure expected;
    } cases[] = {
        {uR"({"outbounds":[{"protocol":"quelt-link","settings":{"link":"vless://a@h.example:1"}}]})"_s,
         {Kind::noTag, {}}},
        {uR"({"outbounds":[{"tag":"k","protocol":"quelt-link","settings":{}}]})"_s,
         {Kind::unreadableLink, {}}},
        {uR"({"outbounds":[{"tag":"k","protocol":"quelt-link","settings":{"link":5,"name":"Дом"}}]})"_s,
         {Kind::unreadableLink, u"Дом"_s}},
        {u"[1]"_s, {Kind::unreadableConfig, {}}},
        {u"not json"_s, {Kind::unreadableConfig, {}}},
    };
    for (const auto& c : cases) {
        const auto out = CoreOutbounds::resolve(c.config);
        ASSERT_FALSE(out.has_value()) << c.config.toStdString();
        EXPECT_EQ(out.error(), c.expected) << c.config.toStdString();
    }
}

TEST(CoreOutbounds, APlaceholderBesideAnOutboundThatIsNoObjectIsStillResolved) {
    const QString config =
        uR"({"outbounds":[7,{"tag":"k","protocol":"quelt-link","settings":{"link":"vless://a@h.example:1"}}]})"_s;
    const QJsonObject out = resolved(config);
    EXPECT_EQ(out.value(u"outbounds").toArray().at(0), QJsonValue(7));
    EXPECT_EQ(out.value(u"outbounds").toArray().at(1).toObject().value(u"protocol"), u"vless"_s);
}

}  // namespace
}  // namespace vesk::tunnel
