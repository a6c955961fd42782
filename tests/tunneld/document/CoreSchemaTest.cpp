// What the core's schema lets through, and how the service writes it for the
// core: the user's own servers on the local network, certificate checks, the
// members the service writes itself, protocol names, what the project's own
// documents hold.
#include "CoreDocuments.h"

#include "TestSupport.h"

#include "ProjectConfigurations.h"
#include "base/JsonText.h"
#include "core/ForeignConfig.h"
#include "core/XrayConfig.h"
#include "document/CorePreparation.h"
#include "document/CoreSchema.h"
#include "document/LocalAddress.h"
#include "links/ShareKey.h"

#include <QJsonArray>
#include <QSysInfo>

namespace vesk::tunnel::coredocuments {
namespace {

QJsonObject prepared(const QString& config, const std::optional<QString>& pinned = std::nullopt) {
    const auto out = CorePreparation::prepare({config, pinned, true}, runtime);
    EXPECT_TRUE(out.has_value()) << out.error().errorDescription().toStdString();
    return quelt::JsonText::object(out.value_or(u"{}"_s)).value_or(QJsonObject{});
}

QJsonObject read(const QString& config) {
    const auto out =
        CoreSchema::document(*quelt::JsonText::object(config), CoreSchema::Placeholders::allowed);
    EXPECT_TRUE(out.has_value()) << out.error().errorDescription().toStdString();
    return out.value_or(QJsonObject{});
}

TEST(CoreSchema, ServersOnTheLocalNetworkMayBeTheUsersOwn) {
    // The local network is outside the tunnel for every program anyway; a
    // proxy there (a home router, a private overlay) is an entrance.
    for (const QString& address :
         {u"192.168.1.10"_s, u"100.101.102.103"_s, u"fd7a::1"_s, u"router"_s}) {
        const auto out =
            CorePreparation::prepare({withServer(address), std::nullopt, true}, runtime);
        EXPECT_TRUE(out.has_value()) << address.toStdString();
    }
}

TEST(CoreSchema, RefusesTheMachinesOwnNamesAsServers) {
    CoreRuntime own = runtime;
    own.machineNames = LocalAddress::Names();
    own.machineNames.addMachine(u"desk.home.example"_s, LocalAddress::Reach::machine);
    const auto prepared =
        CorePreparation::prepare({withServer(u"Desk.Home.Example"_s), std::nullopt, true}, own);
    ASSERT_FALSE(prepared.has_value());
    EXPECT_EQ(prepared.error().errorDescription(),
              serverRefusal(u"Desk.Home.Example"_s, u": это имя этой машины"_s));
    // The names the machine answers for itself, read when a start is prepared.
    const QString host = QSysInfo::machineHostName();
    const auto real = CorePreparation::prepare({withServer(host), std::nullopt, true}, runtime);
    ASSERT_FALSE(real.has_value());
    EXPECT_TRUE(real.error().errorDescription().startsWith(serverRefusal(host).chopped(1)));
}

TEST(CoreSchema, CertificateChecksAreWrittenAsTheCoreReadsThem) {
    const QString pin =
        u"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08,"
        u" 9F:86:D0:81:88:4C:7D:65:9A:2F:EA:A0:C5:5A:D0:15:A3:BF:4F:1B:2B:0B:82:2C:D1:5D:6C:15:B0:F0:0A:08"_s;
    const struct {
        const char* what;
        QString tls;
        QJsonObject written;
    } cases[] = {
        {"the current pin and names",
         u"{\"pinnedPeerCertSha256\":\""_s + pin +
             uR"(","verifyPeerCertByName":"a.example,b.example"})"_s,
         QJsonObject{{u"pinnedPeerCertSha256"_s, pin},
                     {u"verifyPeerCertByName"_s, u"a.example,b.example"_s}}},
        {"the older list of names",
         uR"({"serverName":"s.example","verifyPeerCertInNames":["a.example","fromMitm"]})"_s,
         QJsonObject{{u"serverName"_s, u"s.example"_s},
                     {u"verifyPeerCertByName"_s, u"a.example,fromMitm"_s}}},
        {"empty older lists, which checked nothing",
         uR"({"verifyPeerCertInNames":[],"pinnedPeerCertificateChainSha256":[],
              "pinnedPeerCertificatePublicKeySha256":[]})"_s,
         QJsonObject{}},
        {"the certificate checked as always", uR"({"allowInsecure":false})"_s, QJsonObject{}},
        {"ECH keys given or asked of a public server",
         uR"({"echConfigList":"AEX+DQBBpQAgACB/","echForceQuery":"full"})"_s,
         QJsonObject{{u"echConfigList"_s, u"AEX+DQBBpQAgACB/"_s}, {u"echForceQuery"_s, u"full"_s}}},
        {"ECH keys asked of a public server by name",
         uR"({"echConfigList":"ech.example+https://1.1.1.1/dns-query"})"_s,
         QJsonObject{{u"echConfigList"_s, u"ech.example+https://1.1.1.1/dns-query"_s}}},
    };
    for (const auto& c : cases) {
        const QJsonObject out = prepared(withTls(c.tls));
        EXPECT_EQ(out.value(u"outbounds")
                      .toArray()
                      .at(0)
                      .toObject()
                      .value(u"streamSettings")
                      .toObject()
                      .value(u"tlsSettings")
                      .toObject(),
                  c.written)
            << c.what;
    }
}

