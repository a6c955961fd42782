/*
 * Checks what CoreKeys::canonical makes of a configuration given as JSON text: either a refusal
 * with a set kind and message, or a reduced text that is parsed again and compared as an object.
 * Small builders wrap a fragment in a configuration with a tunnel inbound, so that a refusal comes
 * from the fragment and not from its surroundings. The table of refusals is run through both
 * canonical and CorePreparation::prepare, which must agree. The accepted cases go through
 * canonicalObject and then look at which members are left.
 */
#include "TestSupport.h"

#include "CoreKeys.h"
#include "CorePreparation.h"
#include "base/JsonText.h"
#include "core/ForeignConfig.h"
#include "links/ShareKey.h"

#include <QJsonArray>

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;
using Kind = PrepareFailure::Kind;

// A bare object with no list around it, so that a case can place it once, twice or next to another
// inbound. It has to stay above `refusals`, which concatenates it while being initialised: within
// one source file such objects are initialised in the order of their definitions.
const QString tun = uR"({"protocol":"tun","settings":{"name":"xray0"},"tag":"tun-in"})"_s;

// A configuration with the tunnel inbound and `rest` as its other members.
QString withTun(const QString& rest) {
    // `rest` is member text without outer braces. The comma is added only when there is something
    // to follow it, since a trailing comma would make the text invalid JSON and every case would
    // end as unreadable. With `"geodata":{}` the result is `{"inbounds":[...],"geodata":{}}`.
    return u"{\"inbounds\":["_s + tun + u"]"_s + (rest.isEmpty() ? QString() : u","_s + rest) +
           u"}"_s;
}

// One outbound whose stream settings are `stream`.
QString withStream(const QString& stream) {
    // `stream` must be a complete JSON value. The `}]` after it closes the outbound and the
    // outbound list, and withTun adds the root's brace as the very last character, which a test
    // below cuts off to append more members.
    return withTun(uR"("outbounds":[{"protocol":"vless","tag":"p","streamSettings":)"_s + stream +
                   u"}]"_s);
}

// One row of the table: a configuration, and the failure it must end in. Each row should have a
// single reason to be refused, or the expected message would depend on the order in which the
// checks run.
struct Refusal {
    // Printed when a check fails, to tell which row it was; it takes no part in the comparison.
    const char* what;
    QString config;
    // An inbound that is not the tunnel is a foreignInbound, even beside a proper tunnel or when
    // it is no object at all. A wrong number of tunnels, none or two, is refused, and text that
    // does not parse is unreadable.
    Kind kind;
    QString text;
};

