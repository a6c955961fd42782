// The booster's game starts: a game started at once, or started by a boost
// once a new connection is up, and what the user is told about a start.
//
// A boost turns games routing on and connects (or restarts the tunnel for
// the route) and then waits for a new connection, at most `boostWait`
// seconds from the press: the game starts when the connection is up with a
// new start time, has failed, has no setup, or when the time is over; a
// connection that is off (an approval stopped included) may still come up
// in that time. While the wait sees the connection waiting for the user's
// approval, the user is shown where to approve it (showApproval(), and the
// approval notice). A boost pressed while the approval is already awaited
// starts the game at once: it cannot run through the route, so the approval
// is shown and the start says so. Every game that starts without its route
// says so in the notice; a notice that the approval is still awaited goes
// once it no longer is.
#pragma once

#include "DesktopGames.h"

#include "connection/BoosterConnection.h"

#include "base/Clock.h"
#include "booster/FoundGame.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class BoosterStarts : public QObject {
    Q_OBJECT

public:
    // What the user is told about a start asked for: where to approve the
    // connection a boost waits for (while it waits), a game that started
    // without its route, a game whose launcher refused it. The last two
    // stand until the user does something else, or starts that game again.
    struct Notice {
        enum class Kind { approval, unboosted, failed };
        Kind kind = Kind::failed;
        QString id;  // the game
        QString text;
        // The same in a few words, for the panel's card of the game.
        QString brief;
        bool operator==(const Notice&) const = default;
    };

    // What the starts ask of the booster model; they tell it by signals.
    struct Games {
        // How a game of the model is started, or nothing for an id the model
        // does not have (found installed, or the user's own).
        std::function<std::optional<quelt::FoundGame::Launch>(const QString& id)> launch;
        // A game's name as the user knows it.
        std::function<QString(const QString& id)> name;
    };

    BoosterStarts(BoosterConnection& connection, std::shared_ptr<DesktopGames> desktop,
                  std::shared_ptr<quelt::Clock> clock, std::shared_ptr<quelt::Sleeper> sleeper,
                  Games games, QObject* parent = nullptr);

    // How long a boost waits for the new connection, in seconds.
    double boostWait = 25.0;
    // How long a launcher that hands the game over (the desktop's URL
    // opener, flatpak) has to fail it, in seconds: one that fails within
    // this failed the game; one that stays longer stays with its game.
    // Only this while the start is not yet counted, so it is short; it is
    // long beside the fraction of a second such a launcher takes to refuse
    // on a quiet machine.
    static constexpr double handOverTime = 10.0;

    // Starts a game; true when the start was handed to the system. The game
    // counts as played (played()) as soon as its own program runs, and
    // when it goes through a launcher that hands it over, once that
    // launcher ended well, stayed past its hand-over or the game is seen
    // running; a launcher that failed within its hand-over is told as the
    // game's failure and nothing counts as played.
    bool play(const QString& id);
    // Starts a game through the games' route (see above); true when the
    // start was handed to a wait, else the result of play().
    bool boost(const QString& id);
    // Starts a game once a connection newer than `since` is up, or the wait
    // is over.
    void playAfterNewConnection(std::optional<QDateTime> since, const QString& id);
    // The game is gone: its wait starts nothing and what was said of it goes.
    void forget(const QString& id);
    // The game is seen running: a start of it still within its launcher's
    // hand-over has started.
    void running(const QString& id);

    std::optional<Notice> notice() const;
    // The user did something else: a notice that stands goes (a boost
    // waiting for the approval keeps its own); true when one went.
    bool dismiss();

signals:
    // The game asked for at `at` has started.
    void played(const QString& id, const QDateTime& at);
    // Something the model shows changed.
    void changed();
    // Shows the user where the connection is approved.
    void showApproval();

private:
    // How a wait for a new connection ended.
    enum class WaitEnd { connected, failed, noSetup, notApproved, stillApproving, timedOut, gone };
    QCoro::Task<WaitEnd> waitForNewConnection(std::optional<QDateTime> since, QString id);
    QCoro::Task<void> startAfterWait(std::optional<QDateTime> since, QString id);
    // Starts a game; `unboosted`: why it goes without its route, told once
    // it started; `untilApproved`: the why is that the approval is still
    // awaited, and it stands only while it is.
    bool start(const QString& id, std::optional<QString> unboosted, bool untilApproved = false);
    // A notice of an approval no longer awaited goes.
    void approvalSettled();
    void launchFailed(const QString& id, const platform::LaunchFailure& failure);
    // A start made, until it is decided: while its launcher hands the game
    // over (until it ends, stays past handOverTime, or the game is seen
    // running).
    struct Launching {
        int number = 0;
        QDateTime at;
        std::optional<QString> unboosted;
        // The why is that the approval is still awaited.
        bool untilApproved = false;
        // Its launcher hands the game over (known once the start returned).
        bool handingOver = false;
        // How its launcher ended, when it ended within the start.
        std::optional<std::optional<platform::LaunchFailure>> ended;
    };
    void answered(const QString& id, int number, std::optional<platform::LaunchFailure> failure);
    // A launcher still there after its hand-over time has handed over.
    QCoro::Task<void> decideAfterHandOver(QString id, int number);
    void started(const QString& id, const Launching& launching);

    BoosterConnection& connection_;
    std::shared_ptr<DesktopGames> desktop_;
    std::shared_ptr<quelt::Clock> clock_;
    std::shared_ptr<quelt::Sleeper> sleeper_;
    Games games_;
    // The games whose start waits for a new connection, each with the
    // number of its wait (a later play or wait of the game ends the earlier).
    QMap<QString, int> waiting_;
    int waits_ = 0;
    // The game a wait holds while the connection waits for the approval.
    std::optional<QString> approvalFor_;
    std::optional<Notice> notice_;
    // notice_ tells that the approval is still awaited.
    bool noticeUntilApproved_ = false;
    QMap<QString, Launching> launching_;
    int launches_ = 0;
};

}  // namespace vesk
