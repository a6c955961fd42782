// The core configuration is read once when it is stored and rewritten before
// every tunnel start: a service configuration of about 100 KB (60 outbounds,
// 40 rules, 6 balancers) through the connection model's queries and the
// booster's rewrite, on a read document and in the text forms that read the
// text at every call.
#include "base/JsonText.h"
#include "core/CoreDocument.h"
#include "core/XrayConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

using namespace quelt;

namespace {

// Builds the lists in turn and ties them together by tag: selectors name the node tags, rules name
// a balancer or an outbound. The content depends on nothing but the loop counters, so two runs
// measure the same text. A renamed node tag has to be renamed in the selectors too, and in the
// node-12 that the pin benchmarks ask for.
QString serviceConfig() {
    QJsonArray outbounds;
    // These 59 nodes and the direct outbound after the loop make 60. Odd nodes name reality as
    // their security and even ones tls, yet each carries both settings objects, so all nodes have
    // the same shape. The id starts with the counter padded to eight digits: node 7 gets
    // 00000007-4c2e-8a7b-6f1d2c3b4a59.
    for (int i = 0; i < 59; ++i) {
        const QString tag = QStringLiteral("node-%1").arg(i);
        const QString host = QStringLiteral("n%1.service.test").arg(i);
        outbounds.append(QJsonObject{
            {"tag", tag},
            {"protocol", "vless"},
            {"settings",
             QJsonObject{
                 {"vnext", QJsonArray{QJsonObject{
                               {"address", host},
                               {"port", 443},
                               {"users", QJsonArray{QJsonObject{
                                             {"id", QStringLiteral("%1-4c2e-8a7b-6f1d2c3b4a59")
                                                        .arg(i, 8, 10, QChar('0'))},
                                             {"flow", "xtls-rprx-vision"},
                                             {"encryption", "none"}}}}}}}}},
            {"streamSettings",
             QJsonObject{{"network", "tcp"},
                         {"security", i % 2 ? "reality" : "tls"},
                         {"realitySettings", QJsonObject{{"serverName", "www.site.test"},
                                                         {"publicKey", QString(43, QChar('k'))},
                                                         {"shortId", "0123456789abcdef"},
                                                         {"fingerprint", "chrome"}}},
                         {"tlsSettings", QJsonObject{{"serverName", host},
                                                     {"alpn", QJsonArray{"h2", "http/1.1"}}}}}},
            {"mux", QJsonObject{{"enabled", false}, {"concurrency", -1}}}});
    }
    outbounds.append(QJsonObject{{"tag", "direct"}, {"protocol", "freedom"}});

    QJsonArray balancers;
    const char* names[] = {"main", "games", "games-eu", "games-asia", "video", "spare"};
    for (int b = 0; b < 6; ++b) {
        QJsonArray selector;
        // Windows start ten apart but hold up to 14 tags, so neighbours share four: main takes
        // nodes 0 to 13, games 10 to 23. The second bound keeps the last window inside the nodes
        // that exist: b = 5 stops at 58 and gets nine tags.
        for (int i = b * 10; i < b * 10 + 14 && i < 59; ++i)
            selector.append(QStringLiteral("node-%1").arg(i));
        balancers.append(QJsonObject{{"tag", names[b]},
                                     {"selector", selector},
                                     {"fallbackTag", "direct"},
                                     {"strategy", QJsonObject{{"type", "leastPing"}}}});
    }

    // Xray tries rules from the top and takes the first match, so the order of these appends is
    // the order of precedence.
    QJsonArray rules;
    rules.append(
        QJsonObject{{"type", "field"}, {"ruleTag", "quelt-dns"}, {"outboundTag", "dns-out"}});
    rules.append(QJsonObject{{"type", "field"},
                             {"ruleTag", "quelt-ru-ip"},
                             {"outboundTag", "direct"},
                             {"ip", QJsonArray{"geoip:ru", "10.0.0.0/8"}}});
    QJsonArray gameProcesses;
    for (int i = 0; i < 40; ++i) gameProcesses.append(QStringLiteral("game%1.exe").arg(i));
    rules.append(QJsonObject{{"type", "field"},
                             {"ruleTag", "quelt-games-proc"},
                             {"process", gameProcesses},
                             {"balancerTag", "games"}});
    // The counter starts at 3 because three rules stand above; 3 to 38 gives 36 more, and the
    // closing rule makes 40. With 20 domains each they carry 720 names. Odd rules go to video and
    // even ones to main, so rule 5 uses video.
    for (int r = 3; r < 39; ++r) {
        QJsonArray domains;
        for (int d = 0; d < 20; ++d)
            domains.append(QStringLiteral("domain:site%1-%2.test").arg(r).arg(d));
        rules.append(QJsonObject{{"type", "field"},
                                 {"ruleTag", QStringLiteral("quelt-site-%1").arg(r)},
                                 {"domain", domains},
                                 {"balancerTag", r % 2 ? "video" : "main"}});
    }
    // With no condition but the network this rule matches whatever the others left, so it has to
    // stay last.
    rules.append(QJsonObject{{"type", "field"},
                             {"ruleTag", "quelt-main"},
                             {"network", "tcp,udp"},
                             {"balancerTag", "main"}});

    const QJsonObject root{
        {"log", QJsonObject{{"loglevel", "warning"}}},
        {"outbounds", outbounds},
        {"routing",
         QJsonObject{{"domainStrategy", "AsIs"}, {"rules", rules}, {"balancers", balancers}}}};
    // Indented, as a service would send it.
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented));
}