// Every way the core's reader and the service's could part, and every field
// that would have the core open a file, listen or leave its socket options.
const Refusal refusals[] = {
    // Names the core folds.
    {"an inbound list spelled otherwise",
     u"{\"Inbounds\":[{\"protocol\":\"socks\",\"port\":1080}],\"inbounds\":["_s + tun + u"]}"_s,
     Kind::refused, u"в настройке поле «Inbounds» написано иначе, чем «inbounds»"_s},
    {"long s in a section", withTun(uR"("inboundſ":[{"protocol":"socks"}])"_s), Kind::refused,
     u"в настройке имя поля не латиницей: «inboundſ»"_s},
    {"long s written as an escape", withTun(uR"("metric\u017f":{"listen":"0.0.0.0:1"})"_s),
     Kind::refused, u"в настройке имя поля не латиницей: «metricſ»"_s},
    {"Kelvin sign", withTun(uR"("outbounds":[{"\u212Aey":1}])"_s), Kind::refused,
     u"в настройке имя поля не латиницей: «\u212Aey»"_s},
    {"Api", withTun(uR"("Api":{"listen":"0.0.0.0:10085"})"_s), Kind::refused,
     u"в настройке поле «Api» написано иначе, чем «api»"_s},
    {"Env", withTun(uR"("Env":{"xray.location.asset":"/tmp"})"_s), Kind::refused,
     u"в настройке поле «Env» написано иначе, чем «env»"_s},
    {"Log", withTun(uR"("Log":{"error":"/etc/cron.d/x"})"_s), Kind::refused,
     u"в настройке поле «Log» написано иначе, чем «log»"_s},
    {"nested CertificateFile",
     withStream(uR"({"tlsSettings":{"certificates":[{"CertificateFile":"/etc/shadow"}]}})"_s),
     Kind::refused, u"в настройке поле «CertificateFile» написано иначе, чем «certificateFile»"_s},
    {"long s in sockopt", withStream(uR"({"ſockopt":{"interface":"eth0"}})"_s), Kind::refused,
     u"в настройке имя поля не латиницей: «ſockopt»"_s},
    {"long s in tlsSettings", withStream(uR"({"tlsSettingſ":{}})"_s), Kind::refused,
     u"в настройке имя поля не латиницей: «tlsSettingſ»"_s},
    {"a tun inbound's protocol spelled otherwise", uR"({"inbounds":[{"Protocol":"tun"}]})"_s,
     Kind::refused, u"в настройке поле «Protocol» написано иначе, чем «protocol»"_s},
    // Duplicates, exact and folded, at the root and deep down.
    {"the inbound list twice",
     u"{\"inbounds\":["_s + tun + uR"(],"inbounds":[{"protocol":"socks"}]})"_s, Kind::refused,
     u"в настройке поле «inbounds» повторяется"_s},
    {"an object twice under folded names",
     withStream(uR"({"sockopt":{"mark":1},"SOCKOPT":{"interface":"eth0"}})"_s), Kind::refused,
     u"в настройке поле «SOCKOPT» повторяется"_s},
    {"a header twice", withStream(uR"({"wsSettings":{"headers":{"Host":"a","host":"b"}}})"_s),
     Kind::refused, u"в настройке поле «host» повторяется"_s},
    {"an unknown name twice", withTun(uR"("outbounds":[{"xKnob":1,"XKNOB":2}])"_s), Kind::refused,
     u"в настройке поле «XKNOB» повторяется"_s},
    // Inbounds: exactly one, the tunnel.
    {"a second inbound", u"{\"inbounds\":["_s + tun + uR"(,{"protocol":"socks","port":1080}]})"_s,
     Kind::foreignInbound, u"в настройке посторонний вход «socks»"_s},
    {"two tunnels", u"{\"inbounds\":["_s + tun + u","_s + tun + u"]}"_s, Kind::refused,
     u"в настройке больше одного входа туннеля"_s},
    {"no inbound", uR"({"outbounds":[]})"_s, Kind::refused, u"в настройке нет входа туннеля"_s},
    {"an empty inbound list", uR"({"inbounds":[]})"_s, Kind::refused,
     u"в настройке нет входа туннеля"_s},
    {"inbounds not a list", uR"({"inbounds":{"protocol":"tun"}})"_s, Kind::refused,
     u"в настройке нет входа туннеля"_s},
    {"an inbound that is no object", uR"({"inbounds":["tun"]})"_s, Kind::foreignInbound,
     u"в настройке посторонний вход «без протокола»"_s},
    // Sections the core knows that would change what the rest means.
    {"reverse", withTun(uR"("reverse":{"portals":[{"tag":"p","domain":"r.example"}]})"_s),
     Kind::refused, u"в настройке запрещён раздел «reverse»"_s},
    {"fakedns", withTun(uR"("fakedns":[{"ipPool":"198.18.0.0/15"}])"_s), Kind::refused,
     u"в настройке запрещён раздел «fakedns»"_s},
    {"transport", withTun(uR"("transport":{})"_s), Kind::refused,
     u"в настройке запрещён раздел «transport»"_s},
    {"geodata", withTun(uR"("geodata":{})"_s), Kind::refused,
     u"в настройке запрещён раздел «geodata»"_s},
    // Files.
    {"certificateFile outside a certificate list",
     withStream(uR"({"tlsSettings":{"certificateFile":"/etc/shadow"}})"_s), Kind::refused,
     u"в настройке запрещено поле «certificateFile»"_s},
    {"keyFile outside a certificate list",
     withStream(uR"({"realitySettings":{"keyFile":"/etc/shadow"}})"_s), Kind::refused,
     u"в настройке запрещено поле «keyFile»"_s},
    {"TLS master key log", withStream(uR"({"tlsSettings":{"masterKeyLog":"/tmp/keys"}})"_s),
     Kind::refused, u"в настройке запрещено поле «masterKeyLog»"_s},
    {"REALITY master key log", withStream(uR"({"realitySettings":{"masterKeyLog":"/tmp/keys"}})"_s),
     Kind::refused, u"в настройке запрещено поле «masterKeyLog»"_s},
    {"geodata nested", withTun(uR"("routing":{"geodata":"/tmp"})"_s), Kind::refused,
     u"в настройке запрещено поле «geodata»"_s},
    {"a rule file outside the lists it is dropped from",
     withTun(uR"("routing":{"rules":[{"sourceIP":["ext:x.dat:y"],"outboundTag":"p"}]})"_s),
     Kind::refused, u"в настройке запрещён файл «ext:x.dat:y»"_s},
    {"a domain file as a DNS server",
     withTun(uR"("dns":{"servers":[{"address":"1.1.1.1","unexpectedIPs":["ext-ip:x.dat:y"]}]})"_s),
     Kind::refused, u"в настройке запрещён файл «ext-ip:x.dat:y»"_s},
    // Listeners and sockets.
    {"a listener in an outbound", withTun(uR"("outbounds":[{"listen":"0.0.0.0"}])"_s),
     Kind::refused, u"в настройке запрещено поле «listen»"_s},
    {"a domain socket transport", withStream(uR"({"dsSettings":{"path":"/run/x"}})"_s),
     Kind::refused, u"в настройке запрещено поле «dsSettings»"_s},
    {"a Unix socket server",
     withTun(
         uR"("outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"/run/x.sock"}]}}])"_s),
     Kind::refused, u"в настройке запрещён адрес «/run/x.sock»"_s},
    {"an abstract socket redirect",
     withTun(uR"("outbounds":[{"protocol":"freedom","settings":{"redirect":"@x"}}])"_s),
     Kind::refused, u"в настройке запрещён адрес «@x»"_s},
    {"a REALITY target socket", withStream(uR"({"realitySettings":{"target":"/run/x.sock"}})"_s),
     Kind::refused, u"в настройке запрещён адрес «/run/x.sock»"_s},
    {"ECH socket options", withStream(uR"({"tlsSettings":{"echSockopt":{"mark":1}}})"_s),
     Kind::refused, u"в настройке запрещено поле «echSockopt»"_s},
    {"environment nested", withTun(uR"("policy":{"env":{"A":"1"}})"_s), Kind::refused,
     u"в настройке запрещено поле «env»"_s},
    // Socket options the service does not set.
    {"bound to an interface", withStream(uR"({"sockopt":{"interface":"eth0"}})"_s), Kind::refused,
     u"в настройке запрещено поле «sockopt.interface»"_s},
    {"raw socket options",
     withStream(uR"({"sockopt":{"customSockopt":[{"level":"1","opt":"36","value":"1"}]}})"_s),
     Kind::refused, u"в настройке запрещено поле «sockopt.customSockopt»"_s},
    {"transparent proxy", withStream(uR"({"sockopt":{"tproxy":"tproxy"}})"_s), Kind::refused,
     u"в настройке запрещено поле «sockopt.tproxy»"_s},
    {"proxy protocol listener", withStream(uR"({"sockopt":{"acceptProxyProtocol":true}})"_s),
     Kind::refused, u"в настройке запрещено поле «sockopt.acceptProxyProtocol»"_s},
    {"an option unknown to the service", withStream(uR"({"sockopt":{"V6Only":true}})"_s),
     Kind::refused, u"в настройке запрещено поле «sockopt.V6Only»"_s},
    {"socket options of the XHTTP download",
     withStream(
         uR"({"xhttpSettings":{"extra":{"downloadSettings":{"sockopt":{"interface":"lo"}}}}})"_s),
     Kind::refused, u"в настройке запрещено поле «sockopt.interface»"_s},
    // Text the walker cannot follow is not read at all.
    {"not JSON", u"not json"_s, Kind::unreadable,
     u"непонятный ответ ядра: настройка не разобралась"_s},
    {"cut short", uR"({"inbounds":[{"protocol":"tun")"_s, Kind::unreadable,
     u"непонятный ответ ядра: настройка не разобралась"_s},
    {"a broken escape in a name", uR"({"in\u01":1})"_s, Kind::unreadable,
     u"непонятный ответ ядра: настройка не разобралась"_s},
    {"nested beyond reason", QString(300, u'[') + QString(300, u']'), Kind::unreadable,
     u"непонятный ответ ядра: настройка не разобралась"_s},
};

