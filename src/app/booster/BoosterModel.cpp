#include "BoosterModel.h"

#include "BoosterArtCache.h"

#include "booster/GameFinder.h"
#include "booster/GamePaths.h"
#include "core/XrayConfig.h"
#include "desktop/SettingsKeys.h"
#include "setup/ServerNodeName.h"

#include "BuildSettings.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QPointer>
#include <QSettings>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vesk {

namespace {

using quelt::BoosterBoard;
using quelt::BoosterCustomGame;
using quelt::FoundGame;
using quelt::GameRoute;
using Game = quelt::ServerProfile::Game;
using Phase = BoosterConnection::Phase;

const QString keyRegions{SettingsKeys::boosterRegions};

constexpr double fullScanAge = 300;  // seconds a full detection stays fresh
constexpr double startScanAge = 60;  // seconds a full detection may route a start
constexpr double artRetry = 60;

double secondsBetween(const QDateTime& from, const QDateTime& to) {
    return double(from.msecsTo(to)) / 1000.0;
}

void runOnPool(std::function<void()> work) {
    QThreadPool::globalInstance()->start([work = std::move(work)] {
        // Detection is background work: it yields to everything else.
        QThread* self = QThread::currentThread();
        const QThread::Priority before = self->priority();
        self->setPriority(QThread::LowPriority);
        work();
        self->setPriority(before == QThread::InheritPriority ? QThread::NormalPriority : before);
    });
}

// The outside world's parts the caller left unset, as the program has them.
BoosterModel::Services completed(BoosterModel::Services services) {
    if (!services.games) services.games = std::make_shared<DesktopGames>();
    if (!services.detect)
        services.detect = [](const QList<Game>& catalog) {
            return quelt::GameFinder::detect(catalog, quelt::GamePaths::system(QDir::homePath()));
        };
    if (!services.background) services.background = runOnPool;
    if (services.cacheRoot.isEmpty()) services.cacheRoot = BoosterArtCache::cacheRoot();
    if (services.artOrigin.isEmpty())
        services.artOrigin = u"https://"_s + quelt::BuildSettings::contentHost();
    if (!services.send) services.send = quelt::HttpTransport::live();
    return services;
}

}  // namespace

BoosterModel::BoosterModel(BoosterConnection& connection, Services services, QObject* parent)
    : QObject(parent),
      connection_(connection),
      services_(completed(std::move(services))),
      last_(services_.defaults),
      ownGames_(services_.defaults, services_.cacheRoot),
      starts_(connection, services_.games, services_.clock, services_.sleeper,
              BoosterStarts::Games{
                  .launch = [this](const QString& id) { return launchOf(id); },
                  .name = [this](const QString& id) { return gameName(id); },
              }) {
    QObject::connect(&starts_, &BoosterStarts::played, this,
                     [this](const QString& id, const QDateTime& at) {
                         last_.remember(id, at);
                         changed();
                     });
    QObject::connect(&starts_, &BoosterStarts::changed, this, [this] { changed(); });
    QObject::connect(&starts_, &BoosterStarts::showApproval, this, [this] { showApproval(); });
    if (QSettings* d = services_.defaults) {
        if (const QVariant regions = d->value(keyRegions);
            regions.typeId() == QMetaType::QVariantMap) {
            QMap<QString, QString> choice;
            bool ok = true;
            const QVariantMap map = regions.toMap();
            for (auto it = map.cbegin(); it != map.cend() && ok; ++it) {
                if (it.value().typeId() != QMetaType::QString)
                    ok = false;
                else
                    choice.insert(it.key(), it.value().toString());
            }
            if (ok) regionChoice_ = choice;
        }
    }

    // After the connection has applied its change.
    watching_ = connection_.watch(this, [this] {
        QMetaObject::invokeMethod(this, &BoosterModel::changed, Qt::QueuedConnection);
    });
    startedAt_ = services_.clock->monotonic();
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, &BoosterModel::fire);
    tick(true);
    plan();
}

BoosterModel::~BoosterModel() {
    QObject::disconnect(watching_);
}

QList<Game> BoosterModel::catalog() const {
    const quelt::ServerProfile* profile = connection_.profile();
    if (!profile || profile->foreign || !profile->games) return {};
    return *profile->games;
}

QString BoosterModel::catalogKey(const QList<Game>& catalog) {
    QStringList ids;
    ids.reserve(catalog.size());
    for (const Game& g : catalog) ids.append(g.id);
    return ids.join(u',');
}