const QString& config() {
    // The static is built on the first call; later calls hand out the same object, so the
    // reference stays valid for the whole run.
    static const QString text = serviceConfig();
    return text;
}

// Makes 30 routes of five entries each, four program names and one folder path, 150 entries in
// all. The regions repeat by g % 4: route 5 gets eu, route 6 asia. The configuration has balancers
// named games-eu and games-asia, but none named after ru or auto.
QList<GameRoute> routes() {
    const char* regions[] = {"ru", "eu", "asia", "auto"};
    QList<GameRoute> list;
    for (int g = 0; g < 30; ++g) {
        QStringList programs;
        for (int p = 0; p < 4; ++p)
            programs.append(QStringLiteral("Game %1 part%2.exe").arg(g).arg(p));
        programs.append(QStringLiteral("/Games/Game %1/").arg(g));
        list.append({programs, regions[g % 4]});
    }
    return list;
}

void BM_GamesRoute(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(XrayConfig::gamesRoute(config()));
    // Counts the UTF-8 size, as the text would travel, and not the UTF-16 units QString keeps. The
    // conversion runs once after the loop, outside the measured time.
    state.SetBytesProcessed(state.iterations() * config().toUtf8().size());
}
BENCHMARK(BM_GamesRoute);

void BM_GamesEntrances(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(XrayConfig::gamesEntrances(config()));
}
BENCHMARK(BM_GamesEntrances);

void BM_ProbeTargets(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(XrayConfig::probeTargets(config()));
}
BENCHMARK(BM_ProbeTargets);

void BM_WithGameRoutes(benchmark::State& state) {
    // Made before the loop, so that building the 150 strings is not measured.
    const QList<GameRoute> list = routes();
    for (auto _ : state) benchmark::DoNotOptimize(XrayConfig::withGameRoutes(config(), list));
}
BENCHMARK(BM_WithGameRoutes);

// Editors on the same text, as the tunnel start runs them one after another.
void BM_Pin(benchmark::State& state) {
    // node-12 lies in the overlap of two selectors, main (0 to 13) and games (10 to 23).
    for (auto _ : state)
        benchmark::DoNotOptimize(XrayConfig::pin(config(), QStringLiteral("node-12")));
}
BENCHMARK(BM_Pin);

void BM_WithDirect(benchmark::State& state) {
    // Neither site occurs in the domain rules of the configuration, whose names all begin with
    // site.
    const QStringList sites{QStringLiteral("example.test"), QStringLiteral("bank.test")};
    for (auto _ : state) benchmark::DoNotOptimize(XrayConfig::withDirect(config(), sites));
}
BENCHMARK(BM_WithDirect);

void BM_WithoutGames(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(XrayConfig::withoutGames(config()));
}
BENCHMARK(BM_WithoutGames);

// The first question about a text that was not asked about before: two
// texts take turns, so every call reads its text.
const QString& otherConfig() {
    // A trailing newline is plain JSON whitespace: the text compares unequal to config() but
    // describes the same configuration, so both turns cost the same reading.
    static const QString text = config() + u'\n';
    return text;
}

void BM_GamesRouteFirstAsk(benchmark::State& state) {
    bool flip = false;
    for (auto _ : state) {
        // Taking turns defeats a memory of the last text alone; if several texts were remembered,
        // two would no longer be enough here.
        benchmark::DoNotOptimize(XrayConfig::gamesRoute(flip ? otherConfig() : config()));
        flip = !flip;
    }
}
BENCHMARK(BM_GamesRouteFirstAsk);

void BM_PinFirstAsk(benchmark::State& state) {
    bool flip = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            XrayConfig::pin(flip ? otherConfig() : config(), QStringLiteral("node-12")));
        flip = !flip;
    }
}
BENCHMARK(BM_PinFirstAsk);

// The application's road: questions and the booster's rewrite on the
// document read when the configuration was stored.
void BM_DocumentQueries(benchmark::State& state) {
    // Read once outside the loop, so the time holds the questions without the reading. The
    // dereference relies on parse() accepting the text that serviceConfig() builds.
    const CoreDocument document = *CoreDocument::parse(config());
    for (auto _ : state) {
        // One iteration asks all three questions: compare it with the sum of BM_GamesRoute,
        // BM_GamesEntrances and BM_ProbeTargets, not with one of them.
        benchmark::DoNotOptimize(XrayConfig::gamesRoute(document));
        benchmark::DoNotOptimize(XrayConfig::gamesEntrances(document));
        benchmark::DoNotOptimize(XrayConfig::probeTargets(document));
    }
}
BENCHMARK(BM_DocumentQueries);

void BM_DocumentGameRoutes(benchmark::State& state) {
    const CoreDocument document = *CoreDocument::parse(config());
    const QList<GameRoute> list = routes();
    for (auto _ : state) {
        // The rewrite changes the document it is given, so each iteration starts from a new copy;
        // otherwise the second pass would work on an already rewritten one. The copy and the final
        // write() are part of the measured time.
        CoreDocument routed = document;
        XrayConfig::withGameRoutes(routed, list);
        benchmark::DoNotOptimize(routed.write());
    }
}
BENCHMARK(BM_DocumentGameRoutes);

// The strict read alone (Qt's reader and the standard-token check): what
// every call cost when each one read the text.
void BM_ReadOnly(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(JsonText::object(config()));
}
BENCHMARK(BM_ReadOnly);

}  // namespace
