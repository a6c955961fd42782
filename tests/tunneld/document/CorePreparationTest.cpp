/*
 * Follows a start request through the whole preparation: foreign inbounds are refused, share links
 * resolved, the entrance pinned, games rules dropped when off, and whatever names a file or opens
 * the core removed. Most tests build or write out a configuration, prepare it against one fixed
 * runtime and compare parts of the parsed result, often as whole objects so that an extra member
 * fails too. The last preparation test also watches the parse counter and the document handed back
 * beside the text. A final test covers how the application's texts become start options.
 */
#include "TestSupport.h"

#include "core/ForeignConfig.h"
#include "document/CorePreparation.h"
#include "links/ShareKey.h"

#include <QJsonArray>

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;

const CoreRuntime preparationRuntime{u"xray0"_s, 41234, 1420};

quelt::ShareKey preparationKey(const QString& link) {
    return *quelt::ShareKey::fromParsing(link);
}

QJsonObject preparedFrom(const StartOptions& options) {
    const auto out = CorePreparation::prepare(options, preparationRuntime);
    EXPECT_TRUE(out.has_value()) << out.error().errorDescription().toStdString();
    // A failed preparation is recorded above and gives an empty object here, so a test that only
    // looks for absent members needs some positive check as well.
    return QJsonDocument::fromJson(out.value_or(QString{}).toUtf8()).object();
}

QJsonArray rules(const QJsonObject& config) {
    return config.value(u"routing").toObject().value(u"rules").toArray();
}

QJsonObject preparationRule(const QJsonObject& config, const QString& tag) {
    for (const QJsonValue& rule : rules(config))
        if (rule.toObject().value(u"ruleTag") == tag) return rule.toObject();
    return {};
}

TEST(CorePreparation, RefusesEveryInboundButTheTunnels) {
    // Protocol names are matched by exact case, so TUN is foreign although tun is accepted. A
    // tunnel inbound does not excuse another kind beside it, and an inbound with no protocol gets
    // a wording of its own in place of the name.
    const struct {
        QString config;
        PrepareFailure::Kind kind;
        QString text;
    } cases[] = {
        {uR"({"inbounds":[{"protocol":"tun"},{"protocol":"socks","port":1080}]})"_s,
         PrepareFailure::Kind::foreignInbound, u"В настройке посторонний вход «socks»."_s},
        {uR"({"inbounds":[{"port":1080}]})"_s, PrepareFailure::Kind::foreignInbound,
         u"В настройке посторонний вход «без протокола»."_s},
        {uR"({"inbounds":[{"protocol":"TUN"}]})"_s, PrepareFailure::Kind::foreignInbound,
         u"В настройке посторонний вход «TUN»."_s},
        {u"not json"_s, PrepareFailure::Kind::unreadable,
         u"непонятный ответ ядра: настройка не разобралась"_s},
    };
    for (const auto& c : cases) {
        const auto out =
            CorePreparation::prepare({c.config, std::nullopt, true}, preparationRuntime);
        ASSERT_FALSE(out.has_value()) << c.config.toStdString();
        EXPECT_EQ(out.error(), PrepareFailure(c.kind, c.text));
    }
}

TEST(CorePreparation, PinsTheEntranceAfterResolvingTheShareKeys) {
    const QList<quelt::ShareKey> keys{preparationKey(u"vless://a@one.example:443#One"_s),
                                      preparationKey(u"vless://b@two.example:443#Two"_s)};
    const QString config = quelt::ForeignConfig::build(keys);

    const QJsonObject balanced = preparedFrom({config, std::nullopt, true});
    EXPECT_EQ(preparationRule(balanced, u"quelt-main"_s).value(u"balancerTag"), u"proxy"_s);

    const QJsonObject pinned = preparedFrom({config, keys[1].id, true});
    for (const QString& tag : {u"quelt-main"_s, u"quelt-check"_s}) {
        EXPECT_EQ(preparationRule(pinned, tag).value(u"outboundTag"), keys[1].id);
        // Pinning swaps the target: a rule left with the balancer as well would name two.
        EXPECT_FALSE(preparationRule(pinned, tag).contains(u"balancerTag"));
    }
}