// ---- the loop -------------------------------------------------------------------------------

void BoosterModel::changed() {
    fill(board_);
    if (last_.show(board_.lastGame())) emit lastGameChanged();
    ++revision_;
    emit revisionChanged();
    // The catalogue, the own games or what was found may have come or gone.
    plan();
    // A new catalogue (a setup stored or replaced) is looked for at once:
    // the next tunnel start needs its routes.
    if (const QList<Game> games = catalog(); !games.isEmpty() && catalogKey(games) != foundKey_)
        reroute();
}

void BoosterModel::second() {
    ++ticks_;
    const bool seen = windowVisible() || panelVisible();
    if (ticks_ % 30 == 0 || (seen && ticks_ % 5 == 0)) tick(false);
    if (ticks_ % 10 == 0 && windowVisible() && connection_.phase() == Phase::on)
        connection_.refreshCore();
}

std::optional<int> BoosterModel::nextDue(int now, bool seen, bool looksForGames) {
    const int step = seen ? 5 : looksForGames ? 30 : 0;
    if (step == 0) return std::nullopt;
    return (now / step + 1) * step;
}

std::optional<int> BoosterModel::dueSecond() const {
    if (!timer_.isActive()) return std::nullopt;
    return due_;
}

void BoosterModel::lookAgain() {
    plan();
}

void BoosterModel::plan() {
    if (!services_.runTimer) return;
    const double elapsed = services_.clock->monotonic() - startedAt_;
    const int now = std::max(ticks_, int(std::max(0.0, elapsed)));
    const bool seen = windowVisible() || panelVisible();
    // A pass with neither catalogue nor own games only clears a result, or
    // watches a game in play whose catalogue went away.
    const bool looks =
        !ownGames_.isEmpty() || !found_.isEmpty() || inPlay() || !catalog().isEmpty();
    const std::optional<int> next = nextDue(now, seen, looks);
    if (!next) {
        timer_.stop();
        return;
    }
    if (timer_.isActive() && due_ == *next) return;
    due_ = *next;
    timer_.start(int(std::max(0.0, std::ceil((*next - elapsed) * 1000))));
}

// The seconds slept through had nothing to do; the count catches up with the
// second the timer was set for, which then runs as it always does.
void BoosterModel::fire() {
    ticks_ = std::max(ticks_, due_ - 1);
    second();
    plan();
}

void BoosterModel::tick(bool force) {
    const QList<Game> games = catalog();
    const bool nothing = games.isEmpty() && ownGames_.isEmpty();
    if (nothing) {
        // A pass under way saw games: what it found is stale when it ends.
        again_ = busy_;
        const bool clear = !found_.isEmpty() || playing_;
        if (playing_) loseTrack();
        // Without a running tunnel no restart waits for the game.
        if (connection_.phase() != Phase::on) lost_.reset();
        found_.clear();
        playing_.reset();
        announce();
        if (clear) changed();
        // Only the game that may still run is looked for, among the running
        // programs: nothing is detected.
        if (!lost_) return;
    }
    if (busy_) return;
    again_ = false;
    const QString key = catalogKey(games);
    const QDateTime now = services_.clock->now();
    const bool full = !nothing && (force || key != foundKey_ || !foundAt_ ||
                                   secondsBetween(*foundAt_, now) > fullScanAge);
    if (!nothing) loadServerArt();

    QStringList lookedFor;
    for (const Game& g : games) lookedFor.append(g.id);
    for (const BoosterCustomGame& c : ownGames_.games()) lookedFor.append(c.id);
    busy_ = true;
    QPointer<BoosterModel> self(this);
    services_.background([self, games, found = found_, custom = ownGames_.forMatching(), key, full,
                          lookedFor, lost = lost_, detect = services_.detect,
                          desktop = services_.games] {
        Pass pass{std::nullopt, key, lookedFor, std::nullopt, std::nullopt, false};
        const QList<FoundGame> list = full ? detect(games) : found;
        if (full) pass.found = list;
        const QStringList running = desktop->running();
        pass.playing = quelt::GameFinder::playing(games, list, running);
        if (pass.playing) {
            for (const Game& g : games)
                if (g.id == *pass.playing) {
                    pass.playingGame = g;
                    break;
                }
        } else {
            pass.playing = quelt::GameFinder::playing(custom, running);
        }
        pass.lostRuns = lost && quelt::GameFinder::playing({lost->game}, lost->found, running);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, pass = std::move(pass)]() mutable {
                if (self) self->apply(std::move(pass));
            },
            Qt::QueuedConnection);
    });
}

