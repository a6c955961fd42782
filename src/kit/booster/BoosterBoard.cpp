/*
 * Turns the snapshot's fields into the page view and the last-game card. Both rest on the same
 * lookups for a game: region() settles where it goes, pick() which node is shown for that region,
 * pictures() which files illustrate it. view() joins catalogue and own games into cards, fills the
 * page-wide lines and ends with hero(), while lastGame() describes a single game. Page pictures
 * pass through art(), which swaps local paths for keys and so makes view() and hero() change the
 * board.
 */
#include "booster/BoosterBoard.h"

#include "base/Localized.h"
#include "booster/GamePhrases.h"

namespace quelt {

namespace {

const QString autoRegion = QStringLiteral("auto");
const QString ruRegion = QStringLiteral("ru");

// The regions that have their own entry in regionPicks as far as pick() is concerned; "auto" and
// "ru" are not among them.
bool isRegional(const QString& region) {
    return region == u"eu" || region == u"asia";
}

// Points into the list itself, so the result holds only until that list is changed. With duplicate
// ids the first one wins.
template <typename T>
const T* firstWithId(const QList<T>& list, const QString& id) {
    for (const T& item : list)
        if (item.id == id) return &item;
    return nullptr;
}

QString restartText() {
    return quelt::tr("связь переподключилась — перезапусти игру, если висит");
}
QString turnOnText() {
    return quelt::tr("запущена — включи связь, чтобы ускорить");
}

}  // namespace

// ---- tables ------------------------------------------------------------------

const QMap<QString, QString>& BoosterBoard::sourceWord() {
    static const QMap<QString, QString> table{
        {QStringLiteral("steam"), quelt::tr("нашлась в Steam")},
        {QStringLiteral("riot"), quelt::tr("нашлась в Riot Client")},
        {QStringLiteral("bnet"), quelt::tr("нашлась в Battle.net")},
        {QStringLiteral("roblox"), quelt::tr("нашлась на компьютере")},
        {QStringLiteral("app"), quelt::tr("нашлась на компьютере")},
    };
    return table;
}

const QMap<QString, QString>& BoosterBoard::regionNames() {
    static const QMap<QString, QString> table{
        {QStringLiteral("auto"), quelt::tr("Авто")},
        {QStringLiteral("eu"), quelt::tr("Европа")},
        {QStringLiteral("asia"), quelt::tr("Азия")},
        {QStringLiteral("ru"), quelt::tr("Россия · напрямую")},
    };
    return table;
}

const QStringList& BoosterBoard::regionOrder() {
    static const QStringList order{QStringLiteral("auto"), QStringLiteral("eu"),
                                   QStringLiteral("asia"), QStringLiteral("ru")};
    return order;
}

// ---- per-game rules ------------------------------------------------------------

const ServerProfile::Game* BoosterBoard::catalogGame(const QString& id) const {
    return firstWithId(catalog, id);
}
const FoundGame* BoosterBoard::foundGame(const QString& id) const {
    return firstWithId(found, id);
}
const BoosterCustomGame* BoosterBoard::customGame(const QString& id) const {
    return firstWithId(custom, id);
}

// A game that is only in `found` has no name here, and without a name neither the hero nor the
// last-game card shows it.
std::optional<QString> BoosterBoard::name(const std::optional<QString>& id) const {
    if (!id) return std::nullopt;
    if (const auto* g = catalogGame(*id)) return g->name;
    if (const auto* c = customGame(*id)) return c->name;
    return std::nullopt;
}

GameFinder::Pictures BoosterBoard::pictures(const QString& id) const {
    // An own game has at most its icon; found files and the service's art are not consulted for
    // it, even under the same id.
    if (customGame(id)) {
        const auto icon = customIcons.constFind(id);
        return {{}, {}, {}, icon == customIcons.cend() ? std::nullopt : std::optional(*icon)};
    }
    const FoundGame* f = foundGame(id);
    const auto s = serverArt.constFind(id);
    const BoosterArt* server = s == serverArt.cend() ? nullptr : &*s;
    // Art found on this computer wins over the service's.
    const auto either = [](const std::optional<QString>& local,
                           const std::optional<QString>* remote) {
        return local ? local : (remote ? *remote : std::nullopt);
    };
    GameFinder::Pictures p;
    // The header has no fallback, because the service's art carries none.
    p.header = f ? f->header : std::nullopt;
    p.hero = either(f ? f->hero : std::nullopt, server ? &server->hero : nullptr);
    p.cover = either(f ? f->cover : std::nullopt, server ? &server->cover : nullptr);
    p.logo = either(f ? f->logo : std::nullopt, server ? &server->logo : nullptr);
    return p;
}

std::optional<QString> BoosterBoard::art(const std::optional<QString>& path) {
    if (!path || path->isEmpty()) return std::nullopt;
    if (const auto it = artKeys.constFind(*path); it != artKeys.cend()) return *it;
    // Entries are never removed here, so the map's size plus one is always a fresh number: the
    // first two files get "vesk-art:1" and "vesk-art:2", and asking for the first again returns
    // its old key. Both maps must grow together, or a key would lead to no file.
    const QString key = QStringLiteral("vesk-art:") + QString::number(artKeys.size() + 1);
    artKeys.insert(*path, key);
    artPaths.insert(key, *path);
    return key;
}

bool BoosterBoard::canPlay(const QString& id) const {
    return foundGame(id) || customGame(id);
}

bool BoosterBoard::canRU(const QString& id) const {
    const auto* g = catalogGame(id);
    return g && g->ru == true;
}

// The user's choice comes first, then the catalogue's region, then "auto". A region that is not in
// regionsAvailable is passed over at either step, so a stored choice can outlive its region
// without being applied.
QString BoosterBoard::region(const QString& id) const {
    if (const auto choice = regionChoice.constFind(id);
        choice != regionChoice.cend() && regionsAvailable.contains(*choice)) {
        // "ru" counts only for a game that allows it. If it was chosen for one that does not, and
        // the catalogue says "asia" and that is available, the answer is "asia".
        if (*choice != ruRegion || canRU(id)) return *choice;
    }
    if (const auto* g = catalogGame(id);
        g && g->region && isRegional(*g->region) && regionsAvailable.contains(*g->region))
        return *g->region;
    return autoRegion;
}

QList<BoosterView::RegionOption> BoosterBoard::regionOptions(
    const std::optional<QString>& id) const {
    QList<BoosterView::RegionOption> options;
    for (const QString& r : regionOrder()) {
        if (!regionsAvailable.contains(r)) continue;
        // Without an id the list is for the whole page, and "ru" stays in whenever it is
        // available; for one game it must be allowed by the catalogue, so own games are not
        // offered it unless the catalogue lists their id too.
        if (r == ruRegion && id && !canRU(*id)) continue;
        options.append({r, regionNames().value(r), std::nullopt});
    }
    return options;
}

// Every region but "eu" and "asia" gets the via node, "ru" included, although its games go direct.
// Callers therefore test for "ru" before they use the result.
std::optional<BoosterBoard::ShownNode> BoosterBoard::pick(const QString& region) const {
    if (isRegional(region)) {
        const auto it = regionPicks.constFind(region);
        if (it == regionPicks.cend()) return std::nullopt;
        return ShownNode{it->tag.value_or(it->node), it->ms, it->loss};
    }
    if (!viaTag) return std::nullopt;
    return ShownNode{*viaTag, viaMs, viaLoss};
}

// The path to a region in two parts: to the node, then from the node to the region. Unlike pick(),
// it looks "auto" up in regionPicks too and does not fall back to the via node. Nothing is
// returned while the connection or the games switch is off.
std::optional<BoosterView::Legs> BoosterBoard::legs(const QString& region) const {
    if (!connOn || !gamesOn) return std::nullopt;
    if (region == ruRegion) return BoosterView::Legs{.direct = true};
    const auto it = regionPicks.constFind(region);
    if (it == regionPicks.cend() || it->node.isEmpty()) return std::nullopt;
    BoosterView::Legs legs;
    legs.node = it->node;
    // A latency of zero or less is treated as not measured, here and wherever a latency is shown.
    if (it->ms && *it->ms > 0) legs.nodeMs = it->ms;
    if (const auto r = gameRegions.constFind(region); r != gameRegions.cend()) {
        legs.region = r->name;
        // Round-trip times are listed under nodeKey, not under the display name, so a node without
        // an entry leaves regionMs unset.
        if (const auto rtt = r->rtt.constFind(it->nodeKey); rtt != r->rtt.cend())
            legs.regionMs = *rtt;
    }
    return legs;
}

bool BoosterBoard::reconnectedDuringGame() const {
    if (!playing || !runAt || !connSince) return false;
    // Game started at 12:00:00 and connection up at 12:00:05 gives 5000, so true; exactly 3000 is
    // still false. A connection older than the game gives a negative number and false.
    return runAt->msecsTo(*connSince) > 3000;
}

// ---- the last-game card ----------------------------------------------------------

QString BoosterBoard::agoOrLastGame() const {
    return lastAt ? GameFinder::ago(*lastAt, now) : quelt::tr("последняя игра");
}

std::optional<BoosterLastGame> BoosterBoard::lastGame() const {
    // A running game takes the place of the last one; if its name is unknown there is no card at
    // all, and lastID is not tried instead.
    const std::optional<QString> id = playing ? playing : lastID;
    if (!id) return std::nullopt;
    const auto gameName = name(id);
    if (!gameName) return std::nullopt;
    const GameFinder::Pictures p = pictures(*id);
    const bool running = playing.has_value();
    const QString r = region(*id);
    const QString last = agoOrLastGame();

    QString note = last;
    if (running) {
        // Tested before pick(), which would return the via node for "ru" as well.
        if (connOn && gamesOn && r == ruRegion) {
            note = reconnectedDuringGame() ? restartText() : regionNames().value(ruRegion);
        } else if (const auto q = connOn && gamesOn ? pick(r) : std::nullopt) {
            if (reconnectedDuringGame())
                note = restartText();
            else if (q->ms && *q->ms > 0)
                note = quelt::tr("ускоряется · %lld мс", qint64(*q->ms));
            else
                note = quelt::tr("ускоряется");
        } else if (connOn && hasRoute && !gamesOn) {
            // With the connection on and a route present, the missing piece is the games switch,
            // so the note names that rather than the connection.
            note = quelt::tr("запущена · «Игры» выключены");
        } else {
            note = turnOnText();
        }
    }
    return BoosterLastGame{*id, *gameName, p.header, p.hero, p.logo, note, running, canPlay(*id)};
}

// ---- the page view ---------------------------------------------------------------

QList<BoosterView::RegionOption> BoosterBoard::withLegs(
    QList<BoosterView::RegionOption> options) const {
    for (auto& option : options) option.legs = legs(option.id);
    return options;
}

BoosterView BoosterBoard::view() {
    BoosterView v;

    v.conn.on = connOn;
    v.conn.word = word.isEmpty() ? quelt::tr("Не подключено") : word;
    v.conn.server = server;
    if (serverMs && *serverMs > 0) v.conn.ms = serverMs;
    // Once the connection is on, the busy mark is left unset even if connBusy is still true.
    if (connBusy && !connOn) v.conn.busy = true;

    // The first unmet condition decides the line: no route, with or without a catalogue, then the
    // games switch. Only after those does it matter whether any regional servers exist.
    if (!hasRoute && catalog.isEmpty())
        v.sub = quelt::tr("Ускоритель работает с настройкой Vesk: добавь её в «Связи»");
    else if (!hasRoute)
        v.sub = quelt::tr("В настройке пока нет игровых серверов — обнови её чуть позже");
    else if (!gamesOn)
        v.sub = quelt::tr("«Игры» выключены: игры идут, как всё остальное");
    else if (regionsAvailable.contains(QStringLiteral("eu")) ||
             regionsAvailable.contains(QStringLiteral("asia")))
        v.sub =
            quelt::tr("Каждая игра идёт лучшим путём к своим серверам, всё остальное — как обычно");
    else
        v.sub =
            quelt::tr("Игры идут по самому быстрому игровому серверу, всё остальное — как обычно");
    v.hasRoute = hasRoute;
    v.gamesOn = gamesOn;

    struct Entry {
        QString id;
        QString name;
        std::optional<QString> source;
        bool own;
    };
    QList<Entry> entries;
    entries.reserve(catalog.size() + custom.size());
    for (const auto& g : catalog) {
        const FoundGame* f = foundGame(g.id);
        entries.append({g.id, g.name, f ? std::optional(f->source) : std::nullopt, false});
    }
    // The source "custom" is always set, so an own game is never shown as missing; its note comes
    // from `own`, not from the table of sources.
    for (const auto& c : custom) entries.append({c.id, c.name, QStringLiteral("custom"), true});

    QList<BoosterView::Card> rest;
    for (const Entry& e : entries) {
        BoosterView::Card card;
        card.id = e.id;
        card.name = e.name;
        const GameFinder::Pictures p = pictures(e.id);
        card.art = art(p.header);
        card.hero = art(p.hero);
        card.cover = art(p.cover);
        card.logo = art(p.logo);
        const QString r = region(e.id);
        // "auto" is left out, so an unset card region means the automatic choice.
        if (r != autoRegion) card.region = r;
        if (canRU(e.id)) card.ru = true;
        if (e.own) card.custom = true;
        if (!e.source) {
            card.state = QStringLiteral("missing");
            card.note = quelt::tr("не найдена на компьютере");
            card.canPlay = false;
        } else {
            card.state = QStringLiteral("installed");
            card.canPlay = true;
            card.note = e.own ? quelt::tr("своя игра")
                              : sourceWord().value(*e.source, quelt::tr("нашлась на компьютере"));
            // The time of the last run replaces the line about where the game was found, but not
            // for the game that is running now.
            if (lastID == e.id && lastAt && playing != e.id)
                card.note = GameFinder::ago(*lastAt, now);
        }
        // Runs after the installed or missing state was set and overrides state and note, so a
        // catalogue game that was not found but is running still shows as playing.
        if (playing == e.id) {
            card.state = QStringLiteral("playing");
            if (!connOn || !gamesOn) {
                card.note = quelt::tr("запущена");
            } else if (r == ruRegion) {
                card.note = quelt::tr("напрямую, мимо наших серверов");
            } else if (const auto q = pick(r)) {
                card.note = q->ms && *q->ms > 0
                                ? quelt::tr("через %@ · %lld мс", q->node, qint64(*q->ms))
                                : quelt::tr("через %@", q->node);
            } else {
                card.note = quelt::tr("запущена");
            }
        }
        // The state is read before the card is moved from. A running game belongs here even
        // without a source.
        if (e.source || card.state == u"playing")
            v.mine.append(std::move(card));
        else
            rest.append(std::move(card));
    }
    // Playable games come first, each group keeping its order. With A missing, B found and own
    // game C, `mine` is B, C and `all` is B, C, A.
    v.all = v.mine + rest;

    // The summary counts what the lists show as playable here (found, own or
    // running), and only while games really go through the service: a
    // catalogue game not on this computer, or any game with the connection
    // or the games switch off, is not being sped up.
    if (!v.mine.isEmpty() && connOn && gamesOn && hasRoute) {
        const qint64 n = v.mine.size();
        v.note = quelt::tr(
            "ускоряется %lld %@", n,
            GameFinder::plural(n, quelt::tr("игра"), quelt::tr("игры"), quelt::tr("игр")));
    }

    if (hasRoute && !regionsAvailable.isEmpty()) v.regions = withLegs(regionOptions(std::nullopt));

    v.hero = hero();
    return v;
}

// Describes the running game, or else the last one. The node, latency, loss, spark and text are
// filled only while a game runs; a last game gets its pictures, regions and legs.
BoosterView::Hero BoosterBoard::hero() {
    BoosterView::Hero h;
    const bool isPlaying = playing.has_value();
    const std::optional<QString> id = isPlaying ? playing : lastID;
    const auto gameName = name(id);
    if (!id || !gameName) {
        h.mode = QStringLiteral("none");
        h.text =
            quelt::tr("Vesk сам видит, когда ты играешь, и ведёт игру по самому быстрому серверу.");
        h.canPlay = false;
        return h;
    }
    h.mode = isPlaying ? QStringLiteral("playing") : QStringLiteral("last");
    h.id = id;
    h.name = gameName;
    const GameFinder::Pictures p = pictures(*id);
    // Falls back to the header when there is no wide picture.
    h.art = art(p.hero ? p.hero : p.header);
    h.logo = art(p.logo);
    h.canPlay = canPlay(*id);
    // Whole seconds since the epoch, with the milliseconds cut off.
    if (isPlaying && runAt) h.since = runAt->toMSecsSinceEpoch() / 1000;

    const QString r = region(*id);
    const std::optional<ShownNode> q = pick(r);
    // "ru" needs no node to count as routed; any other region does, so it stays false until pick()
    // has one.
    const bool routed = connOn && gamesOn && (r == ruRegion || q);

    if (hasRoute) {
        const auto options = withLegs(regionOptions(id));
        if (!options.isEmpty()) h.regions = options;
        h.region = r;
        h.legs = legs(r);
        if (regionPending && isPlaying) h.regionPending = true;
    }

    if (isPlaying) {
        // The test for "ru" keeps the via node's name and figures off a game that goes direct.
        if (routed && r != ruRegion && q) {
            h.via = q->node;
            if (q->ms && *q->ms > 0) h.ms = q->ms;
            h.loss = q->loss;
            if (!spark.isEmpty()) h.spark = spark;
        }
        // A routed game without a late connection leaves the text unset. The branches below then
        // name the first thing that stops it: connection, switch, or no node picked yet.
        if (routed) {
            if (reconnectedDuringGame())
                h.text = quelt::tr(
                    "Связь переподключилась, когда игра уже шла. Если она зависла — перезапусти "
                    "её.");
        } else if (!connOn) {
            h.text = quelt::tr("Игра запущена, но не ускоряется: включи связь.");
        } else if (!gamesOn) {
            h.text = quelt::tr("Игра запущена, но «Игры» выключены — она идёт, как всё остальное.");
        } else {
            h.text = quelt::tr("Игра запущена, выбираю самый быстрый игровой сервер…");
        }
    }
    return h;
}

}  // namespace quelt