// Runs every row through both entry points. A wrong kind or message is noted and the loop goes on,
// while a row that is accepted ends the test there.
TEST(CoreKeys, RefusesWhatTheCoreWouldReadOtherwiseOrMayNotRead) {
    for (const Refusal& r : refusals) {
        const auto out = CoreKeys::canonical(r.config);
        // Fatal, because the next line reads error(), which may be done only when the result holds
        // no value.
        ASSERT_FALSE(out.has_value()) << r.what;
        EXPECT_EQ(out.error(), PrepareFailure(r.kind, r.text)) << r.what;
        // The preparation refuses it the same way, before anything else.
        const auto prepared =
            CorePreparation::prepare({r.config, std::nullopt, true}, {u"xray0"_s, 0x564b, 41234});
        // Fatal for the same reason as above: a prepared result has no error to read.
        ASSERT_FALSE(prepared.has_value()) << r.what;
        // The expected failure is the one canonical gave. If prepare ran a check of its own first
        // and that check failed on the row, its different failure would show here.
        EXPECT_EQ(prepared.error(), PrepareFailure(r.kind, r.text)) << r.what;
    }
}

// The way in for accepted configurations. A refusal is recorded as a test failure and the caller
// gets an empty object, so its own comparisons fail too instead of reading a value that is not
// there.
QJsonObject canonicalObject(const QString& config) {
    const auto out = CoreKeys::canonical(config);
    // Not an ASSERT, since those return without a value and this function has to return one. The
    // streamed message is evaluated only when the check fails, so error() is not touched on a
    // result that holds a value.
    EXPECT_TRUE(out.has_value()) << out.error().errorDescription().toStdString();
    // Two fallbacks: `{}` stands in for a refused configuration, and the empty object for a result
    // that does not parse as an object.
    return quelt::JsonText::object(out.value_or(u"{}"_s)).value_or(QJsonObject{});
}

