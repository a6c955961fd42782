/*
 * Checks the state behind a page of games: plain fields go in, and region choices, picture keys,
 * the last-game card and the page view come out. The first tests ask single rules, the later ones
 * render the view and compare its parts or its exact JSON. Several start from one common board
 * with a running game and change only the fields their case is about. Rendering leaves a trace: it
 * hands out picture keys that stay in the board and are used again by the next render.
 */
#include "booster/BoosterBoard.h"

#include "TestSupport.h"

#include <QJsonDocument>

#include <functional>

using namespace quelt;
using Launch = FoundGame::Launch;

namespace {

// Turns the expected JSON into an object, so that key order and spacing don't matter in a
// comparison. A typing mistake in the literal is reported with its text, instead of showing up
// only as a puzzling mismatch with an empty object.
QJsonObject object(const char* text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.object();
}

// A fixed "now" keeps notes such as "5 мин назад" independent of the real clock.
const QDateTime t0 = QDateTime(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);

// Leaves the region and the permission for "ru" at their defaults; a test that needs them sets
// them on the returned game.
ServerProfile::Game catalogGame(const char* id, const char* name) {
    return ServerProfile::Game{.id = id, .name = name};
}

// The four empty fields after "steam" are header, hero, cover and logo, in this order, so a game
// made here has no local pictures.
FoundGame steamGame(const char* id) {
    return FoundGame{id, "steam", {}, {}, {}, {}, Launch::url("steam://rungameid/1"), {}};
}

// One catalogue game "g" (default region eu, "ru" allowed), found by Steam,
// playing, while connected with games on.
BoosterBoard playingBoard() {
    BoosterBoard b;
    auto g = catalogGame("g", "Game");
    g.region = "eu";
    g.ru = true;
    b.catalog = {g};
    b.found = {steamGame("g")};
    b.regionsAvailable = {"auto", "eu", "ru"};
    // The 35 ms belong to the country "de" within "eu". They become the second leg's latency only
    // when the region's pick names that same country.
    b.gameRegions = {{"eu", {"Европа", "games-eu", {{"de", 35}}}}};
    b.playing = "g";
    // The game started ten minutes ago and the connection an hour ago. This order matters: a
    // connection younger than the game would turn the texts into the reconnection warning.
    b.runAt = t0.addSecs(-600);
    b.connOn = true;
    b.connSince = t0.addSecs(-3600);
    b.hasRoute = true;
    b.gamesOn = true;
    b.now = t0;
    return b;
}

}  // namespace

// ---- the rules -----------------------------------------------------------------

TEST(BoosterBoard, DefaultBoardRules) {
    // An empty board answers each of these questions with "nothing", and a region with "auto", so
    // callers need no check for a board that isn't filled yet.
    BoosterBoard b;
    EXPECT_EQ(b.lastGame(), std::nullopt);
    EXPECT_EQ(b.name(QStringLiteral("x")), std::nullopt);
    EXPECT_EQ(b.region("x"), "auto");
    EXPECT_TRUE(b.regionOptions(std::nullopt).isEmpty());
    EXPECT_EQ(b.legs("eu"), std::nullopt);
    EXPECT_EQ(b.pick("auto"), std::nullopt);
    EXPECT_FALSE(b.reconnectedDuringGame());
}

TEST(BoosterBoard, ArtKeysAreHandedOutOnce) {
    BoosterBoard b;
    // Keys are numbered from 1 in the order in which paths are first asked for, and a path asked
    // for again keeps its number. An empty or missing path takes no number.
    EXPECT_EQ(b.art(QStringLiteral("/a.jpg")), "vesk-art:1");
    EXPECT_EQ(b.art(QStringLiteral("/b.jpg")), "vesk-art:2");
    EXPECT_EQ(b.art(QStringLiteral("/a.jpg")), "vesk-art:1");
    EXPECT_EQ(b.art(QString()), std::nullopt);
    EXPECT_EQ(b.art(std::nullopt), std::nullopt);
    EXPECT_EQ(b.artKeys,
              (QMap<QString, QString>{{"/a.jpg", "vesk-art:1"}, {"/b.jpg", "vesk-art:2"}}));
    // The second map is the exact inverse of the first, so a key can be led back to its file. The
    // two have to change together.
    EXPECT_EQ(b.artPaths,
              (QMap<QString, QString>{{"vesk-art:1", "/a.jpg"}, {"vesk-art:2", "/b.jpg"}}));
    BoosterBoard copy = b;
    // The copy goes on counting from the two keys it took over, hence 3.
    EXPECT_EQ(copy.art(QStringLiteral("/c.jpg")), "vesk-art:3");
    EXPECT_EQ(b.artKeys.size(), 2) << "a copy's keys are its own";
}