TEST(CoreSchema, WhatTheServiceWritesItselfIsNeverTheDocuments) {
    const QJsonObject out = prepared(
        uR"({"inbounds":[{"protocol":"tun","tag":"tun-in","settings":{"name":"eth0","MTU":1400},
             "sniffing":{"enabled":true,"destOverride":["HTTP","tls"]}}],
             "outbounds":[],"routing":{},"dns":{},
             "policy":{"levels":{"0":{"connIdle":30,"statsUserUplink":true}},
                       "system":{"statsOutboundUplink":true}},
             "stats":{},"log":{"access":"/tmp/a","error":"/etc/x","loglevel":"info","dnsLog":true},
             "metrics":{"listen":"0.0.0.0:1"},"api":{"listen":"0.0.0.0:2","services":["StatsService"]},
             "env":{"xray.location.asset":"/tmp"},"version":{"min":"1.0"}})"_s);
    EXPECT_EQ(out.keys(), (QStringList{u"dns"_s, u"inbounds"_s, u"log"_s, u"metrics"_s,
                                       u"outbounds"_s, u"policy"_s, u"routing"_s}));
    // No counters: nothing to serve on the metrics port but the service's.
    EXPECT_EQ(
        out.value(u"policy"_s).toObject(),
        (QJsonObject{{u"levels"_s, QJsonObject{{u"0"_s, QJsonObject{{u"connIdle"_s, 30}}}}}}));
    EXPECT_EQ(
        out.value(u"log"_s).toObject(),
        (QJsonObject{{u"access"_s, u"none"_s}, {u"dnsLog"_s, false}, {u"loglevel"_s, u"info"_s}}));
    EXPECT_EQ(out.value(u"metrics"_s).toObject(),
              (QJsonObject{{u"listen"_s, u"127.0.0.1:41234"_s}}));
    EXPECT_EQ(out.value(u"inbounds"_s).toArray(),
              (QJsonArray{QJsonObject{
                  {u"protocol"_s, u"tun"_s},
                  {u"settings"_s, QJsonObject{{u"MTU"_s, 1420}, {u"name"_s, u"xray0"_s}}},
                  {u"sniffing"_s, QJsonObject{{u"destOverride"_s, QJsonArray{u"http"_s, u"tls"_s}},
                                              {u"enabled"_s, true}}},
                  {u"tag"_s, u"tun-in"_s}}}));
}

TEST(CoreSchema, ProtocolsAreNamedAsTheCoreNamesThem) {
    const QJsonArray outbounds =
        prepared(
            withTun(uR"("outbounds":[{"protocol":"Direct","tag":"a"},{"protocol":"BLOCK","tag":"b"},
            {"protocol":"VLESS","tag":"c","settings":{"address":"c.example","port":443,"id":"u","encryption":"none"}}])"_s))
            .value(u"outbounds"_s)
            .toArray();
    QStringList protocols;
    for (const QJsonValue& outbound : outbounds)
        protocols.append(outbound.toObject().value(u"protocol"_s).toString());
    EXPECT_EQ(protocols, (QStringList{u"freedom"_s, u"blackhole"_s, u"vless"_s}));
}