// Of the fourteen root sections given, nine stay; metrics, api, env, version and remarks vanish
// without a refusal. This is the other half of the table's rule: `api` spelled properly is
// dropped, `Api` is refused, and `env` inside another section is refused as well.
TEST(CoreKeys, KeepsOnlyTheAllowedSectionsAndTheTunnelsOwnMembers) {
    const QJsonObject out = canonicalObject(
        uR"({"inbounds":[{"protocol":"tun","tag":"tun-in","listen":"0.0.0.0","port":1080,
             "settings":{"name":"x"},"sniffing":{"enabled":true},"streamSettings":{}}],
             "outbounds":[],"routing":{},"dns":{},"policy":{"levels":{"0":{"connIdle":30}}},
             "observatory":{},"burstObservatory":{},"stats":{},
             "log":{"error":"/x","loglevel":"info"},"metrics":{"listen":"0.0.0.0:1"},"api":{"listen":"0.0.0.0:2"},
             "env":{"A":"1"},"version":{"min":"1.0"},"remarks":"mine"})"_s);
    // keys() returns the names sorted, so the list is alphabetical and not in the order of the
    // input. A newly allowed section has to be inserted at its sorted place.
    EXPECT_EQ(out.keys(), (QStringList{u"burstObservatory"_s, u"dns"_s, u"inbounds"_s, u"log"_s,
                                       u"observatory"_s, u"outbounds"_s, u"policy"_s, u"routing"_s,
                                       u"stats"_s}));
    // A section that is kept may still lose members: the path in `error` is gone and the level
    // remains.
    EXPECT_EQ(out.value(u"log").toObject(), (QJsonObject{{u"loglevel"_s, u"info"_s}}));
    // The whole list is compared, so an additional member left in the inbound fails too. `listen`,
    // `port` and `streamSettings` are dropped here, whereas `listen` in an outbound is a refusal
    // in the table above.
    EXPECT_EQ(out.value(u"inbounds").toArray(),
              (QJsonArray{QJsonObject{{u"protocol"_s, u"tun"_s},
                                      {u"settings"_s, QJsonObject{{u"name"_s, u"x"_s}}},
                                      {u"sniffing"_s, QJsonObject{{u"enabled"_s, true}}},
                                      {u"tag"_s, u"tun-in"_s}}}));
}