TEST(BoosterBoard, PicturesPreferLocalArtAndOwnGamesHaveOnlyTheirIcon) {
    BoosterBoard b;
    b.catalog = {catalogGame("g", "G")};
    // The local header and cover are set and hero and logo are empty, so the expected pictures mix
    // both sources: each picture falls back to the server's by itself, not the set as a whole.
    b.found = {{"g", "steam", "/l/header.jpg", {}, "/l/cover.jpg", {}, Launch::url("x"), {}}};
    // The order here is cover, hero, logo, unlike the found game's header, hero, cover, logo.
    b.serverArt = {{"g", {"/s/cover.jpg", "/s/hero.jpg", "/s/logo.png"}},
                   {"my-1", {"/s/c", "/s/h", "/s/l"}}};
    b.custom = {{"my-1", "Mine", "/opt/mine"}};
    b.customIcons = {{"my-1", "/icons/mine.png"}};
    EXPECT_EQ(b.pictures("g"), (GameFinder::Pictures{"/l/header.jpg", "/s/hero.jpg", "/l/cover.jpg",
                                                     "/s/logo.png"}));
    // The server's pictures for "my-1" are passed over, and its icon takes the logo's place.
    EXPECT_EQ(b.pictures("my-1"), (GameFinder::Pictures{{}, {}, {}, "/icons/mine.png"}));
    EXPECT_EQ(b.pictures("none"), GameFinder::Pictures{});
    EXPECT_TRUE(b.canPlay("g"));
    EXPECT_TRUE(b.canPlay("my-1"));
    EXPECT_FALSE(b.canPlay("none"));
    EXPECT_EQ(b.name(QStringLiteral("my-1")), "Mine");
}

TEST(BoosterBoard, EffectiveRegion) {
    BoosterBoard b;
    auto eu = catalogGame("eu", "E");
    eu.region = "eu";
    auto ru = catalogGame("ru", "R");
    ru.ru = true;
    auto odd = catalogGame("odd", "O");
    odd.region = "mars";
    b.catalog = {eu, ru, odd};
    b.regionsAvailable = {"auto", "eu", "ru"};
    // With no choice made, the catalogue's region counts.
    EXPECT_EQ(b.region("eu"), "eu");
    // A choice is taken only if it is available and, for "ru", the game allows it; then the
    // catalogue's region is tried, then "auto". So "eu" loses its choice "ru" and keeps its own
    // region, while "odd" fails on "asia" and on "mars" and ends at "auto".
    b.regionChoice = {{"eu", "ru"}, {"ru", "ru"}, {"odd", "asia"}};
    EXPECT_EQ(b.region("eu"), "eu") << "no ru for a game without ru true";
    EXPECT_EQ(b.region("ru"), "ru");
    EXPECT_EQ(b.region("odd"), "auto") << "asia not available, catalogue region unusable";
    // The choices are still stored, but availability is checked at each question, so both games
    // now get "auto".
    b.regionsAvailable = {"auto"};
    EXPECT_EQ(b.region("eu"), "auto");
    EXPECT_EQ(b.region("ru"), "auto");
}

