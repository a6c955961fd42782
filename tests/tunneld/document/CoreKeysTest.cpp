/*
 * Holds the check on member names to one rule: a name outside ASCII, or one that repeats within an
 * object once case is ignored, refuses the whole configuration. Each row of a table is run twice,
 * through the name check alone and through the full preparation, and both must give the same
 * failure, kind and text alike. The second test marks the limits of the rule, where values may
 * hold what names may not.
 */
#include "TestSupport.h"

#include "document/CoreKeys.h"
#include "document/CorePreparation.h"

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;
using Kind = PrepareFailure::Kind;

const QString keysTun = uR"({"protocol":"tun","settings":{"name":"xray0"},"tag":"tun-in"})"_s;

// A configuration with the tunnel inbound and `rest` as its other members.
QString keysWithTun(const QString& rest) {
    // The argument is bare member text without outer braces. The comma goes in only when there is
    // some, since a comma before the closing brace would make the text no JSON at all.
    return u"{\"inbounds\":["_s + keysTun + u"]"_s + (rest.isEmpty() ? QString() : u","_s + rest) +
           u"}"_s;
}

// One outbound whose stream settings are `stream`.
QString keysWithStream(const QString& stream) {
    // The stream has to be a whole JSON value, because the text around it closes only the outbound
    // and its list. It lands at outbounds[0].streamSettings, the path the expected texts name.
    return keysWithTun(uR"("outbounds":[{"protocol":"vless","tag":"p","streamSettings":)"_s +
                       stream + u"}]"_s);
}

struct KeysRefusal {
    const char* what;
    QString config;
    Kind kind;
    // The full sentence, path included. For a repeat the path carries the later spelling: sockopt
    // then SOCKOPT is reported as SOCKOPT, Host then host as host.
    QString text;
};

// Every way the core's reading of names and the service's could part: a
// name the core folds into another, or one the service's reader would keep
// only once.
const KeysRefusal keysRefusals[] = {
    {"long s in a section", keysWithTun(uR"("inboundſ":[{"protocol":"socks"}])"_s), Kind::refused,
     u"В настройке имя поля не латиницей: «inboundſ»."_s},
    {"long s written as an escape", keysWithTun(uR"("metric\u017f":{"listen":"0.0.0.0:1"})"_s),
     Kind::refused, u"В настройке имя поля не латиницей: «metricſ»."_s},
    {"Kelvin sign", keysWithTun(uR"("outbounds":[{"\u212Aey":1}])"_s), Kind::refused,
     u"В настройке имя поля не латиницей: «outbounds[0].\u212Aey»."_s},
    {"long s in sockopt", keysWithStream(uR"({"ſockopt":{"interface":"eth0"}})"_s), Kind::refused,
     u"В настройке имя поля не латиницей: «outbounds[0].streamSettings.ſockopt»."_s},
    {"long s in a header name", keysWithStream(uR"({"wsSettings":{"headers":{"ſ":"x"}}})"_s),
     Kind::refused,
     u"В настройке имя поля не латиницей: «outbounds[0].streamSettings.wsSettings.headers.ſ»."_s},
    {"the inbound list spelled otherwise beside it",
     u"{\"Inbounds\":[{\"protocol\":\"socks\",\"port\":1080}],\"inbounds\":["_s + keysTun + u"]}"_s,
     Kind::refused, u"В настройке поле «inbounds» повторяется."_s},
    {"the inbound list twice",
     u"{\"inbounds\":["_s + keysTun + uR"(],"inbounds":[{"protocol":"socks"}]})"_s, Kind::refused,
     u"В настройке поле «inbounds» повторяется."_s},
    {"an object twice under folded names",
     keysWithStream(uR"({"sockopt":{},"SOCKOPT":{"interface":"eth0"}})"_s), Kind::refused,
     u"В настройке поле «outbounds[0].streamSettings.SOCKOPT» повторяется."_s},
    {"a header twice", keysWithStream(uR"({"wsSettings":{"headers":{"Host":"a","host":"b"}}})"_s),
     Kind::refused,
     u"В настройке поле «outbounds[0].streamSettings.wsSettings.headers.host» повторяется."_s},
    {"an unknown name twice", keysWithTun(uR"("outbounds":[{"xKnob":1,"XKNOB":2}])"_s),
     Kind::refused, u"В настройке поле «outbounds[0].XKNOB» повторяется."_s},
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

TEST(CoreKeys, RefusesNamesTheCoreWouldReadOtherwiseWithTheirPlace) {
    for (const KeysRefusal& r : keysRefusals) {
        const std::optional<PrepareFailure> refused = CoreKeys::checkNames(r.config.toUtf8());
        ASSERT_TRUE(refused.has_value()) << r.what;
        // Read only after the assertion above, as an empty optional holds no failure to compare.
        EXPECT_EQ(*refused, PrepareFailure(r.kind, r.text)) << r.what;
        // The preparation refuses it the same way, before anything else.
        const auto prepared =
            CorePreparation::prepare({r.config, std::nullopt, true}, {u"xray0"_s, 41234});
        ASSERT_FALSE(prepared.has_value()) << r.what;
        EXPECT_EQ(prepared.error(), PrepareFailure(r.kind, r.text)) << r.what;
    }
}

// The long s that refuses a name in the table sits in the value of serverName here, and Host and
// User-Agent stay two names after folding.
TEST(CoreKeys, LetsDataAndValuesBeAnything) {
    // Names that differ, in any case; texts outside ASCII are values.
    EXPECT_EQ(
        CoreKeys::checkNames(
            keysWithStream(uR"({"wsSettings":{"headers":{"Host":"Ä.example","User-Agent":"x"}},
                                  "tlsSettings":{"serverName":"ſ.example"}})"_s)
                .toUtf8()),
        std::nullopt);
    // Case is all that folding changes here: tcpCongestion becomes tcpcongestion.
    EXPECT_EQ(CoreKeys::folded(u"tcpCongestion"), u"tcpcongestion"_s);
}

}  // namespace
}  // namespace vesk::tunnel