TEST(CorePreparation, TheGamesRouteOffRemovesTheGamesRules) {
    const QString config =
        uR"({"inbounds":[{"protocol":"tun","settings":{"name":"xray0"}}],
        "outbounds":[{"tag":"eu","protocol":"freedom"}],
        "routing":{"rules":[{"ruleTag":"quelt-games-eu-proc","process":["/g"],"balancerTag":"games-eu"},
                            {"ruleTag":"quelt-main","outboundTag":"eu"}],
                   "balancers":[{"tag":"games-eu","selector":["eu"]}]}})"_s;
    // The same text is prepared twice with only the games flag changed: two rules stay with it on,
    // and with it off quelt-games-eu-proc goes and quelt-main remains.
    EXPECT_EQ(rules(preparedFrom({config, std::nullopt, true})).size(), 2);
    const QJsonArray off = rules(preparedFrom({config, std::nullopt, false}));
    ASSERT_EQ(off.size(), 1);
    EXPECT_EQ(off.at(0).toObject().value(u"ruleTag"), u"quelt-main"_s);
}

// Whether any object of `value`, at any depth, has a member `name`.
bool holds(const QJsonValue& value, const QString& name) {
    // Arrays are searched entry by entry, objects first by their own names and then by their
    // values; a string, number, boolean or null ends the descent.
    if (value.isArray()) {
        for (const QJsonValue& entry : value.toArray())
            if (holds(entry, name)) return true;
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.contains(name)) return true;
        // Iterating a QJsonObject gives the values, not the names, hence the separate test of the
        // names above.
        for (const QJsonValue& member : object)
            if (holds(member, name)) return true;
    }
    return false;
}

TEST(CorePreparation, MarksNothingAndServesMetricsOnLoopback) {
    const QString config =
        quelt::ForeignConfig::build({preparationKey(u"trojan://p@t.example:443#T"_s)});
    const QJsonObject out = preparedFrom({config, std::nullopt, true});
    // Three other outbounds and the one key. The count also shows there is a document to search,
    // since the absence checks below would pass on an empty one.
    ASSERT_EQ(out.value(u"outbounds").toArray().size(), 4);
    // The core's traffic is known by its account; it could not mark a socket.
    EXPECT_FALSE(holds(out, u"mark"_s));
    EXPECT_FALSE(holds(out, u"sockopt"_s));
    // The whole section is compared, so any member beside listen would fail.
    EXPECT_EQ(out.value(u"metrics").toObject(), (QJsonObject{{u"listen"_s, u"127.0.0.1:41234"_s}}));
    // The tunnel keeps the service's name and its MTU, nothing else.
    EXPECT_EQ(out.value(u"inbounds").toArray().at(0).toObject().value(u"settings").toObject(),
              (QJsonObject{{u"MTU"_s, 1420}, {u"name"_s, u"xray0"_s}}));
}