TEST(CoreSchema, KeepsWhatItHoldsAndLeavesFilesOut) {
    const QString stream =
        uR"({"network":"WS","security":"tls",
             "wsSettings":{"path":"/w","headers":{"Host":"a.example","User-Agent":"x"}},
             "sockopt":{"dialerProxy":"chain","tcpFastOpen":true,"domainStrategy":"UseIP",
                        "tcpcongestion":"bbr"},
             "kcpSettings":{"mtu":1350,"tti":50},
             "tlsSettings":{"serverName":"Ä.example","alpn":"h2","certificates":[
                 {"certificateFile":"/etc/shadow","keyFile":"/etc/shadow"},{"certificate":["PEM"]}]},
             "xhttpSettings":{"extra":{"downloadSettings":{"address":"d.example","port":443,
                 "tlsSettings":{"certificates":[{"keyFile":"/k"}]}}}}})"_s;
    const QJsonObject out =
        read(withStream(stream).chopped(1) +
             uR"(,"dns":{"hosts":{"Mixed.Example":"1.2.3.4","ext:h.dat:x":"5.6.7.8"},
                  "servers":["localhost",{"address":"1.1.1.1","domains":["ext:a.dat:x"]},
                             {"address":"8.8.8.8","domains":["ext:b.dat:y","geosite:google"]}]},
             "routing":{"rules":[{"domain":["ext:x.dat:y","domain:a.example"],"outboundTag":"p"},
                                 {"ip":"ext:ip.dat:x","outboundTag":"p"}]}})"_s);
    const QJsonObject kept =
        out.value(u"outbounds").toArray().at(0).toObject().value(u"streamSettings").toObject();
    EXPECT_EQ(kept.value(u"network"), u"ws"_s);
    EXPECT_EQ(kept.value(u"wsSettings").toObject().value(u"headers").toObject().keys(),
              (QStringList{u"Host"_s, u"User-Agent"_s}));
    EXPECT_EQ(kept.value(u"sockopt").toObject(), (QJsonObject{{u"dialerProxy"_s, u"chain"_s},
                                                              {u"domainStrategy"_s, u"UseIP"_s},
                                                              {u"tcpCongestion"_s, u"bbr"_s},
                                                              {u"tcpFastOpen"_s, true}}));
    EXPECT_EQ(kept.value(u"kcpSettings").toObject(),
              (QJsonObject{{u"mtu"_s, 1350}, {u"tti"_s, 50}}));
    EXPECT_EQ(kept.value(u"tlsSettings").toObject(),
              (QJsonObject{{u"alpn"_s, u"h2"_s},
                           {u"certificates"_s,
                            QJsonArray{QJsonObject{{u"certificate"_s, QJsonArray{u"PEM"_s}}}}},
                           {u"serverName"_s, u"Ä.example"_s}}));
    EXPECT_EQ(kept.value(u"xhttpSettings").toObject(),
              (QJsonObject{
                  {u"extra"_s,
                   QJsonObject{{u"downloadSettings"_s,
                                QJsonObject{{u"address"_s, u"d.example"_s},
                                            {u"port"_s, 443},
                                            {u"tlsSettings"_s,
                                             QJsonObject{{u"certificates"_s, QJsonArray{}}}}}}}}}));
    // A list read from files only takes its rule or server with it.
    const QJsonObject dns = out.value(u"dns").toObject();
    EXPECT_EQ(dns.value(u"hosts").toObject(), (QJsonObject{{u"Mixed.Example"_s, u"1.2.3.4"_s}}));
    EXPECT_EQ(
        dns.value(u"servers").toArray(),
        (QJsonArray{u"localhost"_s, QJsonObject{{u"address"_s, u"8.8.8.8"_s},
                                                {u"domains"_s, QJsonArray{u"geosite:google"_s}}}}));
    EXPECT_EQ(out.value(u"routing").toObject().value(u"rules").toArray(),
              (QJsonArray{QJsonObject{{u"domain"_s, QJsonArray{u"domain:a.example"_s}},
                                      {u"outboundTag"_s, u"p"_s}}}));
}