TEST(BoosterBoard, RegionOptionsPicksAndLegs) {
    BoosterBoard b = playingBoard();
    b.catalog.append(catalogGame("noru", "N"));
    const auto ids = [](const QList<BoosterView::RegionOption>& options) {
        QStringList out;
        for (const auto& o : options) out.append(o.id);
        return out;
    };
    // Shuffled on purpose: the options come out in a fixed order, whatever order the available
    // regions arrive in.
    b.regionsAvailable = {"ru", "asia", "auto", "eu"};
    // Without a game the list holds every available region; for a game that doesn't allow "ru"
    // that option is left out.
    EXPECT_EQ(ids(b.regionOptions(std::nullopt)), (QStringList{"auto", "eu", "asia", "ru"}));
    EXPECT_EQ(ids(b.regionOptions(QStringLiteral("noru"))), (QStringList{"auto", "eu", "asia"}));
    EXPECT_EQ(b.regionOptions(std::nullopt).at(3).name, QString::fromUtf8("Россия · напрямую"));

    // The fields are the shown name, the country, the node, its latency in ms and its loss. The
    // legs join 42 ms from here with the 35 ms that "eu" lists for "de".
    b.regionPicks = {{"eu", {"Германия", "de", "de-1 ①", 42, 0.25}}};
    EXPECT_EQ(b.pick("eu"), (BoosterBoard::ShownNode{"de-1 ①", 42, 0.25}));
    EXPECT_EQ(b.legs("eu"), (BoosterView::Legs{"Германия", 42, "Европа", 35, {}}));
    EXPECT_EQ(b.pick("asia"), std::nullopt);
    EXPECT_EQ(b.pick("auto"), std::nullopt);
    // The current route's node answers for "auto" and for "ru", neither of which has a pick of its
    // own here.
    b.viaTag = "nl";
    b.viaMs = 9;
    EXPECT_EQ(b.pick("auto"), (BoosterBoard::ShownNode{"nl", 9, {}}));
    EXPECT_EQ(b.pick("ru"), (BoosterBoard::ShownNode{"nl", 9, {}}));

    // "fi" has no latency listed under "eu", so the second leg goes without a number. The 0 ms of
    // the first leg counts as not measured and is left out too, rather than shown as 0.
    b.regionPicks = {{"eu", {"Германия", "fi", {}, 0, {}}}};
    EXPECT_EQ(b.legs("eu"), (BoosterView::Legs{"Германия", {}, "Европа", {}, {}}));
    // A pick without a name gives no legs at all, even though its country and latency are known.
    b.regionPicks = {{"eu", {"", "de", {}, 5, {}}}};
    EXPECT_EQ(b.legs("eu"), std::nullopt);
    // The direct way needs no pick, but it exists only while games are on: switching them off
    // removes these legs as well.
    EXPECT_EQ(b.legs("ru"), (BoosterView::Legs{.direct = true}));
    b.gamesOn = false;
    EXPECT_EQ(b.legs("ru"), std::nullopt);
}

TEST(BoosterBoard, ReconnectedOnlyMoreThanThreeSecondsAfterTheStart) {
    BoosterBoard b = playingBoard();
    // The limit is strict: a connection exactly 3,000 ms younger than the game still counts as the
    // one the game started with, and one more millisecond makes it a reconnection.
    b.connSince = b.runAt->addMSecs(3000);
    EXPECT_FALSE(b.reconnectedDuringGame());
    b.connSince = b.runAt->addMSecs(3001);
    EXPECT_TRUE(b.reconnectedDuringGame());
    // The times still say "reconnected", but without a running game there is nothing to warn
    // about.
    b.playing.reset();
    EXPECT_FALSE(b.reconnectedDuringGame());
}

// ---- the last-game card and the hero's texts -------------------------------------

