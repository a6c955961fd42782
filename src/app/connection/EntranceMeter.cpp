/*
 * Merges two sources of latency into one map keyed by entrance id: take() folds in what the core
 * reports, and measure() starts a coroutine that probes the listed entrances one after another.
 * State that listeners can read changes through publish(), so changed() means a real difference.
 * The sweep checks after each wait that the meter still exists.
 */
#include "EntranceMeter.h"

#include <QPointer>

namespace vesk {

namespace {

// At most one sweep per 20 s unless forced; 4 s per entrance and a short
// breath between entrances.
constexpr double sweepPause = 20;
constexpr double probeTimeout = 4.0;
constexpr double probeBreath = 0.45;

}  // namespace

EntranceMeter::EntranceMeter(Ping ping, std::shared_ptr<quelt::Clock> clock,
                             std::shared_ptr<quelt::Sleeper> sleeper, QObject* parent)
    : QObject(parent),
      ping_(std::move(ping)),
      clock_(std::move(clock)),
      sleeper_(std::move(sleeper)) {}

template <typename T>
void EntranceMeter::publish(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    emit changed();
}

EntrancePing EntranceMeter::pingFor(const EntranceHealth& health) {
    if (health.alive) {
        // The round trip wins when there is one; anything below 2 becomes 1, so a live entrance
        // with rtt 0 and ms 0 gives 1.
        const int ms = health.rtt > 0 ? health.rtt : health.ms;
        return EntrancePing::ms(ms < 2 ? 1 : ms);
    }
    return health.tried == 0 ? EntrancePing::measuring() : EntrancePing::silent();
}

void EntranceMeter::take(const CoreObservation& observation,
                         const QList<quelt::ServerProfile::Entrance>& list) {
    publish(health_, observation.entrances);
    publish(balancerPicks_, observation.picks);
    // Starts from the held pings, so an entrance the core left out keeps its last one.
    QMap<QString, EntrancePing> next = pings_;
    for (const auto& entrance : list) {
        const auto it = health_.constFind(entrance.id);
        if (it != health_.constEnd()) next.insert(entrance.id, pingFor(*it));
    }
    publish(pings_, std::move(next));
}

void EntranceMeter::forgetCore() {
    publish(health_, {});
    publish(balancerPicks_, {});
}

void EntranceMeter::forgetPings() {
    publish(pings_, {});
}

void EntranceMeter::measure(bool force, const QList<quelt::ServerProfile::Entrance>& list,
                            const std::optional<quelt::CoreDocument>& document) {
    if (isMeasuring_) return;
    const double now = clock_->monotonic();
    // Counted from the start of the last sweep: one begun at 100 s blocks an unforced call at 119
    // s, but not at 120 s.
    if (!force && lastMeasure_ && now - *lastMeasure_ < sweepPause) return;
    lastMeasure_ = now;
    // Raised before the call: the coroutine runs at once up to its first wait, and with nothing to
    // probe it lowers the flag before returning.
    publish(isMeasuring_, true);
    sweep(list, document ? quelt::XrayConfig::probeTargets(*document)
                         : QMap<QString, quelt::XrayConfig::ProbeTarget>{});
}

QCoro::Task<void> EntranceMeter::sweep(QList<quelt::ServerProfile::Entrance> list,
                                       QMap<QString, quelt::XrayConfig::ProbeTarget> targets) {
    QPointer<EntranceMeter> self(this);
    const auto ping = ping_;
    const auto sleeper = sleeper_;
    for (const auto& entrance : list) {
        if (mayProbe && !mayProbe()) break;
        const auto target = targets.constFind(entrance.id);
        if (target == targets.constEnd()) continue;
        QMap<QString, EntrancePing> next = pings_;
        next.insert(entrance.id, EntrancePing::measuring());
        publish(pings_, std::move(next));
        const std::optional<int> ms = co_await ping(*target, probeTimeout);
        if (!self) co_return;
        // Read anew, since take() or forgetPings() may have changed the map during the probe.
        next = pings_;
        next.insert(entrance.id, ms ? EntrancePing::ms(*ms) : EntrancePing::silent());
        publish(pings_, std::move(next));
        co_await sleeper->sleep(probeBreath);
        if (!self) co_return;
    }
    publish(isMeasuring_, false);
}

}  // namespace vesk
