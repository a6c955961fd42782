// The service's player answers on any bytes: nothing may crash, every list
// keeps only what its reader accepted, and the player's choice over what was
// read always names an episode of the chosen source.
#include "vesk/PlayParse.h"
#include "vesk/PlayRules.h"
#include "vesk/VeskJSON.h"

#include <cstdint>

// Hands one parsed value to the dub, progress, preference, skip and source readers in turn,
// whatever kind of answer it resembles. The sources then drive the playback rules, with the
// progress, preferences and skips from that same value as their other arguments, so one input can
// exercise readers and rules together.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto value =
        quelt::VeskJSON::fromData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!value) return 0;
    using namespace quelt;

    const PlayParse::DubAnswer dub = PlayParse::dub(*value);
    if (dub.files)
        for (const auto& file : *dub.files)
            if (file.height < 1) __builtin_trap();
    const QList<PlayProgressRow> progress = PlayParse::progress(*value);
    const PlayPrefs prefs = PlayParse::prefs(*value);
    const QList<PlayParse::Skip> found = PlayParse::skips(*value);

    const auto answer = PlayParse::sources(*value);
    if (!answer) return 0;
    for (const PlaySource& source : answer->sources)
        for (const PlayEpisode& episode : source.episodes) {
            if (episode.poster && !episode.poster->startsWith(QStringLiteral("/api/")))
                __builtin_trap();
            if (const auto dubs = PlayRules::epDubs(source, episode))
                for (const qint64 position : *dubs)
                    (void)PlayRules::dubURL(source, position, episode);
            const QList<PlayMark> marks = PlayRules::marks(episode.skip, found, 1400, true);
            (void)PlayRules::creditsAt(marks, 1400, answer->title.kind);
        }

    // first() needs a non-empty list, so without progress rows no episode number is asked for.
    const std::optional<double> wanted =
        progress.isEmpty() ? std::nullopt : std::optional(progress.first().num);
    const auto pick = PlayRules::pick(
        answer->title, answer->sources, progress, wanted, std::nullopt, prefs.source, prefs,
        [](qint64) { return std::optional<QString>(); }, prefs.voice);
    if (pick) {
        // Episodes are compared by key() within the picked source's own list, so a pick that pairs
        // one source with an episode found only in another traps.
        bool inSource = false;
        for (const PlayEpisode& episode : pick->source.episodes)
            inSource = inSource || episode.key() == pick->episode.key();
        if (!inSource) __builtin_trap();
    }
    // Without sources there is nothing to choose, so the pick must be empty whatever the progress
    // and preferences say.
    if (answer->sources.isEmpty() && pick) __builtin_trap();
    return 0;
}