TEST(BoosterBoard, LastGameNotesAndHeroTexts) {
    // One row changes a fresh playing board and names both texts it must lead to. An empty hero
    // means that the hero must show no text, not that the text goes unchecked.
    struct Case {
        const char* what;
        std::function<void(BoosterBoard&)> change;
        const char* card;                 // the card's note
        std::optional<const char*> hero;  // the hero's text
    };
    // The common board has no pick, and until there is one the card and the hero speak of waiting.
    // Rows about a game that is being sped up therefore add this one first.
    const auto pick42 = [](BoosterBoard& b) {
        b.regionPicks = {{"eu", {"Германия", "de", {}, 42, {}}}};
    };
    const std::vector<Case> cases{
        {"not connected", [](auto& b) { b.connOn = false; },
         "запущена — включи связь, чтобы ускорить",
         "Игра запущена, но не ускоряется: включи связь."},
        {"games off", [](auto& b) { b.gamesOn = false; }, "запущена · «Игры» выключены",
         "Игра запущена, но «Игры» выключены — она идёт, как всё остальное."},
        {"games off, no route",
         [](auto& b) {
             // With the route gone as well, the card and the hero part ways: the card asks for a
             // connection, while the hero still speaks of the switched-off games.
             b.gamesOn = false;
             b.hasRoute = false;
         },
         "запущена — включи связь, чтобы ускорить",
         "Игра запущена, но «Игры» выключены — она идёт, как всё остальное."},
        {"no pick yet", [](auto&) {}, "запущена — включи связь, чтобы ускорить",
         "Игра запущена, выбираю самый быстрый игровой сервер…"},
        {"pick of 42 ms", pick42, "ускоряется · 42 мс", std::nullopt},
        {"pick of 0 ms",
         [](auto& b) {
             // Zero is treated like a missing latency, as in the next row: the game counts as sped
             // up, only without a number.
             b.regionPicks = {{"eu", {"Германия", "de", {}, 0, {}}}};
         },
         "ускоряется", std::nullopt},
        {"pick without latency",
         [](auto& b) {
             b.regionPicks = {{"eu", {"Германия", "de", {}, {}, {}}}};
         },
         "ускоряется", std::nullopt},
        {"reconnected",
         [&](auto& b) {
             // The pick alone would give "ускоряется · 42 мс"; the reconnection wins over it in
             // both texts.
             pick42(b);
             b.connSince = b.runAt->addMSecs(3001);
         },
         "связь переподключилась — перезапусти игру, если висит",
         "Связь переподключилась, когда игра уже шла. Если она зависла — перезапусти её."},
        {"reconnected at exactly 3 s",
         [&](auto& b) {
             pick42(b);
             b.connSince = b.runAt->addMSecs(3000);
         },
         "ускоряется · 42 мс", std::nullopt},
        {"direct",
         [](auto& b) {
             // The common game allows "ru" and the region is available, so the choice holds. No
             // pick is set, and none is needed for the direct way.
             b.regionChoice = {{"g", "ru"}};
         },
         "Россия · напрямую", std::nullopt},
        {"direct, reconnected",
         [](auto& b) {
             // The warning wins over the direct way too.
             b.regionChoice = {{"g", "ru"}};
             b.connSince = b.runAt->addSecs(60);
         },
         "связь переподключилась — перезапусти игру, если висит",
         "Связь переподключилась, когда игра уже шла. Если она зависла — перезапусти её."},
        {"last game minutes ago",
         [](auto& b) {
             // With nothing running, the card turns to the last game: 300 s become 5 minutes. The
             // hero then has mode "last" and no text.
             b.playing.reset();
             b.lastID = "g";
             b.lastAt = b.now.addSecs(-300);
         },
         "5 мин назад", std::nullopt},
        {"last game without a time",
         [](auto& b) {
             // The last game's time may be missing; the note then falls back to a text without
             // one.
             b.playing.reset();
             b.lastID = "g";
         },
         "последняя игра", std::nullopt},
        {"last game while disconnected",
         [](auto& b) {
             // The connection matters to the notes of a running game only, so here the note is the
             // plain age: 7,200 s are 2 hours.
             b.playing.reset();
             b.lastID = "g";
             b.lastAt = b.now.addSecs(-7200);
             b.connOn = false;
         },
         "2 ч назад", std::nullopt},
    };
    for (const auto& c : cases) {
        // A new board for each row, so that no change leaks into the next.
        BoosterBoard b = playingBoard();
        c.change(b);
        const auto card = b.lastGame();
        ASSERT_TRUE(card) << c.what;
        EXPECT_EQ(card->note, QString::fromUtf8(c.card)) << c.what;
        // Whether the card says "playing" is read from the changed board, so the rows that reset
        // the running game check the other value without a column for it.
        EXPECT_EQ(card->playing, b.playing.has_value()) << c.what;
        const auto hero = b.view().hero;
        EXPECT_EQ(hero.mode, b.playing ? "playing" : "last") << c.what;
        EXPECT_EQ(hero.text, c.hero ? std::optional(QString::fromUtf8(*c.hero)) : std::nullopt)
            << c.what;
    }
}

