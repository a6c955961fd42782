// The connection model's hot paths while connected: the mapping of one core
// answer into health and pings (it runs for every poll of the core), and the
// fan-out of one change to the model's listeners, each of which reads every
// published property again (the one change signal is the NOTIFY of them all,
// so a QML binding on any of them is evaluated again on any change).
#include "../../tests/app/ConnectionParts.h"

#include "AppBenchMain.h"
#include "connection/ConnectionModel.h"
#include "connection/CoreObservation.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>

#include <benchmark/benchmark.h>

#include <deque>

namespace {

using vesk::ConnectionModel;
using vesk::CoreObservation;
using vesk::test::ConnectionParts;

QString entranceId(int i) {
    return QStringLiteral("e%1").arg(i);
}

// A service document with `count` entrances, each its own outbound, all in
// the main balancer.
QByteArray documentWith(int count) {
    QJsonArray entrances;
    QJsonArray outbounds;
    QJsonArray selector;
    for (int i = 0; i < count; ++i) {
        const QString id = entranceId(i);
        entrances.append(QJsonObject{{"id", id},
                                     {"tag", QStringLiteral("🇩🇪 Узел %1").arg(i)},
                                     {"node", QStringLiteral("n%1").arg(i)}});
        const QJsonObject server{{"address", QStringLiteral("n%1.test").arg(i)}, {"port", 443}};
        outbounds.append(QJsonObject{{"tag", id},
                                     {"protocol", "vless"},
                                     {"settings", QJsonObject{{"vnext", QJsonArray{server}}}}});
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
        {"until", 1798759800},
        {"refresh_h", 12},
        {"entrances", entrances},
        {"xray", QJsonObject{{"outbounds", outbounds}, {"routing", routing}}}};
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

// One answer of the core about `count` entrances: most alive with their own
// latencies (shifted by `shift`), every seventh silent, the last not tried
// yet; the balancer's pick moves with the shift.
CoreObservation observation(int count, int shift) {
    CoreObservation o;
    for (int i = 0; i < count; ++i) {
        vesk::EntranceHealth health;
        health.alive = i % 7 != 0 && i != count - 1;
        health.ms = 40 + i + shift;
        health.rtt = i % 2 == 0 ? 30 + i + shift : 0;
        health.tried = i == count - 1 ? 0 : 10;
        health.failed = health.alive ? 0 : health.tried;
        if (i % 3 == 0) health.loss = 0.1 * (shift % 2);
        o.entrances.insert(entranceId(i), health);
    }
    o.picks.insert(QStringLiteral("M"), entranceId(shift % count));
    return o;
}

// A model over the scripted parts holding the service's setup with `count`
// entrances.
struct Rig {
    explicit Rig(int count) {
        parts.body = documentWith(count);
        parts.make();
        if (!parts.addSetup()) qFatal("the setup was not taken");
        if (parts.model->setup()->entrances().size() != count)
            qFatal("the entrances were not read");
    }
    ConnectionModel& model() { return *parts.model; }
    ConnectionParts parts;
};

constexpr int entrances = 40;

// Answers that alternate, so every take() changes the health, the pings and
// the pick (`changes` 1), or the same answer again, as a quiet core gives it
// (`changes` 0).
void BM_TakeObservation(benchmark::State& state) {
    Rig rig(entrances);
    const bool changes = state.range(0) != 0;
    const CoreObservation answers[] = {observation(entrances, 0),
                                       observation(entrances, changes ? 1 : 0)};
    rig.model().take(answers[1]);
    int heard = 0;
    QObject::connect(&rig.model(), &ConnectionModel::changed, [&] { ++heard; });
    std::size_t next = 0;
    for (auto _ : state) {
        rig.model().take(answers[next]);
        next ^= 1;
    }
    if (rig.model().meter()->pings().size() != entrances) state.SkipWithError("pings are missing");
    state.counters["changed_per_take"] =
        benchmark::Counter(heard, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TakeObservation)->ArgName("changes")->Arg(0)->Arg(1);

// A listener as the QML engine is one: on every change it reads each of the
// model's published properties through the meta-object.
class Listener : public QObject {
public:
    explicit Listener(ConnectionModel& model) : model_(model) {
        const QMetaObject& meta = ConnectionModel::staticMetaObject;
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
            properties_.append(meta.property(i));
        QObject::connect(&model, &ConnectionModel::changed, this, &Listener::read);
    }
    void read() {
        for (const QMetaProperty& property : std::as_const(properties_))
            benchmark::DoNotOptimize(property.read(&model_));
        ++reads;
    }
    int reads = 0;

private:
    ConnectionModel& model_;
    QList<QMetaProperty> properties_;
};

// One published value changes (the core's pick moves, nothing else) and the
// one signal reaches N listeners; N = 0 is the change alone.
void BM_ChangeFanOut(benchmark::State& state) {
    Rig rig(3);
    const CoreObservation answers[] = {observation(3, 0), observation(3, 1)};
    // Only the pick differs between the two answers.
    CoreObservation moved = answers[0];
    moved.picks = answers[1].picks;
    const CoreObservation steps[] = {answers[0], moved};
    rig.model().take(steps[1]);
    std::deque<Listener> listeners;
    for (int i = 0; i < state.range(0); ++i) listeners.emplace_back(rig.model());
    std::size_t next = 0;
    for (auto _ : state) {
        rig.model().take(steps[next]);
        next ^= 1;
    }
    for (const Listener& l : listeners)
        if (l.reads != int(state.iterations())) state.SkipWithError("a change was not heard once");
    state.counters["properties"] = ConnectionModel::staticMetaObject.propertyCount() -
                                   ConnectionModel::staticMetaObject.propertyOffset();
}
BENCHMARK(BM_ChangeFanOut)->ArgName("listeners")->Arg(0)->Arg(1)->Arg(4)->Arg(16)->Arg(64);

}  // namespace

int main(int argc, char** argv) {
    return vesk::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