TEST(CoreSchema, EverythingTheProjectWritesPasses) {
    const QList<quelt::ShareKey> keys = test::projectKeys();
    ASSERT_EQ(keys.size(), qsizetype(std::size(test::projectLinks)));
    QString config = quelt::ForeignConfig::build(keys);
    // The edits of the application and the phone before a start.
    config = *quelt::XrayConfig::withDirect(config, {u"bank.example"_s});
    config = *quelt::XrayConfig::phonePolicy(config, 300);
    config = *quelt::XrayConfig::putTunDescriptor(config, 5);
    const QJsonObject out = prepared(config, keys[3].id);

    // Every key is its own outbound, resolved, in place.
    const QJsonArray outbounds = out.value(u"outbounds").toArray();
    ASSERT_EQ(outbounds.size(), 3 + keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i)
        EXPECT_EQ(outbounds.at(3 + i).toObject().value(u"tag"), keys[i].id);
    EXPECT_EQ(
        out.value(u"policy").toObject(),
        (QJsonObject{{u"levels"_s, QJsonObject{{u"0"_s, QJsonObject{{u"connIdle"_s, 300},
                                                                    {u"downlinkOnly"_s, 1},
                                                                    {u"uplinkOnly"_s, 1}}}}}}));
    EXPECT_FALSE(out.contains(u"env"));

    // What the service writes reads back to itself: nothing the schema does
    // not hold is in it.
    QJsonObject again = out;
    again.remove(u"metrics"_s);
    const auto reread = CoreSchema::document(again, CoreSchema::Placeholders::refused);
    ASSERT_TRUE(reread.has_value()) << reread.error().errorDescription().toStdString();
    QJsonObject expected = again;
    expected.insert(u"log"_s, QJsonObject{{u"loglevel"_s, u"warning"_s}});
    EXPECT_EQ(*reread, expected);
}

TEST(CoreSchema, AServiceDocumentPassesWithItsGamesRoutes) {
    // As the service's profile documents hold it, and as the booster edits it.
    QString config = withTun(
        uR"("outbounds":[
          {"tag":"de-1","protocol":"vless","settings":{"vnext":[{"address":"de.test","port":443,
              "users":[{"id":"u-1","encryption":"none","flow":"xtls-rprx-vision","level":0}]}]},
           "streamSettings":{"network":"tcp","security":"reality",
              "realitySettings":{"serverName":"r.test","publicKey":"K","shortId":"ab","fingerprint":"chrome"}},
           "mux":{"enabled":false}},
          {"tag":"fi-1","protocol":"trojan","settings":{"address":"fi.test","port":8443,"password":"p"},
           "streamSettings":{"security":"tls","tlsSettings":{"serverName":"fi.test"}}},
          {"tag":"direct","protocol":"freedom","settings":{"domainStrategy":"UseIPv4"}},
          {"tag":"block","protocol":"blackhole","settings":{"response":{"type":"http"}}}],
        "routing":{"domainStrategy":"IPIfNonMatch","rules":[
            {"type":"field","ruleTag":"quelt-ru-ip","ip":["geoip:ru"],"outboundTag":"direct"},
            {"type":"field","ruleTag":"quelt-games-proc","process":[],"balancerTag":"games"},
            {"type":"field","ruleTag":"quelt-main","network":"tcp,udp","balancerTag":"main"}],
          "balancers":[{"tag":"main","selector":["de-1","fi-1"],"strategy":{"type":"leastPing"}},
                       {"tag":"games","selector":["fi-1"],"fallbackTag":"direct"}]},
        "dns":{"servers":["https://1.1.1.1/dns-query",{"address":"8.8.8.8","domains":["geosite:google"]}],
               "queryStrategy":"UseIPv4"},
        "observatory":{"subjectSelector":["de-1","fi-1"],"probeUrl":"https://www.gstatic.com/generate_204",
                       "probeInterval":"30s","enableConcurrency":true},
        "burstObservatory":{"subjectSelector":["fi-1"],"pingConfig":{"destination":"https://cp.example/gen",
                            "interval":"1m","sampling":3,"timeout":"5s"}})"_s);
    config = quelt::XrayConfig::withGamePrograms(config, {u"/home/u/Games/cs2/"_s}, {});
    const QJsonObject out = prepared(config);
    // The service's document reaches the core as it was written.
    const QJsonObject sent = *quelt::JsonText::object(config);
    for (const QString& section : {u"outbounds"_s, u"routing"_s, u"dns"_s, u"burstObservatory"_s})
        EXPECT_EQ(out.value(section), sent.value(section)) << section.toStdString();
    QJsonObject observatory = sent.value(u"observatory").toObject();
    observatory.insert(u"probeURL"_s, observatory.take(u"probeUrl"_s));
    EXPECT_EQ(out.value(u"observatory").toObject(), observatory);
    const std::optional<quelt::XrayConfig::GamesRoute> games =
        quelt::XrayConfig::gamesRoute(*quelt::JsonText::compact(out));
    ASSERT_TRUE(games.has_value());
    EXPECT_EQ(games->entrances, QStringList{u"fi-1"_s});
}

}  // namespace
}  // namespace vesk::tunnel::coredocuments