TEST(CorePreparation, DropsWhatNamesAFileOrOpensTheCore) {
    const QString config =
        uR"({
      "inbounds":[{"protocol":"tun","settings":{"name":"eth0","MTU":1400}}],
      "log":{"access":"/tmp/access.log","error":"/etc/passwd","loglevel":"debug","dnsLog":true},
      "api":{"tag":"api","listen":"127.0.0.1:10085","services":["HandlerService"]},
      "env":{"xray.location.asset":"/home/user"},
      "metrics":{"tag":"m","listen":"0.0.0.0:9999"},
      "dns":{"servers":[{"address":"1.1.1.1","domains":["ext:custom.dat:x"]},
                        {"address":"8.8.8.8","domains":["ext:my.dat:y","geosite:google"]},"9.9.9.9"]},
      "outbounds":[{"tag":"direct","protocol":"freedom",
          "streamSettings":{"sockopt":{"tcpFastOpen":true},
              "tlsSettings":{"certificates":[{"certificateFile":"/etc/shadow"},{"certificate":["PEM"]}]}}}],
      "routing":{"rules":[{"domain":["ext:custom.dat:ads"],"outboundTag":"block"},
                          {"ip":["ext:ip.dat:x","geoip:private"],"outboundTag":"direct"},
                          {"network":"tcp,udp","outboundTag":"direct"}]}})"_s;
    const QJsonObject out = preparedFrom({config, std::nullopt, true});
    // Both paths are gone, access replaced by none and error removed; dnsLog is forced off while
    // the log level stays as asked.
    EXPECT_EQ(
        out.value(u"log").toObject(),
        (QJsonObject{{u"access"_s, u"none"_s}, {u"dnsLog"_s, false}, {u"loglevel"_s, u"debug"_s}}));
    EXPECT_FALSE(out.contains(u"api"));
    EXPECT_FALSE(out.contains(u"env"));
    EXPECT_EQ(out.value(u"metrics").toObject().value(u"listen"), u"127.0.0.1:41234"_s);
    // The MTU is the service's, whatever the configuration asks.
    EXPECT_EQ(out.value(u"inbounds").toArray().at(0).toObject().value(u"settings").toObject(),
              (QJsonObject{{u"MTU"_s, 1420}, {u"name"_s, u"xray0"_s}}));

    // A rule or a server whose whole list came from a file is gone (kept, it
    // would match everything); other lists just lose their file entries.
    const QJsonArray kept = rules(out);
    // Of three rules the first goes, its only domain being ext:custom.dat:ads. The second keeps
    // geoip:private, and the third, which has no such list, stays.
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept.at(0).toObject().value(u"ip").toArray(), QJsonArray{u"geoip:private"_s});
    const QJsonArray servers = out.value(u"dns").toObject().value(u"servers").toArray();
    ASSERT_EQ(servers.size(), 2);
    EXPECT_EQ(servers.at(0).toObject().value(u"domains").toArray(),
              QJsonArray{u"geosite:google"_s});
    EXPECT_EQ(servers.at(1), QJsonValue(u"9.9.9.9"_s));

    const QJsonObject stream =
        out.value(u"outbounds").toArray().at(0).toObject().value(u"streamSettings").toObject();
    const QJsonObject expectedSockopt{{u"tcpFastOpen"_s, true}};
    // The sockopt section is not removed wholesale: an option that names no file and marks nothing
    // survives.
    EXPECT_EQ(stream.value(u"sockopt").toObject(), expectedSockopt);
    // An entry with only a certificateFile goes altogether; the one holding its certificate inline
    // stays.
    EXPECT_EQ(stream.value(u"tlsSettings").toObject().value(u"certificates").toArray(),
              (QJsonArray{QJsonObject{{u"certificate"_s, QJsonArray{u"PEM"_s}}}}));
    // Sweeps the whole result for the two paths, /etc/passwd of the log and /etc/shadow of the
    // certificate, wherever they might have ended up.
    EXPECT_FALSE(QJsonDocument(out).toJson().contains("/etc/"));
}

TEST(CorePreparation, TheSeparateDownloadOfXhttpIsKeptUnmarked) {
    // The extra parameter is percent-encoded JSON, {"downloadSettings":{"address":"d.example"}},
    // which has to come out nested in the xhttpSettings of the outbound at index 3, the first
    // after the three others.
    const QString config = quelt::ForeignConfig::build({preparationKey(
        u"vless://a@x.example:443?type=xhttp&extra=%7B%22downloadSettings%22%3A%7B%22address%22%3A%22d.example%22%7D%7D"_s)});
    const QJsonObject out = preparedFrom({config, std::nullopt, true});
    const QJsonObject download = out.value(u"outbounds")
                                     .toArray()
                                     .at(3)
                                     .toObject()
                                     .value(u"streamSettings")
                                     .toObject()
                                     .value(u"xhttpSettings")
                                     .toObject()
                                     .value(u"extra")
                                     .toObject()
                                     .value(u"downloadSettings")
                                     .toObject();
    EXPECT_EQ(download, (QJsonObject{{u"address"_s, u"d.example"_s}}));
}

