/*
 * Checks the answer built from the core's metrics and its configuration: one entry per measured
 * outbound, and one pick per balancer. The metrics supply liveness and delay, the configuration
 * supplies the balancers and their selectors. The remaining tests cover parse counts, unusable
 * metrics and recognition of the request message.
 */
#include "TestSupport.h"

#include "daemon/Observatory.h"

#include <QJsonArray>

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;

// The selector "k-" covers three outbounds by prefix and "eu-" covers one, while "proxy" lists its
// tags in full.
const QString config =
    uR"({
  "outbounds":[{"tag":"k-a","protocol":"vless"},{"tag":"k-b","protocol":"vless"},
               {"tag":"k-c","protocol":"vless"},{"tag":"eu-1","protocol":"vless"},
               {"tag":"direct","protocol":"freedom"}],
  "routing":{"balancers":[
      {"tag":"proxy","selector":["k-a","k-b","k-c"]},
      {"tag":"games-eu","selector":["eu-"],"fallbackTag":"direct"},
      {"tag":"games","selector":["k-"]}]}})"_s;

// k-b has a fractional delay, and eu-1 has the lowest delay but is not alive and lacks
// outbound_tag.
const QByteArray metrics = R"({"cmdline":["xray"],"observatory":{
  "k-a":{"alive":true,"delay":120,"outbound_tag":"k-a","last_seen_time":1},
  "k-b":{"alive":true,"delay":80.9,"outbound_tag":"k-b"},
  "k-c":{"alive":false,"delay":99999999,"outbound_tag":"k-c"},
  "eu-1":{"alive":false,"delay":5}}})";

TEST(Observatory, AnswersInTheApplicationsFormat) {
    const QJsonObject answer = Observatory::answer(metrics, config);
    // The delay 80.9 is cut to 80, not rounded to 81, and fills both ms and rtt. The metrics carry
    // no counts, so tried and failed are 0.
    EXPECT_EQ(
        answer.value(u"observatory").toObject().value(u"k-b").toObject(),
        (QJsonObject{
            {u"alive"_s, true}, {u"ms"_s, 80}, {u"rtt"_s, 80}, {u"tried"_s, 0}, {u"failed"_s, 0}}));
    EXPECT_EQ(answer.value(u"observatory").toObject().value(u"k-c").toObject().value(u"alive"),
              false);
    // Four entries, one per measurement: eu-1 counts without its outbound_tag, and the unmeasured
    // "direct" gets none.
    EXPECT_EQ(answer.value(u"observatory").toObject().size(), 4);
}

TEST(Observatory, EachBalancerPicksItsFastestLiveEntrance) {
    // k-b wins with 80.9 against 120 for k-a; k-c is not alive and does not compete.
    const QJsonObject picks = Observatory::answer(metrics, config).value(u"balancers").toObject();
    EXPECT_EQ(picks.value(u"proxy"), u"k-b"_s);
    // Selectors match by prefix, as the core's do.
    EXPECT_EQ(picks.value(u"games"), u"k-b"_s);
    // No live entrance: the empty pick, which the application reads as the
    // balancer's fallback.
    EXPECT_EQ(picks.value(u"games-eu"), u""_s);
}

TEST(Observatory, AnswersFromTheReadDocumentWithoutReadingItAgain) {
    const quelt::CoreDocument document = *quelt::CoreDocument::parse(config);
    // Taken after the document is parsed, so that parse stays out of the difference. Each of the
    // three rounds then adds one, from the text form; parsing in both forms would give 6.
    const quint64 before = quelt::CoreDocument::parses();
    for (int ask = 0; ask < 3; ++ask)
        EXPECT_EQ(Observatory::answer(metrics, document), Observatory::answer(metrics, config));
    EXPECT_EQ(quelt::CoreDocument::parses() - before, 3u) << "only the text forms read";
}

TEST(Observatory, MetricsWithoutMeasurementsGiveAnEmptyAnswer) {
    // Empty, an array, an observatory of the wrong type, and not JSON. The balancers come from the
    // configuration, so "proxy" is still answered, with an empty pick.
    for (const QByteArray& body : {QByteArray(), QByteArray("[]"),
                                   QByteArray("{\"observatory\":3}"), QByteArray("not json")}) {
        const QJsonObject answer = Observatory::answer(body, config);
        EXPECT_TRUE(answer.value(u"observatory").toObject().isEmpty());
        EXPECT_EQ(answer.value(u"balancers").toObject().value(u"proxy"), u""_s);
    }
}

// The message is judged as parsed JSON, so spacing does not matter, but another value, an extra
// key or a bare word is not a match.
TEST(Observatory, KnowsItsMessage) {
    EXPECT_TRUE(Observatory::isObservatoryAsk(R"({"ask":"observatory"})"));
    EXPECT_TRUE(Observatory::isObservatoryAsk(R"( { "ask" : "observatory" } )"));
    EXPECT_FALSE(Observatory::isObservatoryAsk(R"({"ask":"status"})"));
    EXPECT_FALSE(Observatory::isObservatoryAsk(R"({"ask":"observatory","x":1})"));
    EXPECT_FALSE(Observatory::isObservatoryAsk("observatory"));
}

}  // namespace
}  // namespace vesk::tunnel
