// The connection as the application's owner drives it: the phase and the
// few flags its rules read, the requests of its menu commands and opened
// links, and the owner's hooks, which the connection calls itself. The
// connection model implements it in the program; tests script it.
#pragma once

#include "ConnectionKinds.h"
#include "GameRoutes.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace vesk {

class BoosterConnection;
class ConnectionModel;

class AppConnection {
public:
    using PhaseKind = ConnectionKinds::PhaseKind;

    virtual ~AppConnection() = default;

    // The owner's hooks, each set once by the owner (capturing it weakly);
    // an unset one is a no-op.
    std::function<void()> onExitChanged;
    std::function<void()> onConnected;
    std::function<void()> onForgotOurs;
    // Asked at the start of every connect: true when an update takes over.
    std::function<bool()> updateFirst;
    // A game in play or the booster in view holds back reconnects.
    std::function<bool()> gamesBusy;
    // Asked on the connect road before the core's document is written; the
    // start goes on when the task ends and carries the routes it returns.
    // The booster looks for games again when its last look is too old to
    // route a start by. Unset: the start takes the routes it holds.
    std::function<QCoro::Task<GameRoutes>()> routesForStart;
    // Routes known already, without a wait.
    static QCoro::Task<GameRoutes> ready(GameRoutes routes) { co_return routes; }

    virtual PhaseKind phase() const = 0;
    // Starting or waiting for the user's approval.
    virtual bool isBusy() const = 0;
    // No setup is stored and none is being added.
    virtual bool needsSetup() const = 0;
    virtual bool adding() const = 0;
    virtual bool hasCabinet() const = 0;
    // The stored setup link is this one (the same address).
    virtual bool isCurrent(const QString& link) const = 0;

    virtual void connect() = 0;
    virtual void toggle() = 0;
    virtual void openCabinet() = 0;
    // Adds a setup link; `found`: it came from the clipboard offer.
    virtual void take(const QString& link, bool found, std::function<void(bool)> done) = 0;
    // Keeps a setup link of the service's own that the cinema page reported.
    virtual void remember(const QString& link) = 0;
    // The setup-freshness check of the application's timer.
    virtual QCoro::Task<void> keepFresh() = 0;
    // The games' routes every tunnel start writes into the stored
    // configuration. New routes never restart a running tunnel by
    // themselves: they take effect at the next start. When the game in play
    // ends, a region restart held for it is looked at again.
    virtual void setGameRoutes(const GameRoutes& routes) = 0;

    // The same connection as the game booster reads it.
    virtual BoosterConnection& forBooster() = 0;
    // The model itself, for the connection panel; none in tests.
    virtual ConnectionModel* model() = 0;
};

}  // namespace vesk