TEST(CorePreparation, DropsDnsHostsReadFromFiles) {
    // Hosts are an object, so here the file reference is a member's name and not a list entry;
    // only that member goes.
    const QString config =
        uR"({"inbounds":[{"protocol":"tun"}],
        "dns":{"hosts":{"ext:hosts.dat:x":"1.2.3.4","domain:a.example":"5.6.7.8"}}})"_s;
    EXPECT_EQ(preparedFrom({config, std::nullopt, true})
                  .value(u"dns")
                  .toObject()
                  .value(u"hosts")
                  .toObject(),
              (QJsonObject{{u"domain:a.example"_s, u"5.6.7.8"_s}}));
}

TEST(CorePreparation, AnUnresolvableEntranceIsNamed) {
    // The text parses and its inbound is allowed, so the failure comes from the link alone, whose
    // security value xtls is not accepted.
    const QString config =
        uR"({"inbounds":[{"protocol":"tun"}],"outbounds":[{"tag":"k-1","protocol":"quelt-link","settings":{"link":"vless://a@h.example:1?security=xtls"}}]})"_s;
    const auto out = CorePreparation::prepare({config, std::nullopt, true}, preparationRuntime);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().kind(), PrepareFailure::Kind::entrance);
    // By the name the panel shows, the link's own when the key came without one.
    EXPECT_EQ(out.error().errorDescription(),
              u"Вход «h.example:1»: ядро не знает защиту «xtls»."_s);
}

// The whole preparation works on one read of the text, and the document it
// hands back is the text it wrote: the observatory reads it while the core
// runs without reading the text again.
TEST(CorePreparation, ReadsTheConfigurationOnceAndHandsBackWhatItWrote) {
    const QList<quelt::ShareKey> keys{preparationKey(u"vless://a@one.example:443#One"_s),
                                      preparationKey(u"vless://b@two.example:443#Two"_s)};
    const QString config = quelt::ForeignConfig::build(keys);
    // With games off and a pinned entrance every edit of the road runs.
    for (const StartOptions& options :
         {StartOptions{config, std::nullopt, true}, StartOptions{config, keys[1].id, false}}) {
        std::optional<quelt::CoreDocument> running;
        // The counter is shared and keeps growing, so only the difference around the call counts;
        // building the configuration and earlier tests may have parsed already.
        const quint64 before = quelt::CoreDocument::parses();
        const auto out = CorePreparation::prepare(options, preparationRuntime, &running);
        EXPECT_EQ(quelt::CoreDocument::parses() - before, 1u);
        ASSERT_TRUE(out.has_value());
        ASSERT_TRUE(running.has_value());
        // Writing the document again gives the very text that was returned, and the next check
        // shows that its tree says the same as that text.
        EXPECT_EQ(running->write(), *out);
        EXPECT_EQ(running->root(), QJsonDocument::fromJson(out->toUtf8()).object());
    }

    // A refusal leaves the caller's document empty, so a configuration that was not accepted
    // cannot be mistaken for a running one.
    std::optional<quelt::CoreDocument> untouched;
    const auto refused =
        CorePreparation::prepare({uR"({"inbounds":[{"protocol":"socks"}]})"_s, std::nullopt, true},
                                 preparationRuntime, &untouched);
    EXPECT_FALSE(refused.has_value());
    EXPECT_FALSE(untouched.has_value());
}

TEST(StartOptions, ReadsTheApplicationsTexts) {
    using Sent = quelt::TunnelWire::StartOptions;
    // An empty pinned entrance means none, as a missing one does. Games are on only for the text
    // 1; 0, yes and a missing value all read as off.
    const struct {
        Sent sent;
        StartOptions read;
    } cases[] = {
        {{u"{}"_s, u""_s, u"0"_s}, {u"{}"_s, std::nullopt, false}},
        {{u"{}"_s, u"k-1"_s, u"1"_s}, {u"{}"_s, u"k-1"_s, true}},
        {{u"{}"_s, std::nullopt, std::nullopt}, {u"{}"_s, std::nullopt, false}},
        {{u"{}"_s, std::nullopt, u"yes"_s}, {u"{}"_s, std::nullopt, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartOptions::of(c.sent), c.read) << c.sent.config.toStdString();
}

}  // namespace
}  // namespace vesk::tunnel
