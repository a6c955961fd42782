// Detection runs on a background task every few seconds while the booster is
// in view, and `playing` on every detection tick: both must stay cheap on a
// large Steam setup and a busy process list.
#include "booster/BoosterCustomGame.h"
#include "booster/GameFinder.h"
#include "booster/Vdf.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Measures three parts of game detection on made-up data: finding installed games on disk,
// matching running programs to games, and parsing VDF text. The first works on real files that
// write() lays out in a temporary folder, creating parent folders first because QFile does not;
// the other two use lists and text held in memory. Each benchmark prepares its input before the
// loop, so only the finder's calls are timed.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

}  // namespace

// Three Steam libraries holding 300 manifests, and an 80-game catalogue of
// which half are Steam games.
static void BM_Detect(benchmark::State& state) {
    // Removes the whole tree when it goes out of scope, so it has to live until the loop is done.
    QTemporaryDir dir;
    const QString root = dir.path() + "/steam";
    QByteArray folders = "\"libraryfolders\" {";
    for (int lib = 0; lib < 3; ++lib) {
        const QString library = lib == 0 ? root : dir.path() + "/lib" + QString::number(lib);
        folders += "\"" + QByteArray::number(lib) + "\" { \"path\" \"" + library.toUtf8() +
                   "\" \"apps\" {";
        for (int i = 0; i < 100; ++i) {
            // Ids run without a gap from 1000 to 1299 across the libraries: library 2, game 5
            // gives 1000 + 200 + 5 = 1205.
            const int id = 1000 + lib * 100 + i;
            folders += "\"" + QByteArray::number(id) + "\" \"1\" ";
            write(library + "/steamapps/appmanifest_" + QString::number(id) + ".acf",
                  "\"AppState\" { \"appid\" \"" + QByteArray::number(id) +
                      "\" \"name\" \"Game\" \"installdir\" \"game" + QByteArray::number(id) +
                      "\" \"SizeOnDisk\" \"123456789\" }");
        }
        folders += "} }";
    }
    folders += "}";
    write(root + "/steamapps/libraryfolders.vdf", folders);
    QList<quelt::ServerProfile::Game> catalog;
    for (int i = 0; i < 80; ++i) {
        quelt::ServerProfile::Game g{.id = "g" + QString::number(i), .name = "Game"};
        // The even entries ask for ids 1000, 1006 and so on up to 1000 + 78 * 3 = 1234, so each of
        // these 40 has a manifest, and all three libraries hold some of them.
        if (i % 2 == 0)
            g.steam = 1000 + i * 3;
        else
            g.app = "Game" + QString::number(i) + ".app";
        catalog.append(g);
    }
    const quelt::GamePaths paths{{quelt::SteamRoot{.folder = root, .flatpak = {}}},
                                 {},
                                 {dir.path() + "/apps", dir.path() + "/home/Applications"}};
    for (auto _ : state) benchmark::DoNotOptimize(quelt::GameFinder::detect(catalog, paths));
}
BENCHMARK(BM_Detect)->Unit(benchmark::kMillisecond);

static void BM_Playing(benchmark::State& state) {
    // No path here ends in a process name from the catalogue or lies under an install folder or
    // custom path below, so a search has no match to stop at.
    QStringList running;
    for (int i = 0; i < 600; ++i)
        running.append("/usr/lib/some/long/path/to/program" + QString::number(i) + "/bin/Process" +
                       QString::number(i));
    QList<quelt::ServerProfile::Game> catalog;
    QList<quelt::FoundGame> found;
    for (int i = 0; i < 80; ++i) {
        catalog.append(
            {.id = "g" + QString::number(i),
             .name = "G",
             .process = {"Game" + QString::number(i) + ".exe", "game" + QString::number(i)}});
        if (i % 2 == 0)
            found.append({"g" + QString::number(i),
                          "steam",
                          {},
                          {},
                          {},
                          {},
                          quelt::FoundGame::Launch::url("x"),
                          {"/games/steamapps/common/game" + QString::number(i) + "/"}});
    }
    QList<quelt::BoosterCustomGame> custom;
    for (int i = 0; i < 20; ++i)
        custom.append({"my-" + QString::number(i), "C", "/opt/custom" + QString::number(i)});
    // One iteration calls both overloads, so the reported time is their sum.
    for (auto _ : state) {
        benchmark::DoNotOptimize(quelt::GameFinder::playing(catalog, found, running));
        benchmark::DoNotOptimize(quelt::GameFinder::playing(custom, running));
    }
}
BENCHMARK(BM_Playing)->Unit(benchmark::kMicrosecond);

static void BM_ParseVDF(benchmark::State& state) {
    QByteArray text = "\"libraryfolders\" {\n";
    int i = 0;
    // Adds entries until the text reaches 1 << 20 = 1048576 bytes, passing that by less than one
    // entry; the counter gives each entry a key of its own.
    while (text.size() < (1 << 20)) {
        text +=
            "\t\"" + QByteArray::number(i++) +
            "\" {\n\t\t\"path\"\t\t\"/home/user/.local/share/Steam\"\n"
            "\t\t// a comment line\n\t\t\"apps\" { \"730\" \"38465748221\" \"570\" \"1\" }\n\t}\n";
    }
    text += "}\n";
    for (auto _ : state) benchmark::DoNotOptimize(quelt::GameFinder::parseVDF(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ParseVDF)->Unit(benchmark::kMillisecond);
