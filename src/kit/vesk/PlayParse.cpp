/*
 * Turns the service's JSON into the plain values that PlayRules decides on, one level of the
 * answer per function. sources passes each list element to source, which passes its episodes on to
 * episode, and the two share subs and strings for the lists they have in common. An absent result
 * from an element reader tells the looping caller to skip that element. No state is kept between
 * calls, so the readers can run in any order.
 */
#include "vesk/PlayParse.h"

#include "base/TextKit.h"

using namespace Qt::StringLiterals;

namespace quelt::PlayParse {

namespace {

bool isObject(const VeskJSON& value) {
    return value.kind() == VeskJSON::Kind::object;
}
bool isObject(const VeskJSON::Optional& value) {
    return value && isObject(*value);
}

bool isBlank(const QString& text) {
    return TextKit::trimBlanks(text).isEmpty();
}

// Both ends are required, but they are not compared: a reversed or negative interval passes
// through as sent.
std::optional<PlayMark> mark(const VeskJSON& object) {
    if (!isObject(object)) return std::nullopt;
    const auto start = object["start"].num();
    const auto stop = object["stop"].num();
    if (!start || !stop) return std::nullopt;
    return PlayMark{*start, *stop, object["label"].str().value_or(QString())};
}

// Only the base is required, because PlayRules::dubURL builds the stream address from it. A
// missing voice becomes an empty name, which epVoices leaves out later.
std::optional<PlayDub> dubOf(const VeskJSON& object) {
    if (!isObject(object)) return std::nullopt;
    auto base = object["base"].str();
    if (!base) return std::nullopt;
    return PlayDub{object["voice"].str().value_or(QString()), std::move(*base)};
}

}  // namespace

// Needs a title object with an integer id. Unreadable sources are skipped one by one, so the
// result may hold an empty list, for which PlayRules::pick finds nothing to play.
std::optional<PlaySources> sources(const VeskJSON& answer) {
    if (!isObject(answer)) return std::nullopt;
    const VeskJSON::Optional title = answer["title"];
    if (!isObject(title)) return std::nullopt;
    const auto id = title["id"].int_();
    if (!id) return std::nullopt;

    PlaySources result{
        .title = {*id, title["name"].str().value_or(QString()),
                  title["kind"].str().value_or(QString()), title["poster_v"].int_().value_or(0)},
        .sources = {},
    };
    for (const VeskJSON& element : answer["sources"].arr())
        if (auto read = source(element)) result.sources.append(std::move(*read));
    return result;
}

std::optional<PlaySource> source(const VeskJSON& object) {
    if (!isObject(object)) return std::nullopt;
    auto id = object["id"].str();
    if (!id) return std::nullopt;

    PlaySource result;
    // The id stands in for a missing label, so it must be copied here before the next line moves
    // it away.
    result.label = object["label"].str().value_or(*id);
    result.id = std::move(*id);
    result.voices = strings(object["voices"]);
    result.subtitles = subs(object["subtitles"]);
    for (const VeskJSON& element : object["dubs"].arr())
        if (auto read = dubOf(element)) result.dubs.append(std::move(*read));
    for (const VeskJSON& element : object["episodes"].arr())
        if (auto read = episode(element)) result.episodes.append(std::move(*read));
    result.ttl = object["ttl"].int_().value_or(600);
    return result;
}

std::optional<PlayEpisode> episode(const VeskJSON& object) {
    if (!isObject(object)) return std::nullopt;
    auto hls = object["hls"].str();
    if (!hls) return std::nullopt;

    PlayEpisode result;
    result.hls = std::move(*hls);
    if (const auto name = object["name"].str()) {
        QString trimmed = TextKit::trimBlanks(*name);
        // A name made of blanks only leaves the field at its default, just as a missing name does.
        if (!trimmed.isEmpty()) result.name = std::move(trimmed);
    }
    result.season = object["season"].int_().value_or(0);
    result.num = object["num"].num().value_or(0);
    // Stays absent when missing, so that dubURL can tell that it has to use the season instead.
    result.srcSeason = object["srcSeason"].int_();
    for (const VeskJSON& element : object["skip"].arr())
        if (auto read = mark(element)) result.skip.append(std::move(*read));
    result.voices = strings(object["voices"]);
    result.subtitles = subs(object["subtitles"]);
    // These are positions in the source's dubs. Their range is not checked here; epDubs filters
    // them when they are used.
    for (const VeskJSON& element : object["dubs"].arr())
        if (const auto position = element.int_()) result.dubs.append(*position);
    // Only a path under /api/ is accepted; any other text, a full address included, leaves the
    // default.
    if (auto poster = object["poster"].str(); poster && poster->startsWith(u"/api/"_s))
        result.poster = std::move(*poster);
    return result;
}

QList<PlaySub> subs(const VeskJSON::Optional& list) {
    QList<PlaySub> result;
    for (const VeskJSON& element : list.arr()) {
        if (!isObject(element)) continue;
        auto url = element["url"].str();
        if (!url) continue;
        result.append(PlaySub{element["label"].str().value_or(QString()), std::move(*url)});
    }
    return result;
}

QStringList strings(const VeskJSON::Optional& list) {
    QStringList result;
    // Empty texts stay in the list here; PlayRules removes them before it compares voice names.
    for (const VeskJSON& element : list.arr()) result.append(element.str().value_or(QString()));
    return result;
}

DubAnswer dub(const VeskJSON& answer) {
    DubAnswer result;
    if (!isObject(answer)) return result;
    result.ok = answer["ok"].flag();
    result.subtitles = subs(answer["subtitles"]);
    if (const VeskJSON::Optional files = answer["files"]) {
        QList<DubAnswer::File> read;
        for (const VeskJSON& element : files.arr()) {
            if (!isObject(element)) continue;
            const auto height = element["height"].int_();
            auto url = element["url"].str();
            if (!height || !url || *height < 1) continue;
            read.append({*height, std::move(*url)});
        }
        // Set even when every element was dropped, so "files" without a usable entry stays
        // distinct from no "files" at all.
        result.files = std::move(read);
    }
    return result;
}

QList<PlayProgressRow> progress(const VeskJSON& answer) {
    QList<PlayProgressRow> result;
    for (const VeskJSON& row : answer["progress"].arr()) {
        if (!isObject(row)) continue;
        const auto num = row["num"].num();
        // A row is matched to its episode by season and number, so a default of 0 here would
        // credit the progress to an episode numbered 0.
        if (!num) continue;
        result.append(PlayProgressRow{
            .season = row["season"].int_().value_or(0),
            .num = *num,
            .position = row["position"].num().value_or(0),
            .duration = row["duration"].num().value_or(0),
            .finished = row["finished"].flag(),
            .updatedAt = row["updatedAt"].long_().value_or(0),
        });
    }
    return result;
}

PlayPrefs prefs(const VeskJSON& answer) {
    PlayPrefs result;
    const VeskJSON::Optional stored = answer["prefs"];
    if (!isObject(stored)) return result;

    if (const auto voices = stored["voices"].obj()) {
        for (auto it = voices->constBegin(); it != voices->constEnd(); ++it) {
            // Object keys are texts, so the title id is read out of the key; a key that gives no
            // integer is skipped.
            const auto title = VeskJSON(it.key()).int_();
            auto voice = it.value().str();
            if (!title || !voice || isBlank(*voice)) continue;
            result.voices.insert(*title, std::move(*voice));  // of "7" and "07" the later key wins
        }
    }
    if (auto voice = stored["voice"].str(); voice && !isBlank(*voice))
        result.voice = std::move(*voice);
    // Unlike the voice, an empty text is kept here as a stored value, distinct from an absent one.
    result.subs = stored["subs"].str();

    const VeskJSON::Optional player = stored["player"];
    if (isObject(player)) {
        // A boolean counts as it is. A string turns the setting off only when it is exactly
        // "false", so "0" or an empty string leaves it on. Other kinds keep the default, which is
        // on.
        const VeskJSON::Optional autoNext = player["autoNext"];
        if (autoNext) {
            if (autoNext->kind() == VeskJSON::Kind::bool_)
                result.autoNext = autoNext->flag();
            else if (autoNext->kind() == VeskJSON::Kind::string)
                result.autoNext = *autoNext->str() != u"false"_s;
        }
        result.autoSkip = player["autoSkip"].flag();
        if (auto source = player["source"].str(); source && !isBlank(*source))
            result.source = std::move(*source);
    }
    return result;
}

QList<Skip> skips(const VeskJSON& answer) {
    QList<Skip> result;
    for (const VeskJSON& interval : answer["skips"].arr()) {
        if (!isObject(interval)) continue;
        const auto start = interval["start"].num();
        const auto stop = interval["stop"].num();
        if (!start || !stop) continue;
        // A missing len becomes 0, which makes PlayRules::marks take the interval without
        // comparing video lengths.
        result.append(Skip{interval["type"].str().value_or(QString()), *start, *stop,
                           interval["len"].num().value_or(0)});
    }
    return result;
}

}  // namespace quelt::PlayParse
