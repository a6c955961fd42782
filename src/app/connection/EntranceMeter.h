// The measurements of the setup's entrances: the core's answers while the
// tunnel is on (health, the balancers' picks and the pings they give), and
// sweeps of direct probes while it is off, at most one per 20 s unless forced.
// The connection model owns one and decides when probing is allowed.
#pragma once

#include "CoreObservation.h"
#include "EntranceHealth.h"
#include "EntrancePing.h"

#include "base/Clock.h"
#include "core/XrayConfig.h"
#include "setup/ServerProfile.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class EntranceMeter : public QObject {
    Q_OBJECT

public:
    // The direct probe of one entrance (milliseconds), nothing when silent.
    using Ping =
        std::function<QCoro::Task<std::optional<int>>(quelt::XrayConfig::ProbeTarget, double)>;

    EntranceMeter(Ping ping, std::shared_ptr<quelt::Clock> clock,
                  std::shared_ptr<quelt::Sleeper> sleeper, QObject* parent = nullptr);

    // Asked before every probe of a sweep: a connection under way ends it.
    std::function<bool()> mayProbe;

    const QMap<QString, EntranceHealth>& health() const { return health_; }
    const QMap<QString, EntrancePing>& pings() const { return pings_; }
    const QMap<QString, QString>& balancerPicks() const { return balancerPicks_; }
    bool isMeasuring() const { return isMeasuring_; }

    // Starts a sweep over `list` unless one runs or (without `force`) one
    // began less than 20 s ago.
    void measure(bool force, const QList<quelt::ServerProfile::Entrance>& list,
                 const std::optional<quelt::CoreDocument>& document);
    // Applies one answer of the core to the entrances of `list`.
    void take(const CoreObservation& observation,
              const QList<quelt::ServerProfile::Entrance>& list);
    // The tunnel went down: the core's answers no longer hold.
    void forgetCore();
    void forgetPings();

    // The ping an answer of the core gives an entrance.
    static EntrancePing pingFor(const EntranceHealth& health);

signals:
    void changed();

private:
    template <typename T>
    void publish(T& field, T value);
    QCoro::Task<void> sweep(QList<quelt::ServerProfile::Entrance> list,
                            QMap<QString, quelt::XrayConfig::ProbeTarget> targets);

    Ping ping_;
    std::shared_ptr<quelt::Clock> clock_;
    std::shared_ptr<quelt::Sleeper> sleeper_;

    QMap<QString, EntranceHealth> health_;
    QMap<QString, EntrancePing> pings_;
    QMap<QString, QString> balancerPicks_;
    bool isMeasuring_ = false;
    std::optional<double> lastMeasure_;  // monotonic seconds
};

}  // namespace vesk
