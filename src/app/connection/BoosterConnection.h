// What the game booster's board reads of the connection: the phase and its
// published values, the stored setup, and the subscription to the
// connection's changes; and the requests of the booster page's buttons
// (connect, toggle, games switch, one core reading) and of its own causes
// for a restart. The games' routes go the other way, as a value the owner
// hands from the booster to the connection. The connection model implements
// it in the program; tests script it.
#pragma once

#include "ConnectionKinds.h"

#include "core/CoreDocument.h"
#include "core/XrayConfig.h"
#include "setup/ServerProfile.h"

#include <QDateTime>
#include <QMap>
#include <QMetaObject>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace vesk {

class BoosterConnection {
public:
    using Phase = ConnectionKinds::PhaseKind;
    using RestartCause = ConnectionKinds::RestartCause;

    virtual ~BoosterConnection() = default;

    virtual Phase phase() const = 0;
    // When the current connection came up; none while the tunnel is off.
    virtual std::optional<QDateTime> since() const = 0;
    // starting or approving.
    virtual bool isBusy() const = 0;
    // The phase as a word for the power button; none without a setup.
    virtual std::optional<QString> word() const = 0;
    virtual QString serverTitle() const = 0;
    virtual std::optional<int> serverMs() const = 0;
    virtual std::optional<quelt::XrayConfig::GamesRoute> gamesRoute() const = 0;
    virtual bool gamesOn() const = 0;
    // The entrance the games balancer uses now.
    virtual std::optional<quelt::ServerProfile::Entrance> gamesVia() const = 0;
    virtual QList<quelt::ServerProfile::Entrance> entrances() const = 0;
    // The measured latency of an entrance, when its ping is a measured value.
    virtual std::optional<int> pingMs(const QString& entranceId) const = 0;
    // Balancer tag → id of the entrance it uses now.
    virtual QMap<QString, QString> balancerPicks() const = 0;
    virtual std::optional<double> loss(const quelt::ServerProfile::Entrance& entrance) const = 0;

    // The stored setup: its record, when it was stored and its core
    // configuration, read. The pointer lives until the next change.
    virtual const quelt::ServerProfile* profile() const = 0;
    virtual std::optional<QDateTime> refreshedAt() const = 0;
    virtual std::optional<quelt::CoreDocument> document() const = 0;

    virtual void connect() = 0;
    virtual void toggle() = 0;
    virtual void refreshCore() = 0;
    virtual void setGames(bool on) = 0;
    // Asks for a restart of the running tunnel for `cause`; the connection
    // alone decides whether one happens. True when the tunnel restarts now.
    virtual bool restartFor(RestartCause cause) = 0;
    // A region restart waits for the game in play to end; the booster shows
    // the region chosen as waiting while this is true.
    virtual bool regionPending() const = 0;
    // Whether the running tunnel's start routed a program (a folder or a
    // process name).
    virtual bool startCarries(const QString& program) const = 0;

    // Calls `changed` (in `context`'s thread) after every change of the
    // connection's state; the connection lets `context` outlive nothing.
    virtual QMetaObject::Connection watch(QObject* context, std::function<void()> changed) = 0;
};

}  // namespace vesk