TEST(BoosterBoard, TheRunningGameWinsOverTheLastOne) {
    BoosterBoard b = playingBoard();
    b.catalog.append(catalogGame("other", "Other"));
    // The other game has a name and a time and would make a card by itself, so it is the running
    // game that pushes it aside.
    b.lastID = "other";
    b.lastAt = b.now.addSecs(-60);
    b.found = {{"g", "steam", "/l/h.jpg", "/l/hero.jpg", {}, "/l/logo.png", Launch::url("x"), {}}};
    // The card carries the picture files' own paths, unlike the page view, which hands out keys
    // for them.
    EXPECT_EQ(b.lastGame(),
              (BoosterLastGame{"g", "Game", "/l/h.jpg", "/l/hero.jpg", "/l/logo.png",
                               QString::fromUtf8("запущена — включи связь, чтобы ускорить"), true,
                               true}));
    // An id found neither in the catalogue nor among the own games has no name. The last game
    // doesn't step in for it, and the hero falls back to mode "none".
    b.playing = "unknown";
    EXPECT_EQ(b.lastGame(), std::nullopt) << "a running game without a name shows no card";
    const auto hero = b.view().hero;
    EXPECT_EQ(hero.mode, "none");
}

// ---- the page view ---------------------------------------------------------------

TEST(BoosterBoardView, DefaultBoard) {
    BoosterBoard b;
    // The whole object is compared, so the fields not listed here, such as the regions and the
    // summary note, have to be absent from the JSON and not written as null or empty.
    EXPECT_EQ(b.view().encode(), object(R"({
        "conn": {"on": false, "word": "Не подключено"},
        "sub": "Ускоритель работает с настройкой Vesk: добавь её в «Связи»",
        "hasRoute": false, "gamesOn": false,
        "hero": {"mode": "none", "canPlay": false,
                 "text": "Vesk сам видит, когда ты играешь, и ведёт игру по самому быстрому серверу."},
        "mine": [], "all": []})"));
    // Rendering a board without pictures hands out no keys.
    EXPECT_TRUE(b.artPaths.isEmpty());
}

TEST(BoosterBoardView, PlayingDirectWithServerArt) {
    BoosterBoard b;
    auto g = catalogGame("cs2", "Counter-Strike 2");
    g.steam = 730;
    g.ru = true;
    b.catalog = {g};
    b.found = {{"cs2",
                "steam",
                "/steam/header.jpg",
                {},
                {},
                {},
                Launch::url("steam://rungameid/730"),
                {}}};
    // Steam gave a header only, so the other three pictures come from here.
    b.serverArt = {{"cs2", {"/art/cover.jpg", "/art/hero.jpg", "/art/logo.png"}}};
    b.regionsAvailable = {"auto", "ru"};
    b.regionChoice = {{"cs2", "ru"}};
    b.hasRoute = true;
    b.gamesOn = true;
    b.connOn = true;
    b.word = "Подключено";
    b.server = "Германия";
    // Zero again means not measured: the expected "conn" has a server but no latency. The busy
    // flag set below is missing there too, because the connection is already on.
    b.serverMs = 0;
    b.connBusy = true;
    b.playing = "cs2";
    // The view counts in whole seconds and cuts off the rest: 1765713600999 ms become 1765713600,
    // not the next second.
    b.runAt = QDateTime::fromMSecsSinceEpoch(1765713600999, Qt::UTC);
    // Ten seconds before the game's start, so the hero carries no reconnection text.
    b.connSince = b.runAt->addSecs(-10);
    // Set to show that it is left out: a game on the direct way has no node whose latencies could
    // be drawn, and the expected hero has no "spark".
    b.spark = {30, 31};
    b.regionPending = true;
    b.now = t0;

    // The same game appears in the hero, in "mine" and in "all" with the same picture keys, since
    // each path is keyed once. The hero shows the wide picture, key 2, and not the header, key 1.
    EXPECT_EQ(b.view().encode(), object(R"({
        "conn": {"on": true, "word": "Подключено", "server": "Германия"},
        "sub": "Игры идут по самому быстрому игровому серверу, всё остальное — как обычно",
        "hasRoute": true, "gamesOn": true,
        "hero": {"mode": "playing", "id": "cs2", "name": "Counter-Strike 2", "art": "vesk-art:2",
                 "logo": "vesk-art:4", "since": 1765713600, "canPlay": true, "region": "ru",
                 "regions": [{"id": "auto", "name": "Авто"},
                             {"id": "ru", "name": "Россия · напрямую", "legs": {"direct": true}}],
                 "legs": {"direct": true}, "regionPending": true},
        "mine": [{"id": "cs2", "name": "Counter-Strike 2", "art": "vesk-art:1", "hero": "vesk-art:2",
                  "cover": "vesk-art:3", "logo": "vesk-art:4", "state": "playing",
                  "note": "напрямую, мимо наших серверов", "canPlay": true, "region": "ru", "ru": true}],
        "all": [{"id": "cs2", "name": "Counter-Strike 2", "art": "vesk-art:1", "hero": "vesk-art:2",
                 "cover": "vesk-art:3", "logo": "vesk-art:4", "state": "playing",
                 "note": "напрямую, мимо наших серверов", "canPlay": true, "region": "ru", "ru": true}],
        "note": "ускоряется 1 игра",
        "regions": [{"id": "auto", "name": "Авто"},
                    {"id": "ru", "name": "Россия · напрямую", "legs": {"direct": true}}]})"));
    // The numbers follow the order header, hero, cover, logo, whichever source a picture came
    // from.
    EXPECT_EQ(b.artPaths, (QMap<QString, QString>{{"vesk-art:1", "/steam/header.jpg"},
                                                  {"vesk-art:2", "/art/hero.jpg"},
                                                  {"vesk-art:3", "/art/cover.jpg"},
                                                  {"vesk-art:4", "/art/logo.png"}}));
}

