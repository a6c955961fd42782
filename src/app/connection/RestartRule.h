// The games' routes every tunnel start carries, and the one rule for
// restarting a running tunnel: a restart drops every open connection of the
// user for a moment. Its causes are these:
//  - the causes of RestartCause (restarts()): the games switch and a
//    changed setup while on or starting; a region and an own game only
//    while on with games routing in use. A region chosen while a game is in
//    play waits until that play ends, and every start takes it in;
//  - the user's pin of an entrance (ConnectionModel::choose()), while on or
//    starting;
//  - the approval card's press while on over a service of another build
//    (ConnectionModel::approve()), which replaces the service;
//  - an update that takes over a connect, a restart's included
//    (AppConnection::updateFirst): the updated program is started with
//    "--connect" and connects again.
// Games found or lost, and own games removed, are not causes: they take
// effect at the next start.
#pragma once

#include "ConnectionKinds.h"
#include "GameRoutes.h"

#include "core/CoreDocument.h"

#include <QObject>
#include <QString>

#include <optional>

namespace vesk {

class RestartRule : public QObject {
    Q_OBJECT

public:
    using Cause = ConnectionKinds::RestartCause;
    using PhaseKind = ConnectionKinds::PhaseKind;

    using QObject::QObject;

    // The routes the booster last handed over. When the game in play ends,
    // a region waiting for it is due: pendingRegionDue() tells.
    void setRoutes(const GameRoutes& routes);
    const GameRoutes& routes() const { return routes_; }
    // A region waits for the game in play to end.
    bool regionPending() const { return regionPending_; }

    // Whether `cause` restarts a tunnel in a phase of kind `phase` now;
    // `gamesRouted`: the games route is in the configuration and games
    // routing is on. A region waits instead while a game is in play.
    bool restarts(Cause cause, PhaseKind phase, bool gamesRouted);

    // What a start sends: the stored configuration (`config`, its document
    // `document`) with the games' routes written in, or as it is stored
    // when anything is amiss. The start takes every waiting region in.
    QString startWith(const QString& config, std::optional<quelt::CoreDocument> document);
    // Whether the running tunnel's start routed a program (a folder or a
    // process name): routes handed over after its document was written
    // reach only the next start.
    bool startCarries(const QString& program) const;

signals:
    // regionPending() changed.
    void changed();
    void pendingRegionDue();

private:
    void setRegionPending(bool pending);

    GameRoutes routes_;
    bool regionPending_ = false;
    QList<quelt::GameRoute> started_;  // what the last start wrote
};

}  // namespace vesk
