// The booster page may be rendered once a second while its window is open:
// view() and its JSON for a large catalogue must stay far below that.
#include "booster/BoosterBoard.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

// Measures how long a large booster board takes to become compact JSON. bigBoard fills one board
// before the timed loop, and each pass asks that same board for a fresh view, encodes it and
// serialises it, so the cost of building is left out. Art, found games, icons and the playing and
// last games refer to entries by id, so an id must be spelled the same way in each list.
static quelt::BoosterBoard bigBoard() {
    quelt::BoosterBoard b;
    for (int i = 0; i < 80; ++i) {
        const QString id = "game" + QString::number(i);
        quelt::ServerProfile::Game g{.id = id, .name = "Game " + QString::number(i)};
        g.region = i % 3 == 0 ? QStringLiteral("eu") : QStringLiteral("asia");
        g.ru = i % 2 == 0;
        b.catalog.append(g);
        b.serverArt.insert(id, {"/cache/" + id + "/cover.jpg", "/cache/" + id + "/hero.jpg",
                                "/cache/" + id + "/logo.png"});
        // Even numbers only, so 40 of the 80 games count as found; game4 and game10, set below as
        // playing and last, are both among them.
        if (i % 2 == 0)
            b.found.append(
                {id,
                 "steam",
                 "/steam/librarycache/" + id + "/header.jpg",
                 {},
                 {},
                 {},
                 quelt::FoundGame::Launch::url("steam://rungameid/" + QString::number(i)),
                 {"/steam/steamapps/common/" + id + "/"}});
    }
    for (int i = 0; i < 20; ++i) {
        const QString id = "my-" + QString::number(i);
        b.custom.append({id, "Mine " + QString::number(i), "/opt/mine" + QString::number(i)});
        b.customIcons.insert(id, "/icons/" + id + ".png");
    }
    b.regionsAvailable = {"auto", "eu", "asia", "ru"};
    b.gameRegions = {{"eu", {"Европа", "games-eu", {{"de", 30}, {"fi", 40}}}},
                     {"asia", {"Азия", "games-asia", {{"de", 120}}}}};
    // The eu pick has a third and a fifth value, the asia one leaves both empty, so view() meets
    // either form.
    b.regionPicks = {{"eu", {"Германия", "de", "de-1", 25, 0.0}},
                     {"asia", {"Германия", "de", {}, 25, {}}}};
    b.playing = "game4";
    b.runAt = QDateTime::currentDateTimeUtc().addSecs(-600);
    b.lastID = "game10";
    b.lastAt = QDateTime::currentDateTimeUtc().addSecs(-86400 * 3);
    b.connOn = b.hasRoute = b.gamesOn = true;
    b.word = "Подключено";
    b.spark = {25, 26, 24, 30, 25};
    return b;
}

static void BM_BoosterView(benchmark::State& state) {
    quelt::BoosterBoard board = bigBoard();
    for (auto _ : state) {
        const quelt::BoosterView view = board.view();
        benchmark::DoNotOptimize(QJsonDocument(view.encode()).toJson(QJsonDocument::Compact));
    }
}
BENCHMARK(BM_BoosterView)->Unit(benchmark::kMicrosecond);