TEST(BoosterBoardView, PlayingThroughARegionShowsTheNodeAndBothLegs) {
    BoosterBoard b = playingBoard();
    // Node, latency and loss go to the hero as they are; the card's note joins the node and the
    // latency into one text.
    b.regionPicks = {{"eu", {"Германия", "de", "de-1", 42, 0.5}}};
    b.spark = {40, 42};
    const BoosterView v = b.view();
    const auto& hero = v.hero;
    EXPECT_EQ(hero.via, "de-1");
    EXPECT_EQ(hero.ms, 42);
    EXPECT_EQ(hero.loss, 0.5);
    EXPECT_EQ(hero.spark, (QList<int>{40, 42}));
    EXPECT_EQ(hero.text, std::nullopt);
    // 42 ms come from the pick and 35 ms from what "eu" lists for "de".
    EXPECT_EQ(hero.legs, (BoosterView::Legs{"Германия", 42, "Европа", 35, {}}));
    EXPECT_EQ(v.mine.at(0).note, QString::fromUtf8("через de-1 · 42 мс"));
    EXPECT_EQ(v.mine.at(0).region, "eu");
    EXPECT_EQ(v.sub,
              QString::fromUtf8(
                  "Каждая игра идёт лучшим путём к своим серверам, всё остальное — как обычно"));

    // Without a node the note falls back to the pick's name, and without a latency the part after
    // the dot is dropped with its separator.
    b.regionPicks = {{"eu", {"Германия", "de", {}, {}, {}}}};
    EXPECT_EQ(b.view().mine.at(0).note, QString::fromUtf8("через Германия"));
}

