// The setup store's configuration as its readers get it: read from
// "profile.json" at every access. What an access costs with the file as it
// was (read, compared with the bytes read before, the decoded text and the
// parsed document handed back), against what every access would cost if each
// decoded and parsed the file anew (BM_ReadDecodeParse), and an access right
// after the file changed.
#include "../../tests/app/ConnectionParts.h"

#include "AppBenchMain.h"
#include "base/Utf8.h"
#include "connection/ConnectionModel.h"
#include "core/CoreDocument.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

using vesk::DesktopProfile;
using vesk::test::ConnectionParts;

// A service document whose configuration has `count` entrances, each its own
// outbound with a share link's worth of settings, all in the main balancer.
QByteArray documentWith(int count) {
    QJsonArray entrances;
    QJsonArray outbounds;
    QJsonArray selector;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("e%1").arg(i);
        entrances.append(QJsonObject{{"id", id},
                                     {"tag", QStringLiteral("🇩🇪 Узел %1").arg(i)},
                                     {"node", QStringLiteral("n%1").arg(i)}});
        const QJsonObject user{
            {"id", QStringLiteral("0b5f3a52-1c2d-4e5f-8a9b-%1").arg(i, 12, 10, QChar(u'0'))},
            {"encryption", "none"},
            {"flow", "xtls-rprx-vision"}};
        const QJsonObject server{{"address", QStringLiteral("n%1.test").arg(i)},
                                 {"port", 443},
                                 {"users", QJsonArray{user}}};
        const QJsonObject stream{{"network", "tcp"},
                                 {"security", "reality"},
                                 {"realitySettings", QJsonObject{{"serverName", "www.example.test"},
                                                                 {"fingerprint", "chrome"},
                                                                 {"publicKey", QString(43, u'K')},
                                                                 {"shortId", "0123abcd"}}}};
        outbounds.append(QJsonObject{{"tag", id},
                                     {"protocol", "vless"},
                                     {"settings", QJsonObject{{"vnext", QJsonArray{server}}}},
                                     {"streamSettings", stream}});
        selector.append(id);
    }
    outbounds.append(QJsonObject{{"tag", "direct"}, {"protocol", "freedom"}});
    const QJsonObject routing{
        {"rules", QJsonArray{QJsonObject{{"ruleTag", "quelt-main"}, {"balancerTag", "M"}}}},
        {"balancers", QJsonArray{QJsonObject{{"tag", "M"}, {"selector", selector}}}}};
    const QJsonObject document{
        {"ok", true},
        {"state", "active"},
        {"title", QStringLiteral("Дом")},
        {"refresh_h", 12},
        {"entrances", entrances},
        {"xray", QJsonObject{{"outbounds", outbounds}, {"routing", routing}}}};
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

// The store of a model over the scripted parts, holding the service's setup
// with `count` entrances.
struct Rig {
    explicit Rig(int count) {
        parts.body = documentWith(count);
        parts.make();
        if (!parts.addSetup()) qFatal("the setup was not taken");
    }
    DesktopProfile& store() { return parts.model->setup()->profile(); }
    QByteArray file() {
        QFile f(store().configPath());
        if (!f.open(QIODevice::ReadOnly)) qFatal("no configuration file");
        return f.readAll();
    }
    ConnectionParts parts;
};

void sizeCounter(benchmark::State& state, Rig& rig) {
    state.counters["bytes"] = double(rig.file().size());
}

// config(): the file read and compared, the decoded text handed back.
void BM_Config(benchmark::State& state) {
    Rig rig(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(rig.store().config());
    if (!rig.store().config()) state.SkipWithError("no configuration");
    sizeCounter(state, rig);
}
BENCHMARK(BM_Config)->ArgName("entrances")->Arg(3)->Arg(40)->Arg(200);

// document(): the same, the parsed document handed back.
void BM_Document(benchmark::State& state) {
    Rig rig(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(rig.store().document());
    if (!rig.store().document()) state.SkipWithError("no document");
    sizeCounter(state, rig);
}
BENCHMARK(BM_Document)->ArgName("entrances")->Arg(3)->Arg(40)->Arg(200);

// What document() would cost with nothing kept: the file read, decoded and
// parsed at every access.
void BM_ReadDecodeParse(benchmark::State& state) {
    Rig rig(int(state.range(0)));
    const QString path = rig.store().configPath();
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) state.SkipWithError("no configuration file");
        const std::optional<QString> text = quelt::Utf8::decode(file.readAll());
        benchmark::DoNotOptimize(text ? quelt::CoreDocument::parse(*text) : std::nullopt);
    }
    sizeCounter(state, rig);
}
BENCHMARK(BM_ReadDecodeParse)->ArgName("entrances")->Arg(3)->Arg(40)->Arg(200);

// document() right after the file changed (two texts of one length in turns,
// written between the timed accesses): the read that a change costs once.
void BM_DocumentAfterAChange(benchmark::State& state) {
    Rig rig(int(state.range(0)));
    const QByteArray one = rig.file();
    QByteArray other = one;
    other.replace("n0.test", "m0.test");
    const QString path = rig.store().configPath();
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            state.SkipWithError("unwritable");
        file.write(next ? one : other);
        file.close();
        next ^= 1;
        state.ResumeTiming();
        benchmark::DoNotOptimize(rig.store().document());
    }
    sizeCounter(state, rig);
}
BENCHMARK(BM_DocumentAfterAChange)->ArgName("entrances")->Arg(3)->Arg(40)->Arg(200);

}  // namespace

int main(int argc, char** argv) {
    return vesk::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