void BoosterModel::loseTrack() {
    // Only a running tunnel has a restart to hold for the game.
    if (connection_.phase() == Phase::on && playingGame_ && playingGame_->game.id == playing_)
        lost_ = playingGame_;
    playingGame_.reset();
}

void BoosterModel::reroute() {
    if (busy_)
        again_ = true;
    else
        tick(false);
}

// The routes are a few list walks over what the model holds; the file reads
// behind `found_` were done by a pass on the worker.
void BoosterModel::announce() {
    const QList<Game> games = catalog();
    GameRoutes routes{routesFor(regionBoard(games), found_, ownGames_.forMatching()), inPlay()};
    if (routes == routes_) return;
    routes_ = std::move(routes);
    emit gameRoutesChanged(routes_);
}

bool BoosterModel::detectionStaleForStart() const {
    const QList<Game> games = catalog();
    if (games.isEmpty()) return false;
    return catalogKey(games) != foundKey_ || !foundAt_ ||
           secondsBetween(*foundAt_, services_.clock->now()) > startScanAge;
}

QCoro::Task<GameRoutes> BoosterModel::routesForStart() {
    QPointer<BoosterModel> self(this);
    while (self && self->detectionStaleForStart()) {
        // A pass under way may be a short one or for another catalogue: the
        // look is made again once it has ended.
        if (!self->busy_) self->tick(true);
        if (!self->busy_) break;
        co_await qCoro(self.data(), &BoosterModel::passEnded);
    }
    if (!self) co_return GameRoutes{};
    self->announce();
    co_return self ? self->routes_ : GameRoutes{};
}

void BoosterModel::apply(Pass pass) {
    busy_ = false;
    const QDateTime now = services_.clock->now();
    bool change = false;
    if (pass.found) {
        change = *pass.found != found_;
        found_ = std::move(*pass.found);
        foundAt_ = now;
        foundKey_ = pass.key;
    }
    if (lost_ && (pass.playing == lost_->game.id || !pass.lostRuns)) {
        // Seen again with its catalogue back, or seen to have ended.
        const bool ended = pass.playing != lost_->game.id;
        lost_.reset();
        if (ended && !pass.playing) {
            change = true;
        }
    }
    if (pass.playing != playing_) {
        // A game that the pass did not look for has not ended: it went away
        // with its catalogue, and its connection is kept while it may run.
        if (playing_ && !pass.lookedFor.contains(*playing_)) loseTrack();
        playing_ = pass.playing;
        playingGame_.reset();
        if (pass.playingGame) {
            QList<FoundGame> folders;
            for (const FoundGame& f : found_)
                if (f.id == *playing_) folders.append(f);
            playingGame_ = Watched{*pass.playingGame, folders};
        }
        if (playing_) {
            runAt_ = now;
            change = true;
        } else {
            runAt_.reset();
            // The game is over: the connection takes a region chosen during
            // it once it hears that no game is in play (below).
            change = true;
        }
    }
    // A game seen running has started, whatever its launcher answers later.
    if (playing_) starts_.running(*playing_);
    if (playing_ && last_.dueFor(*playing_, now)) {
        last_.remember(*playing_, now);
        change = true;
    }
    const Via v = via();
    spark_.add(v.tag, v.ms, now);
    QPointer<BoosterModel> self(this);
    announce();
    if (!self) return;
    if (change) changed();
    if (again_) tick(false);
    emit passEnded();
}

// ---- routes and regions --------------------------------------------------------------------

QList<GameRoute> BoosterModel::routesFor(const BoosterBoard& board, const QList<FoundGame>& found,
                                         const QList<BoosterCustomGame>& custom) {
    QList<GameRoute> routes;
    for (const Game& game : board.catalog) {
        GameRoute r;
        if (board.regionChoice.contains(game.id)) r.programs = game.process;
        for (const FoundGame& f : found)
            if (f.id == game.id) {
                r.programs += f.folders;
                break;
            }
        r.region = board.region(game.id);
        routes.append(r);
    }
    // Own games come as the matcher sees them: their program folder as path.
    for (const BoosterCustomGame& c : custom)
        routes.append(GameRoute{{c.path}, board.region(c.id)});
    routes.removeIf([](const GameRoute& r) { return r.programs.isEmpty(); });
    return routes;
}

