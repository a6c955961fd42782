// The game booster's model: which catalogue games are installed, which game
// (catalogue or the user's own) runs now and since when, the region choices
// and the game art cache; the user's own games (BoosterOwnGames), the last
// game played (LastGameRecord), the latency series of the games entrance
// (BoosterSpark) and the games' starts with what is said of them
// (BoosterStarts) are kept by parts of their own. It publishes a change
// counter and the last-game card; everything it shows is computed by the
// kit's BoosterBoard from a snapshot the model fills.
//
// One-second loop: the timer's own work is a counter and two hooks; every
// 30th second (every 5th while the window or the panel is seen) a detection
// pass looks for running games on a worker thread, and scans the launchers'
// files again when the catalogue changed or the last scan is 300 s old.
// The seconds between do nothing, so the timer sleeps through them: it is
// set for the next second that has work, and not at all while there is
// nothing to look for and nothing in view. The seconds still count from the
// start, so a pass falls on the same seconds as with a firing every second.
// The games' routes follow from what the last pass found, the own games and
// the region choices; the model announces them whenever they change
// (gameRoutesChanged) and the owner hands them to the connection, which
// holds them. A start takes its routes from routesForStart(), which looks
// for games again when the last full look is too old to route a start by.
#pragma once

#include "BoosterOwnGames.h"
#include "BoosterSpark.h"
#include "BoosterStarts.h"
#include "DesktopGames.h"
#include "LastGameRecord.h"

#include "connection/BoosterConnection.h"
#include "connection/GameRoutes.h"

#include "base/Clock.h"
#include "booster/BoosterArt.h"
#include "booster/BoosterBoard.h"
#include "booster/BoosterCustomGame.h"
#include "booster/BoosterLastGame.h"
#include "booster/FoundGame.h"
#include "core/CoreDocument.h"
#include "core/GameRoute.h"
#include "service/HttpTransport.h"
#include "setup/ServerProfile.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace vesk {

class BoosterModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(bool hasLastGame READ hasLastGame NOTIFY lastGameChanged)

public:
    // Where the model's outside world comes from; tests replace each part.
    struct Services {
        // The user-defaults store ("booster.*" keys, "booster.effects").
        QSettings* defaults = nullptr;
        std::shared_ptr<DesktopGames> games;
        std::shared_ptr<quelt::Clock> clock = quelt::Clock::system();
        std::shared_ptr<quelt::Sleeper> sleeper = quelt::Sleeper::system();
        // The full detection of installed games (file reads; runs only in
        // `background`).
        std::function<QList<quelt::FoundGame>(const QList<quelt::ServerProfile::Game>&)> detect;
        // Runs work off the GUI thread; by default the global pool.
        std::function<void(std::function<void()>)> background;
        // The art and icon cache folder.
        QString cacheRoot;
        // The content host's origin that serves "/s/games/".
        QString artOrigin;
        // The transport of art downloads.
        quelt::HttpTransport::Send send;
        // The desktop's file chooser for an own game: the chosen path, or
        // nothing when the user cancelled.
        std::function<QCoro::Task<std::optional<QString>>()> chooseApp;
        // Whether the one-second timer runs (tests drive second() themselves).
        bool runTimer = true;
    };

    BoosterModel(BoosterConnection& connection, Services services, QObject* parent = nullptr);
    ~BoosterModel() override;

    // ---- published ----
    int revision() const { return revision_; }
    const std::optional<quelt::BoosterLastGame>& lastGame() const { return last_.card(); }
    bool hasLastGame() const { return last_.card().has_value(); }

    // Owner hooks: the booster window is in view; the connection panel is
    // shown. Both answer false until the owner sets them.
    std::function<bool()> windowVisible = [] { return false; };
    std::function<bool()> panelVisible = [] { return false; };

    BoosterConnection& connection() const { return connection_; }
    // The catalogue games of the stored setup (none for a foreign setup).
    QList<quelt::ServerProfile::Game> catalog() const;
    const QList<quelt::FoundGame>& found() const { return found_; }
    const std::optional<QString>& playing() const { return playing_; }
    // A game is in play: the one in `playing`, or one whose catalogue went
    // away while it ran, until a pass sees it end.
    bool inPlay() const { return playing_.has_value() || lost_.has_value(); }
    const QList<quelt::BoosterCustomGame>& custom() const { return ownGames_.games(); }
    const QMap<QString, QString>& customIcons() const { return ownGames_.icons(); }
    const QMap<QString, quelt::BoosterArt>& serverArt() const { return serverArt_; }
    const QMap<QString, QString>& regionChoice() const { return regionChoice_; }
    const QList<int>& spark() const { return spark_.points(); }
    std::optional<QString> lastID() const { return last_.id(); }
    std::optional<QDateTime> lastAt() const { return last_.at(); }
    std::optional<QDateTime> runAt() const { return runAt_; }
    // A region chosen during play waits: the connection holds its restart.
    bool regionPending() const { return connection_.regionPending(); }
    bool detecting() const { return busy_; }
    int ticks() const { return ticks_; }
    // The second (counted from the start) the timer is set for, or nothing
    // while it rests.
    std::optional<int> dueSecond() const;
    // The board that changed() refills; the booster window renders from it.
    quelt::BoosterBoard& board() { return board_; }

    // ---- the loop ----
    // One detection pass (a full scan when forced).
    void tick(bool force);
    // The timer's action, once a second.
    void second();
    // The window or the panel may have come into view or left it: the timer
    // is set again for what is now due. The owner calls it on every showing.
    void lookAgain();
    // The first second after `now` whose firing has work: the next 5th while
    // seen (the core's refresh every 10th falls on them too), the next 30th
    // while there are games to look for or a result to clear, else none.
    static std::optional<int> nextDue(int now, bool seen, bool looksForGames);

    // ---- routes and regions ----
    // The routes as last announced.
    const GameRoutes& gameRoutes() const { return routes_; }
    // The routes a start carries: they rest on a full detection of the
    // current catalogue made at most 60 s ago, run first when none is; they
    // are announced too before the task ends.
    QCoro::Task<GameRoutes> routesForStart();
    // Whether a start has to wait for a full detection first.
    bool detectionStaleForStart() const;
    // The games' routes of a catalogue and its installed games, and of the
    // own games (their program folders), in the regions `board` gives.
    static QList<quelt::GameRoute> routesFor(const quelt::BoosterBoard& board,
                                             const QList<quelt::FoundGame>& found,
                                             const QList<quelt::BoosterCustomGame>& custom);
    void setRegion(const QString& id, const QString& region);
    // Refills a board with the model's and the connection's state.
    void fill(quelt::BoosterBoard& board);

    // ---- play, boost, own games ----
    // Starts a game; true when the start was handed to the system. The game
    // counts as played at once, or, through a launcher that hands it over,
    // once that launcher has not refused it within its hand-over; a refusal
    // becomes the notice (BoosterStarts).
    bool play(const QString& id) { return starts_.play(id); }
    // Starts a game through the games' route: after a new connection, or at
    // once when the route is up or cannot come up by this request; a game
    // that starts without the route says so in the notice (BoosterStarts).
    bool boost(const QString& id) { return starts_.boost(id); }
    void addCustom();
    // The rest of addCustom() once a path is chosen.
    void addCustomPath(const QString& chosen);
    void removeCustom(const QString& id);
    // Why the last chosen program was not taken as an own game, until the
    // user does something else on the page.
    const std::optional<QString>& refusal() const { return ownGames_.refusal(); }

    // What the user is told about a start asked for (BoosterStarts).
    using Notice = BoosterStarts::Notice;
    std::optional<Notice> notice() const { return starts_.notice(); }
    // The user did something else: the refusal and the notices that stand
    // go (a boost waiting for the approval keeps its notice).
    void dismissNotices();

    // Owner hook: shows the user where the connection is approved (the
    // connection panel with its approval card). Does nothing until set.
    std::function<void()> showApproval = [] {};

    // The folder whose programs belong to an own game, or nothing.
    std::optional<QString> customFolder(const QString& id) const { return ownGames_.folder(id); }

    // Key of a catalogue: its ids joined with ",".
    static QString catalogKey(const QList<quelt::ServerProfile::Game>& catalog);

