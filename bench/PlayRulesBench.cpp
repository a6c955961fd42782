// The player decides what to open while the title screen appears: the whole
// choice over 10 sources of 2,000 episodes each must stay under 1 ms.
#include "vesk/PlayRules.h"

#include <benchmark/benchmark.h>

using namespace quelt;

namespace {

// Measures PlayRules::pick over the same large set of sources in two cases: a show with a
// preferred voice and no episode asked for, and an anime with 250 and 1 passed in. Episodes and
// progress rows derive season and number by the same formula, which is what lets them line up. All
// input is built before the timed loops.
QList<PlaySource> sources() {
    QList<PlaySource> all;
    for (int s = 0; s < 10; ++s) {
        PlaySource source{.id = QString::number(s),
                          .label = QString::number(s),
                          .voices = {QStringLiteral("Studio %1").arg(s)},
                          .dubs = {},
                          .episodes = {}};
        // Each season has 500 episodes: e = 1234 gives season 1 + 2 = 3 and number 234 + 1 = 235.
        for (int e = 0; e < 2000; ++e)
            source.episodes.append(PlayEpisode{
                .season = 1 + e / 500, .num = double(e % 500 + 1), .hls = QStringLiteral("h")});
        all.append(source);
    }
    return all;
}

QList<PlayProgressRow> progress() {
    QList<PlayProgressRow> rows;
    // Covers seasons 1 and 2 in full and season 3 up to number 200 (e = 1199), so the first
    // episode without a row is number 201 of season 3.
    for (int e = 0; e < 1200; ++e)
        rows.append({1 + e / 500, double(e % 500 + 1), 1400, 1400, true, e});
    return rows;
}

void BM_PickNextEpisode(benchmark::State& state) {
    const QList<PlaySource> all = sources();
    const QList<PlayProgressRow> rows = progress();
    PlayPrefs prefs;
    // Differs in case from the voice "Studio 9", which only the last source carries.
    prefs.voice = QStringLiteral("studio 9");
    const PlayTitle title{1, QStringLiteral("t"), QStringLiteral("show"), 0};
    for (auto _ : state)
        benchmark::DoNotOptimize(PlayRules::pick(
            title, all, rows, std::nullopt, std::nullopt, std::nullopt, prefs,
            [](qint64) { return std::optional<QString>(); }, std::nullopt));
}
BENCHMARK(BM_PickNextEpisode)->Unit(benchmark::kMicrosecond);

void BM_PickWantedEpisodeOfAnAnime(benchmark::State& state) {
    QList<PlaySource> all = sources();
    // With every season set to 1, each number occurs four times in a source: 250 stands at e =
    // 249, 749, 1249 and 1749.
    for (PlaySource& source : all)
        for (PlayEpisode& episode : source.episodes) episode.season = 1;
    const QList<PlayProgressRow> rows = progress();
    const PlayTitle title{1, QStringLiteral("t"), QStringLiteral("anime"), 0};
    for (auto _ : state)
        benchmark::DoNotOptimize(PlayRules::pick(
            title, all, rows, 250, 1, std::nullopt, PlayPrefs{},
            [](qint64) { return std::optional<QString>(); }, std::nullopt));
}
BENCHMARK(BM_PickWantedEpisodeOfAnAnime)->Unit(benchmark::kMicrosecond);

}  // namespace