BoosterBoard BoosterModel::regionBoard(const QList<Game>& catalog) {
    BoosterBoard board;
    board.catalog = catalog;
    board.regionChoice = regionChoice_;
    board.regionsAvailable = regionsAvailable();
    return board;
}

void BoosterModel::setRegion(const QString& id, const QString& region) {
    BoosterBoard board;
    fill(board);
    if (!board.name(id)) return;
    if (regionChoice_.value(id) == region && regionChoice_.contains(id)) return;
    bool offered = false;
    for (const auto& option : board.regionOptions(id)) offered = offered || option.id == region;
    if (!offered) return;
    regionChoice_.insert(id, region);
    if (QSettings* d = services_.defaults) {
        QVariantMap map;
        for (auto it = regionChoice_.cbegin(); it != regionChoice_.cend(); ++it)
            map.insert(it.key(), it.value());
        d->setValue(keyRegions, map);
    }
    // Whether and when the tunnel restarts is the connection's rule; a
    // restart it holds for the game in play shows as waiting.
    announce();
    connection_.restartFor(BoosterConnection::RestartCause::region);
    changed();
}

QSet<QString> BoosterModel::regionsAvailable() {
    const auto at = connection_.refreshedAt();
    const QString key = QString::number(at ? at->toMSecsSinceEpoch() : 0);
    if (key == regionsFor_) return regionsCached_;
    regionsFor_ = key;
    const std::optional<quelt::CoreDocument> config = connection_.document();
    regionsCached_ = config ? quelt::XrayConfig::gameRegionsAvailable(*config) : QSet<QString>{};
    return regionsCached_;
}

QMap<QString, quelt::BoosterPick> BoosterModel::regionPicks() const {
    QMap<QString, quelt::BoosterPick> out;
    if (connection_.phase() != Phase::on) return out;
    const auto route = connection_.gamesRoute();
    const QMap<QString, QString> picks = connection_.balancerPicks();
    const QList<quelt::ServerProfile::Entrance> entrances = connection_.entrances();
    const std::pair<QString, QString> table[] = {
        {u"auto"_s, route ? route->balancer : quelt::CoreVocabulary::gamesBalancer.toString()},
        {u"eu"_s, quelt::CoreVocabulary::gamesEuropeBalancer.toString()},
        {u"asia"_s, quelt::CoreVocabulary::gamesAsiaBalancer.toString()},
    };
    for (const auto& [region, balancer] : table) {
        const QString pick = picks.value(balancer);
        if (pick.isEmpty()) continue;
        const auto entrance = std::find_if(entrances.cbegin(), entrances.cend(),
                                           [&](const auto& e) { return e.id == pick; });
        if (entrance == entrances.cend()) continue;
        QString name;
        if (const auto label = quelt::ServerNodeName::of(entrance->node, entrances))
            name = label->flag ? *label->flag + u' ' + label->name : label->name;
        else
            name = quelt::ServerNodeName::split(entrance->tag).name;
        out.insert(region, quelt::BoosterPick{name, entrance->node, entrance->tag,
                                              connection_.pingMs(entrance->id),
                                              connection_.loss(*entrance)});
    }
    return out;
}

BoosterModel::Via BoosterModel::via() const {
    const auto entrance = connection_.gamesVia();
    if (!entrance) return {};
    return Via{entrance->tag, connection_.pingMs(entrance->id), connection_.loss(*entrance)};
}

std::optional<QDateTime> BoosterModel::connectedSince() const {
    return connection_.phase() == Phase::on ? connection_.since() : std::nullopt;
}