signals:
    void revisionChanged();
    void lastGameChanged();
    void gameRoutesChanged(const vesk::GameRoutes& routes);
    // A detection pass has handed its result over.
    void passEnded();

private:
    struct Via {
        std::optional<QString> tag;
        std::optional<int> ms;
        std::optional<double> loss;
    };

    void changed();
    // Sets the timer for the next second that has work, or stops it.
    void plan();
    void fire();
    // What a detection pass hands back.
    struct Pass {
        std::optional<QList<quelt::FoundGame>> found;  // after a full detection
        QString key;
        QStringList lookedFor;  // the ids of the games it looked for
        std::optional<QString> playing;
        std::optional<quelt::ServerProfile::Game> playingGame;  // when a catalogue game
        bool lostRuns = false;  // the game that went with its catalogue still runs
    };
    void apply(Pass pass);
    // The game in play went away with its catalogue while it may still run.
    void loseTrack();
    // Announces the routes of the model's present state when they changed.
    void announce();
    // A pass for a new catalogue: now, or right after the one under way.
    void reroute();
    QMap<QString, quelt::BoosterPick> regionPicks() const;
    QSet<QString> regionsAvailable();
    Via via() const;
    // What the regions of the routes are read from.
    quelt::BoosterBoard regionBoard(const QList<quelt::ServerProfile::Game>& catalog);
    QString gameName(const QString& id) const;
    // How a found or own game is started, or nothing for another id.
    std::optional<quelt::FoundGame::Launch> launchOf(const QString& id) const;
    // When the connection came up, while it is on.
    std::optional<QDateTime> connectedSince() const;
    QCoro::Task<void> downloadBatch(QStringList missing, QList<quelt::ServerProfile::Game> catalog);
    QCoro::Task<void> chooseAndAdd();

public:
    // Art cache: fetch what the catalogue needs, rescan, clean.
    void loadServerArt();

private:
    BoosterConnection& connection_;
    Services services_;

    int revision_ = 0;
    LastGameRecord last_;
    QList<quelt::FoundGame> found_;
    std::optional<QDateTime> foundAt_;
    QString foundKey_;
    std::optional<QString> playing_;
    std::optional<QDateTime> runAt_;
    // The catalogue record and folders of the game in play, to keep looking
    // for it should its catalogue go away.
    struct Watched {
        quelt::ServerProfile::Game game;
        QList<quelt::FoundGame> found;
    };
    std::optional<Watched> playingGame_;
    std::optional<Watched> lost_;
    BoosterSpark spark_;
    int ticks_ = 0;
    QTimer timer_;
    double startedAt_ = 0;  // the monotonic clock at the start
    int due_ = 0;           // the second the timer is set for
    bool busy_ = false;
    bool again_ = false;  // a pass is wanted once the one under way ends
    GameRoutes routes_;
    QMetaObject::Connection watching_;
    BoosterOwnGames ownGames_;
    QMap<QString, quelt::BoosterArt> serverArt_;
    bool artLoading_ = false;
    QString artKey_;
    std::optional<QDateTime> artTriedAt_;
    QMap<QString, QString> regionChoice_;
    QString regionsFor_;
    QSet<QString> regionsCached_;
    quelt::BoosterBoard board_;
    BoosterStarts starts_;
};

}  // namespace vesk