TEST(BoosterBoardView, ListsAndImageKeyOrder) {
    BoosterBoard b;
    // Each game stands for one case: "a" has a local cover only, "b" runs without being found, "c"
    // was played last and "d" is only in the catalogue.
    b.catalog = {catalogGame("a", "A"), catalogGame("b", "B"), catalogGame("c", "C"),
                 catalogGame("d", "D")};
    // "c" is put before "a" to show that the lists follow the catalogue's order and not the order
    // of finding.
    b.found = {{"c", "riot", "/c/header", "/c/hero", {}, "/c/logo", Launch::url("x"), {}},
               {"a", "weird", {}, {}, "/a/cover", {}, Launch::url("x"), {}}};
    b.serverArt = {{"b", {"/b/cover", {}, "/b/logo"}}, {"d", {{}, "/c/hero", {}}}};
    b.custom = {{"my-1", "Mine", "/opt/mine"}};
    b.customIcons = {{"my-1", "/icons/mine"}};
    b.playing = "b";  // running, but not found on this computer
    b.lastID = "c";
    b.lastAt = t0.addSecs(-3 * 3600);
    b.now = t0;
    b.hasRoute = false;

    const BoosterView v = b.view();
    QStringList mine, all;
    // One string per card, so that a mismatch shows order, state and note at once.
    for (const auto& c : v.mine) mine.append(c.id + u':' + c.state + u':' + c.note);
    for (const auto& c : v.all) all.append(c.id);
    // A running game belongs to "mine" even if it wasn't found here, though it can't be started
    // from the page. "c" shows its age, 3 hours, and own games come last.
    EXPECT_EQ(mine, (QStringList{QString::fromUtf8("a:installed:нашлась на компьютере"),
                                 QString::fromUtf8("b:playing:запущена"),
                                 QString::fromUtf8("c:installed:3 ч назад"),
                                 QString::fromUtf8("my-1:installed:своя игра")}));
    // "all" repeats "mine" in its order and then adds the rest of the catalogue, which is why "d"
    // stands behind the own game.
    EXPECT_EQ(all, (QStringList{"a", "b", "c", "my-1", "d"}));
    EXPECT_FALSE(v.mine.at(1).canPlay);
    EXPECT_EQ(v.mine.at(3).custom, true);
    EXPECT_EQ(v.all.at(4).note, QString::fromUtf8("не найдена на компьютере"));
    EXPECT_EQ(v.note, std::nullopt) << "without a games route nothing is sped up";
    EXPECT_EQ(v.sub,
              QString::fromUtf8("В настройке пока нет игровых серверов — обнови её чуть позже"));
    // No region is available on this board, so the choice is missing altogether, in the view and
    // in the hero, instead of being an empty list.
    EXPECT_EQ(v.regions, std::nullopt);
    EXPECT_EQ(v.hero.region, std::nullopt);
    EXPECT_EQ(v.hero.regions, std::nullopt);

    // Cards first, game by game (header, hero, cover, logo), then the hero;
    // the hero art of "d" is the file "c" already keyed.
    const QMap<QString, QString> keys{{"/a/cover", "vesk-art:1"},   {"/b/cover", "vesk-art:2"},
                                      {"/b/logo", "vesk-art:3"},    {"/c/header", "vesk-art:4"},
                                      {"/c/hero", "vesk-art:5"},    {"/c/logo", "vesk-art:6"},
                                      {"/icons/mine", "vesk-art:7"}};
    EXPECT_EQ(b.artKeys, keys);
    EXPECT_EQ(v.all.at(4).hero, "vesk-art:5");
    EXPECT_EQ(v.hero.logo, "vesk-art:3");
    EXPECT_EQ(v.hero.art, std::nullopt) << "b has neither hero nor header art";

    // A second render hands out no new key and gives the same view.
    EXPECT_EQ(b.view(), v);
    // Keys have to stay the same between renders, as a page that already shows a picture knows it
    // by its key.
    EXPECT_EQ(b.artKeys, keys);
}

TEST(BoosterBoardView, ConnectionBlockAndSummaryWords) {
    BoosterBoard b;
    // The busy flag is shown only while the connection is off; the second half of this pair turns
    // it on and expects the flag to be gone, though the field is still true. A latency of 0 is
    // left out and 17 is kept.
    b.connBusy = true;
    b.serverMs = 0;
    EXPECT_EQ(b.view().conn,
              (BoosterView::Conn{false, QString::fromUtf8("Не подключено"), {}, {}, true}));
    b.connOn = true;
    b.serverMs = 17;
    b.word = "Подключено";
    EXPECT_EQ(b.view().conn,
              (BoosterView::Conn{true, QString::fromUtf8("Подключено"), {}, 17, {}}));

    // The Russian noun follows the last digit, 1 as in 21 and 2 as in 122, except that numbers
    // ending in 11 to 14 take "игр". That is why 11 differs from 21, and 112 from 122.
    for (const auto& [n, word] : std::vector<std::pair<int, const char*>>{{1, "игра"},
                                                                          {2, "игры"},
                                                                          {5, "игр"},
                                                                          {11, "игр"},
                                                                          {21, "игра"},
                                                                          {112, "игр"},
                                                                          {122, "игры"}}) {
        BoosterBoard many;
        for (int i = 0; i < n; ++i) {
            // Each game is put into both lists under one id, because the summary counts cards of
            // "mine" and a catalogue entry alone makes none.
            const QByteArray id = QByteArray::number(i);
            many.catalog.append(catalogGame(id.constData(), "G"));
            many.found.append(steamGame(id.constData()));
        }
        many.connOn = many.gamesOn = many.hasRoute = true;
        EXPECT_EQ(many.view().note, QString::number(n).prepend(QString::fromUtf8("ускоряется ")) +
                                        u' ' + QString::fromUtf8(word))
            << n;
    }
}