void BoosterModel::fill(BoosterBoard& b) {
    const Phase phase = connection_.phase();
    const quelt::ServerProfile* profile = connection_.profile();
    b.catalog = catalog();
    b.found = found_;
    b.serverArt = serverArt_;
    b.custom = ownGames_.games();
    b.customIcons = ownGames_.icons();
    b.regionChoice = regionChoice_;
    b.gameRegions = profile && profile->gameRegions
                        ? *profile->gameRegions
                        : QMap<QString, quelt::ServerProfile::GameRegion>{};
    b.regionsAvailable = regionsAvailable();
    b.regionPicks = regionPicks();
    b.regionPending = connection_.regionPending();
    b.playing = playing_;
    b.lastID = last_.id();
    b.lastAt = last_.at();
    b.runAt = runAt_;
    b.spark = spark_.points();
    b.connOn = phase == Phase::on;
    b.connBusy = connection_.isBusy();
    b.connSince = connectedSince();
    b.word = connection_.word().value_or(QString());
    b.server = phase == Phase::noSetup ? std::nullopt : std::optional(connection_.serverTitle());
    b.serverMs = connection_.serverMs();
    b.hasRoute = connection_.gamesRoute().has_value();
    b.gamesOn = b.hasRoute && connection_.gamesOn();
    const Via v = via();
    b.viaTag = v.tag;
    b.viaMs = v.ms;
    b.viaLoss = v.loss;
    b.now = services_.clock->now();
}

// ---- play, boost and own games ------------------------------------------------------------

QString BoosterModel::gameName(const QString& id) const {
    for (const Game& g : catalog())
        if (g.id == id) return g.name;
    if (const auto own = ownGames_.game(id)) return own->name;
    return id;
}

std::optional<FoundGame::Launch> BoosterModel::launchOf(const QString& id) const {
    for (const FoundGame& f : found_)
        if (f.id == id) return f.launch;
    if (const auto own = ownGames_.game(id)) return FoundGame::Launch::app(own->path, {});
    return std::nullopt;
}

void BoosterModel::addCustom() {
    chooseAndAdd();
}

QCoro::Task<void> BoosterModel::chooseAndAdd() {
    if (!services_.chooseApp) co_return;
    QPointer<BoosterModel> self(this);
    const auto chosen = co_await services_.chooseApp();
    if (self && chosen) self->addCustomPath(*chosen);
}

void BoosterModel::addCustomPath(const QString& chosen) {
    const auto taken = ownGames_.take(chosen);
    if (!taken) {
        if (taken.error() == BoosterOwnGames::NotTaken::refused) changed();
        return;
    }
    const auto& [id, folder] = *taken;
    changed();
    announce();

    // A game is routed only by a start made after its folder went out
    // with the routes: one added, or added while a start had already
    // written its document, waits for a new connection when the connection
    // restarts for it. One the running start routes starts at once.
    const auto since = connection_.since();
    if (!connection_.startCarries(folder) &&
        connection_.restartFor(BoosterConnection::RestartCause::ownGameAdded))
        starts_.playAfterNewConnection(since, id);
    else
        play(id);
}

void BoosterModel::dismissNotices() {
    const bool refused = ownGames_.dismissRefusal();
    const bool dismissed = starts_.dismiss();
    if (refused || dismissed) changed();
}

void BoosterModel::removeCustom(const QString& id) {
    if (!ownGames_.remove(id)) return;
    last_.forget(id);
    if (playing_ == id) playing_.reset();
    starts_.forget(id);
    changed();
    // Its route goes at the next start: a removal restarts nothing. With the
    // game in play gone, a region restart held for it may go ahead.
    announce();
}

// ---- art -----------------------------------------------------------------------------------

void BoosterModel::loadServerArt() {
    if (artLoading_) return;
    const QList<Game> games = catalog();
    const QString key = BoosterArtCache::artKey(games);
    const QDateTime now = services_.clock->now();
    if (key == artKey_ && artTriedAt_ && secondsBetween(*artTriedAt_, now) < artRetry) return;
    serverArt_ = BoosterArtCache::scan(services_.cacheRoot, games);
    const QStringList missing = BoosterArtCache::missing(services_.cacheRoot, games);
    const QString before = std::exchange(artKey_, key);
    if (missing.isEmpty()) {
        if (key != before) BoosterArtCache::clean(services_.cacheRoot, games);
        return;
    }
    artTriedAt_ = now;
    artLoading_ = true;
    downloadBatch(missing, games);
}

QCoro::Task<void> BoosterModel::downloadBatch(QStringList missing, QList<Game> games) {
    QPointer<BoosterModel> self(this);
    const QString origin = services_.artOrigin;
    const QString root = services_.cacheRoot;
    const auto send = services_.send;
    for (const QString& path : missing)
        co_await BoosterArtCache::download(origin, path, root, send);
    if (!self) co_return;
    artLoading_ = false;
    BoosterArtCache::clean(root, games);
    serverArt_ = BoosterArtCache::scan(root, games);
    changed();
}

}  // namespace vesk