// Guards against refusing too much: each fragment resembles one from the table but must pass.
// `Host` alone is fine where `Host` with `host` is refused, and a certificate's file fields inside
// a certificate list lead to the entry being dropped, not to a refusal.
TEST(CoreKeys, KeepsWhatTheCoreReadsAsTheServiceDoes) {
    // Header and host names are data: any case, as long as each is there once.
    const QString stream =
        uR"({"wsSettings":{"headers":{"Host":"a.example","User-Agent":"x"}},
             "sockopt":{"mark":7,"dialerProxy":"chain","tcpFastOpen":true,"domainStrategy":"UseIP"},
             "kcpSettings":{"mtu":1350,"tti":50},
             "tlsSettings":{"serverName":"Ä.example","certificates":[
                 {"certificateFile":"/etc/shadow","keyFile":"/etc/shadow"},{"certificate":["PEM"]}]},
             "xhttpSettings":{"extra":{"downloadSettings":{"tlsSettings":{"certificates":[
                 {"keyFile":"/k"}]}}}}})"_s;
    // chopped(1) takes off the root's closing brace so that more root members can follow: `...}]}`
    // becomes `...}]`, then `,"dns":...,"routing":...` is added, and the appended text brings the
    // closing brace itself.
    const QJsonObject out =
        canonicalObject(withStream(stream).chopped(1) +
                        uR"(,"dns":{"hosts":{"Mixed.Example":"1.2.3.4","ext:h.dat:x":"5.6.7.8"}},
             "routing":{"rules":[{"domain":["ext:x.dat:y","domain:a.example"],"outboundTag":"p"}]}})"_s);
    // Lookups of a missing name or index give an undefined value and then an empty object, so a
    // section lost on the way shows as a failed comparison below and not as a crash.
    const QJsonObject kept =
        out.value(u"outbounds").toArray().at(0).toObject().value(u"streamSettings").toObject();
    // The names keep the case they were written in; the expected list is sorted, as keys() gives
    // it.
    EXPECT_EQ(kept.value(u"wsSettings").toObject().value(u"headers").toObject().keys(),
              (QStringList{u"Host"_s, u"User-Agent"_s}));
    // mark, dialerProxy, tcpFastOpen and domainStrategy. An option outside the accepted ones
    // refuses the whole configuration, as the table shows for `V6Only`.
    EXPECT_EQ(kept.value(u"sockopt").toObject().size(), 4);
    // A name the service never reads is the core's alone, spelled as it likes.
    EXPECT_EQ(kept.value(u"kcpSettings").toObject().value(u"mtu"), 1350);
    // Texts may be anything; certificates read from files are gone, also deep down.
    EXPECT_EQ(kept.value(u"tlsSettings").toObject().value(u"serverName"), u"Ä.example"_s);
    // Two entries went in. The one made only of file paths is removed whole, without leaving an
    // empty object behind, and the one with its certificate inline stays as it was.
    EXPECT_EQ(kept.value(u"tlsSettings").toObject().value(u"certificates").toArray(),
              (QJsonArray{QJsonObject{{u"certificate"_s, QJsonArray{u"PEM"_s}}}}));
    EXPECT_EQ(kept.value(u"xhttpSettings")
                  .toObject()
                  .value(u"extra")
                  .toObject()
                  .value(u"downloadSettings")
                  .toObject()
                  .value(u"tlsSettings")
                  .toObject()
                  .value(u"certificates")
                  .toArray(),
              QJsonArray{});
    // The file entries the preparation drops are still there for it to drop.
    EXPECT_EQ(out.value(u"dns").toObject().value(u"hosts").toObject().size(), 2);
}

// Ties canonical to the project's own builder: if ForeignConfig starts to write a section or
// option that canonical drops or refuses, this test fails.
TEST(CoreKeys, TheProjectsOwnConfigurationsPassUnchanged) {
    // Two keys of different protocols, so that the built configuration is not limited to one kind
    // of outbound. The links are fixed and expected to parse, hence the results are dereferenced
    // unchecked.
    const QList<quelt::ShareKey> keys{
        *quelt::ShareKey::fromParsing(u"vless://a@one.example:443?security=tls#One"_s),
        *quelt::ShareKey::fromParsing(u"trojan://b@two.example:443#Two"_s)};
    const QString config = quelt::ForeignConfig::build(keys);
    QJsonObject expected = *quelt::JsonText::object(config);
    // insert() replaces a section of that name if there is one, so the log is the part not held to
    // the builder's text: it must come out as just this level.
    expected.insert(u"log"_s, QJsonObject{{u"loglevel"_s, u"warning"_s}});
    // Compared as objects, so spacing and the order of members may differ between the two texts.
    EXPECT_EQ(canonicalObject(config), expected);
}

}  // namespace
}  // namespace vesk::tunnel