// The summary agrees with the lists and the connection: it counts the
// cards of "mine" only, and only while games go through the service.
TEST(BoosterBoardView, SummaryCountsWhatTheListShowsWhileGamesAreRouted) {
    // An empty note means that the summary must be absent, not that it reads zero.
    struct Row {
        const char* name;
        bool found, own, connOn, gamesOn, hasRoute;
        std::optional<const char*> note;
    };
    // The last three rows each switch off one of the three conditions and keep the found game, so
    // each condition alone is enough to silence the summary.
    const Row rows[] = {
        {"found, routed", true, false, true, true, true, "ускоряется 1 игра"},
        {"found and own, routed", true, true, true, true, true, "ускоряется 2 игры"},
        {"not on this computer", false, false, true, true, true, std::nullopt},
        {"own only", false, true, true, true, true, "ускоряется 1 игра"},
        {"connection off", true, false, false, true, true, std::nullopt},
        {"games off", true, false, true, false, true, std::nullopt},
        {"no games route", true, false, true, true, false, std::nullopt},
    };
    for (const Row& r : rows) {
        BoosterBoard b;
        // "h" is never found in any row; counting the catalogue instead of the cards would give
        // one too many.
        b.catalog = {catalogGame("g", "G"), catalogGame("h", "H")};
        if (r.found) b.found = {steamGame("g")};
        if (r.own) b.custom = {{"my-1", "Mine", "/opt/mine"}};
        b.connOn = r.connOn;
        b.gamesOn = r.gamesOn;
        b.hasRoute = r.hasRoute;
        const BoosterView v = b.view();
        if (r.note)
            EXPECT_EQ(v.note, QString::fromUtf8(*r.note)) << r.name;
        else
            EXPECT_EQ(v.note, std::nullopt) << r.name;
    }
}

TEST(BoosterBoardView, SubtitleFollowsRouteGamesAndRegions) {
    BoosterBoard b;
    b.catalog = {catalogGame("g", "G")};
    b.hasRoute = true;
    EXPECT_EQ(b.view().sub, QString::fromUtf8("«Игры» выключены: игры идут, как всё остальное"));
    b.gamesOn = true;
    // "auto" alone is no real choice of region, so the subtitle speaks of the fastest server. One
    // region like "asia" is enough to change it to the best way for each game.
    b.regionsAvailable = {"auto"};
    EXPECT_EQ(b.view().sub,
              QString::fromUtf8(
                  "Игры идут по самому быстрому игровому серверу, всё остальное — как обычно"));
    b.regionsAvailable = {"asia"};
    EXPECT_EQ(b.view().sub,
              QString::fromUtf8(
                  "Каждая игра идёт лучшим путём к своим серверам, всё остальное — как обычно"));
    // An empty list becomes a missing field.
    b.regionsAvailable = {};
    EXPECT_EQ(b.view().regions, std::nullopt);
    b.regionsAvailable = {"ru"};
    b.connOn = true;
    // "auto" is not added on its own: the options are exactly the available ones. The direct legs
    // appear without any pick.
    EXPECT_EQ(b.view().regions,
              (QList<BoosterView::RegionOption>{{"ru", QString::fromUtf8("Россия · напрямую"),
                                                 BoosterView::Legs{.direct = true}}}));
}
