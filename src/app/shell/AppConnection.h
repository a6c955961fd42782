// The connection as the application's owner drives it: the phase and the
// few flags its rules read, the requests of its menu commands and opened
// links, and the owner's hooks. The connection model stands behind it in the
// program (LiveConnection); tests script it.
#pragma once

#include "connection/ConnectionModel.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace vesk {

class BoosterConnection;

class AppConnection {
public:
    using PhaseKind = ConnectionModel::PhaseKind;

    virtual ~AppConnection() = default;

    // The owner's hooks, handed on to the model; an unset one is a no-op.
    std::function<void()> onExitChanged;
    std::function<void()> onConnected;
    std::function<void()> onForgotOurs;
    // Asked at the start of every connect: true when an update takes over.
    std::function<bool()> updateFirst;
    // A game in play or the booster in view holds back reconnects.
    std::function<bool()> gamesBusy;
    // Awaited by every tunnel start before it writes the games' routes.
    std::function<QCoro::Task<void>()> routesForStart;
    // A wait that is over at once.
    static QCoro::Task<void> noWait() { co_return; }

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
    // The games' routes the booster announced, for every tunnel start.
    virtual void setGameRoutes(const GameRoutes& routes) = 0;

    // The same connection as the game booster reads it.
    virtual BoosterConnection& forBooster() = 0;
    // The model itself, for the connection panel; none in tests.
    virtual ConnectionModel* model() = 0;
};

}  // namespace vesk
