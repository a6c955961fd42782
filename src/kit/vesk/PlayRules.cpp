/*
 * Decides what a title opens with and how playback treats its marks. pick joins several of the
 * rules: it moves the progress of a single-season anime onto that season, settles the wanted
 * voice, has startSource choose a source, then finds the episode and the second to resume at,
 * changing the source if only another one has the target. Voice choices go through matchVoice, fed
 * by epVoices, which in turn relies on epDubs. marks yields the kind of list that endMark and
 * creditsAt search, and finished takes the credits second as an argument. Scrub alone carries
 * values from one call to the next.
 */
#include "vesk/PlayRules.h"

#include "base/Numbers.h"
#include "base/TextKit.h"
#include "vesk/VeskNumText.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace quelt::PlayRules {

namespace {

// Puts episodes and progress rows on one scale, so their keys can be compared with each other.
// Season 1 number 12.5 gives 100012.5 and season 2 number 1 gives 200001; the seasons stay apart
// as long as numbers remain below 100000.
double orderKey(qint64 season, double num) {
    return double(season) * 100000 + num;
}
double orderKey(const PlayEpisode& episode) {
    return orderKey(episode.season, episode.num);
}
double orderKey(const PlayProgressRow& row) {
    return orderKey(row.season, row.num);
}

bool isBlank(const std::optional<QString>& text) {
    return !text || TextKit::trimBlanks(*text).isEmpty();
}

// Lower-cased by the Unicode default mapping (no locale) and composed, so
// that canonically equivalent names compare equal as plain texts.
QString normalizedVoice(const QString& name) {
    return TextKit::trimBlanks(name).toLower().normalized(QString::NormalizationForm_C);
}

bool hasEpisode(const PlaySource& source, double num, std::optional<qint64> season) {
    for (const PlayEpisode& episode : source.episodes)
        if (episode.num == num && (!season || episode.season == *season)) return true;
    return false;
}

// The pointer leads into source.episodes, so it is valid only while that list lives and stays
// unchanged.
const PlayEpisode* firstEpisode(const PlaySource& source, qint64 season, double num) {
    for (const PlayEpisode& episode : source.episodes)
        if (episode.season == season && episode.num == num) return &episode;
    return nullptr;
}

// A null QString equals an empty one, so this removes both.
QStringList withoutEmpty(QStringList names) {
    names.removeAll(QString());
    return names;
}

}  // namespace

// An unfinished row resumes only past 10 seconds. A finished row resumes only if it was left
// midway through another viewing: 600 of 1400 seconds resumes at 600, while 1100 of 1200 has just
// 100 seconds left and starts over.
double resumeAt(const std::optional<PlayProgressRow>& row) {
    if (!row) return 0;
    if (!row->finished) return row->position > 10 ? row->position : 0;
    const bool midway = row->position > 60 && row->duration - row->position > 180 &&
                        row->duration > 0 && row->position / row->duration < 0.85;
    return midway ? row->position : 0;
}

std::optional<PlayEpisode> episodeIn(const PlaySource& source, double num,
                                     std::optional<qint64> season, bool exact) {
    for (const PlayEpisode& episode : source.episodes)
        if (episode.num == num && (!season || episode.season == *season)) return episode;
    if (!exact)
        for (const PlayEpisode& episode : source.episodes)
            if (episode.num == num) return episode;
    return std::nullopt;
}

std::optional<qint64> animeSeasonOf(const QString& kind, const QList<PlaySource>& sources) {
    if (kind != u"anime"_s) return std::nullopt;
    std::optional<qint64> only;
    for (const PlaySource& source : sources)
        for (const PlayEpisode& episode : source.episodes) {
            // Numbers of 0 or less, and NaN, have no say: episodes 1 to 12 in season 2 plus a
            // number 0 in season 0 still give 2.
            if (!(episode.num > 0)) continue;
            if (only && *only != episode.season) return std::nullopt;
            only = episode.season;
        }
    if (only && *only > 0) return only;
    return std::nullopt;
}

// Keeps the rows in the order in which their numbers first appear. Given season 1 number 3
// unfinished, updated at 50, and season 2 number 3 finished, updated at 40, the second replaces
// the first although it is older.
QList<PlayProgressRow> onSeason(const QList<PlayProgressRow>& rows, qint64 season) {
    QList<PlayProgressRow> kept;
    QHash<double, qsizetype> byNumber;  // NaN never finds itself, as it never equals
    for (const PlayProgressRow& row : rows) {
        const double number = row.num == 0 ? 0.0 : row.num;  // -0 and 0 are one number
        const auto found = byNumber.constFind(number);
        if (found == byNumber.constEnd()) {
            byNumber.insert(number, kept.size());
            kept.append(row);
            continue;
        }
        PlayProgressRow& current = kept[*found];
        const bool finishedWins = row.finished && !current.finished;
        const bool laterWins =
            row.finished == current.finished && current.updatedAt < row.updatedAt;
        // Overwriting in place keeps the positions stored in byNumber valid.
        if (finishedWins || laterWins) current = row;
    }
    for (PlayProgressRow& row : kept) row.season = season;
    return kept;
}

// Next means the following list entry, not the next higher number: in a list 1, 3, 2 the episode
// after 3 is 2. An episode whose key the source does not have gets none, and neither does the last
// one.
std::optional<PlayEpisode> nextEpisode(const PlaySource& source, const PlayEpisode& episode) {
    if (source.episodes.size() < 2) return std::nullopt;
    const QString key = episode.key();
    for (qsizetype i = 0; i < source.episodes.size(); ++i) {
        if (source.episodes[i].key() != key) continue;
        if (i + 1 < source.episodes.size()) return source.episodes[i + 1];
        return std::nullopt;
    }
    return std::nullopt;
}

qint64 lastOf(const QList<PlaySource>& sources, qint64 season) {
    std::optional<double> greatest;
    for (const PlaySource& source : sources)
        for (const PlayEpisode& episode : source.episodes)
            if (episode.season == season && (!greatest || episode.num > *greatest))
                greatest = episode.num;
    if (!greatest) return 0;
    // A number that is no number, or beyond 64 bits, saturates by the kit's rule.
    return Numbers::truncSaturating<qint64>(std::floor(*greatest)).value_or(0);
}

// The greatest season number, not a count: seasons 1 and 4 give 4. Without episodes it is 0.
qint64 seasonsOf(const QList<PlaySource>& sources) {
    qint64 greatest = 0;
    bool any = false;
    for (const PlaySource& source : sources)
        for (const PlayEpisode& episode : source.episodes) {
            if (!any || episode.season > greatest) greatest = episode.season;
            any = true;
        }
    return greatest;
}

// A present but empty list means that the episode names dubs and none of them is valid. epVoices
// depends on the difference: it then gives no names instead of turning to episode.voices.
std::optional<QList<qint64>> epDubs(const PlaySource& source, const PlayEpisode& episode) {
    if (source.dubs.isEmpty() || episode.dubs.isEmpty()) return std::nullopt;
    QList<qint64> valid;
    for (const qint64 position : episode.dubs)
        if (position >= 0 && position < source.dubs.size()) valid.append(position);
    return valid;
}

// Positions in the result are not dub positions, because empty names are removed: dubs voiced "A",
// "" and "B" give "A" and "B", so "B" is at 1 here but at 2 in source.dubs.
QStringList epVoices(const PlaySource& source, const PlayEpisode& episode) {
    QStringList names;
    if (const auto positions = epDubs(source, episode)) {
        for (const qint64 position : *positions) names.append(source.dubs[position].voice);
    } else {
        names = episode.voices;
    }
    return withoutEmpty(std::move(names));
}

qsizetype matchVoice(const QStringList& voices, const std::optional<QString>& wanted) {
    if (isBlank(wanted)) return -1;
    const QString want = normalizedVoice(*wanted);
    QStringList names;
    names.reserve(voices.size());
    for (const QString& voice : voices) names.append(normalizedVoice(voice));
    // Equality is tried on the whole list before any partial match. With "Band Extra" and "Band"
    // in the list, a wanted "Band" must give 1, where a single mixed pass would stop at 0.
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i] == want) return i;
    const bool wantLongEnough = TextKit::graphemeCount(want) >= 3;
    if (!wantLongEnough) return -1;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Short names match by equality only. Without this check an empty name would match
        // everything, as every text contains it.
        if (TextKit::graphemeCount(names[i]) < 3) continue;
        if (names[i].contains(want) || want.contains(names[i])) return i;
    }
    return -1;
}

// Patterns are tried in rank order, so a name that fits several gets the lowest rank: "Rus + Eng"
// is 0. The non-letter guards make a short token start a word, which keeps "Bengal" from counting
// as "eng".
int voiceRank(const QString& lang, const QString& name) {
    static const QRegularExpression patterns[] = {
        QRegularExpression(uR"((^|[^\p{L}])рус|(^|[^\p{L}])rus($|[^\p{L}]))"_s),
        QRegularExpression(uR"((^|[^\p{L}])укр|ukr|\(укр\)|багатогол)"_s),
        QRegularExpression(uR"((^|[^\p{L}])(kaz|uzb)|(^|[^\p{L}])(kz|uz)($|[^\p{L}])|қаз|ўзб)"_s),
        QRegularExpression(
            uR"((^|[^\p{L}])eng|original|оригинал|(^|[^\p{L}])(jap|jpn)|субтитр|subtitles)"_s),
    };
    // The patterns are written in lower case and match case-sensitively, so the name has to be
    // lowered first.
    const QString lower = name.toLower();
    for (int rank = 0; rank < 4; ++rank)
        if (patterns[rank].match(lower).hasMatch()) return rank;
    // Two letters are enough to treat "en-US" like "en". An unknown or empty code falls through to
    // 0.
    const QString code = lang.toLower().left(2);
    if (code == u"uk"_s) return 1;
    if (code == u"kk"_s || code == u"uz"_s) return 2;
    if (code == u"en"_s || code == u"ja"_s) return 3;
    return 0;
}

QString dubURL(const PlaySource& source, qsizetype dub, const PlayEpisode& episode) {
    // A position outside the list has no stream; reading past it would read
    // memory that is not the list's.
    if (dub < 0 || dub >= source.dubs.size()) return {};
    // The path is base, season, number. srcSeason replaces the season when present: season 1 with
    // srcSeason 2 puts 2 in the path.
    return source.dubs[dub].base + u'/' +
           Numbers::integer(episode.srcSeason.value_or(episode.season)) + u'/' +
           veskNumText(episode.num) + u".m3u8"_s;
}

// Tries in turn the wanted source, the preferred one, the first with the wanted voice and the
// first of the pool. Ties go to list order.
Start startSource(const QList<PlaySource>& sources, std::optional<double> wantEp,
                  std::optional<qint64> wantSeason, const std::optional<QString>& wantSource,
                  const std::optional<QString>& prefSource,
                  const std::optional<QString>& titleVoice,
                  const std::optional<QString>& wantedVoice) {
    if (sources.isEmpty()) return {};  // no choice: an empty source, not a read past the list
    // The voices of the wanted episode, or the source's own list if that episode is not found or
    // names none. The season compared is the wanted one, so when exact is false the source's list
    // is what counts.
    const auto voicesOf = [&](const PlaySource& source) {
        if (wantEp) {
            for (const PlayEpisode& episode : source.episodes) {
                if (episode.num != *wantEp || (wantSeason && episode.season != *wantSeason))
                    continue;
                QStringList voices = epVoices(source, episode);
                if (!voices.isEmpty()) return voices;
                break;
            }
        }
        return withoutEmpty(source.voices);
    };

    QList<const PlaySource*> exactList;
    for (const PlaySource& source : sources)
        if (!wantEp || hasEpisode(source, *wantEp, wantSeason)) exactList.append(&source);
    const bool exact = !exactList.isEmpty();

    // Any season will do when no source has the wanted one.
    std::optional<qint64> acceptable;
    // If season 2 number 3 is wanted and only season 1 has a number 3, acceptable stays empty and
    // sources with any number 3 enter the pool.
    if (exact) acceptable = wantSeason;
    QList<const PlaySource*> pool;
    for (const PlaySource& source : sources)
        if (!wantEp || hasEpisode(source, *wantEp, acceptable)) pool.append(&source);
    // With the wanted number nowhere, all sources compete. This also keeps the pool from being
    // empty, which pool.first() at the end needs.
    if (pool.isEmpty())
        for (const PlaySource& source : sources) pool.append(&source);

    // A wanted source without the wanted episode is not taken here; the later steps decide.
    if (wantSource) {
        for (const PlaySource& source : sources)
            if (source.id == *wantSource && (!wantEp || hasEpisode(source, *wantEp, acceptable)))
                return {source, exact};
    }

    const PlaySource* preferred = nullptr;
    if (prefSource)
        for (const PlaySource* source : pool)
            if (source->id == *prefSource) {
                preferred = source;
                break;
            }
    if (preferred) {
        bool passOver = false;
        // The preferred source gives way only if it lacks the title's voice and another in the
        // pool has it. pick passes a set title voice as wantedVoice too, so the voice search below
        // then finds that other source.
        if (!isBlank(titleVoice) && matchVoice(voicesOf(*preferred), titleVoice) < 0)
            for (const PlaySource* source : pool)
                if (matchVoice(voicesOf(*source), titleVoice) >= 0) {
                    passOver = true;
                    break;
                }
        if (!passOver) return {*preferred, exact};
    }

    if (!isBlank(wantedVoice))
        for (const PlaySource* source : pool)
            if (matchVoice(voicesOf(*source), wantedVoice) >= 0) return {*source, exact};

    return {*pool.first(), exact};
}

std::optional<Pick> pick(const PlayTitle& title, const QList<PlaySource>& sources,
                         const QList<PlayProgressRow>& progress, std::optional<double> wantEp,
                         std::optional<qint64> wantSn, const std::optional<QString>& wantSource,
                         const PlayPrefs& prefs,
                         const std::function<std::optional<QString>(qint64)>& localVoice,
                         const std::optional<QString>& localLastVoice) {
    if (sources.isEmpty()) return std::nullopt;

    QList<PlayProgressRow> rows = progress;
    std::optional<qint64> season = wantSn;
    // Progress may be stored under another season than the one the sources use; merging makes the
    // rows match the episodes. The wanted season is replaced only if one was given, so "any
    // season" stays that.
    if (const auto animeSeason = animeSeasonOf(title.kind, sources)) {
        rows = onSeason(progress, *animeSeason);
        if (wantSn) season = animeSeason;
    }

    // An empty std::function would throw when called, hence the test. The device's voice for the
    // title goes before the one the service stored.
    std::optional<QString> titleVoice = localVoice ? localVoice(title.id) : std::nullopt;
    if (!titleVoice) {
        const auto stored = prefs.voices.constFind(title.id);
        if (stored != prefs.voices.constEnd()) titleVoice = *stored;
    }
    const std::optional<QString> wantedVoice = titleVoice       ? titleVoice
                                               : localLastVoice ? localLastVoice
                                                                : prefs.voice;

    const Start start =
        startSource(sources, wantEp, season, wantSource, prefs.source, titleVoice, wantedVoice);
    // Points into start now and perhaps into sources later; both outlive its use, and the returned
    // Pick gets a copy.
    const PlaySource* source = &start.source;

    const PlayProgressRow* latest = nullptr;
    double lastFinished = 0;
    bool anyFinished = false;
    for (const PlayProgressRow& row : rows) {
        // latest points into rows, so rows must not change until the episode is settled. Equal
        // update times keep the earlier row.
        if (resumeAt(row) > 0 && (!latest || row.updatedAt > latest->updatedAt)) latest = &row;
        if (row.finished && (!anyFinished || orderKey(row) > lastFinished)) {
            lastFinished = orderKey(row);
            anyFinished = true;
        }
    }
    if (!anyFinished) lastFinished = 0;

    std::optional<PlayEpisode> episode;
    if (wantEp) {
        // When start.exact is false, the number is accepted in any season, as it was for choosing
        // the source.
        episode = episodeIn(*source, *wantEp, season, start.exact);
    } else {
        // The target: the latest resumable row's episode, or the first one
        // after the last finished.
        std::optional<std::pair<qint64, double>> target;
        if (latest) {
            target = {latest->season, latest->num};
        } else {
            // The smallest key above lastFinished across all sources: after season 1 number 12
            // (100012) comes season 2 number 1 (200001) if nothing lies between.
            const PlayEpisode* next = nullptr;
            for (const PlaySource& candidate : sources)
                for (const PlayEpisode& item : candidate.episodes)
                    if (orderKey(item) > lastFinished &&
                        (!next || orderKey(item) < orderKey(*next)))
                        next = &item;
            if (next) target = {next->season, next->num};
        }
        if (target) {
            // The chosen source is kept if it has the target; otherwise the first source that has
            // it takes over.
            if (!firstEpisode(*source, target->first, target->second))
                for (const PlaySource& candidate : sources)
                    if (firstEpisode(candidate, target->first, target->second)) {
                        source = &candidate;
                        break;
                    }
            // Only a resumable row fixes the episode here. After a finished one the episode stays
            // open, and the loop below takes the source's first listed episode past lastFinished.
            if (latest)
                if (const PlayEpisode* found = firstEpisode(*source, latest->season, latest->num))
                    episode = *found;
        }
    }

    if (!episode) {
        if (source->episodes.isEmpty()) return std::nullopt;
        for (const PlayEpisode& item : source->episodes)
            if (orderKey(item) > lastFinished) {
                episode = item;
                break;
            }
        // With no key above lastFinished, for instance when everything is finished, the source's
        // first listed episode opens.
        if (!episode) episode = source->episodes.first();
    }

    double startAt = 0;
    for (const PlayProgressRow& row : rows)
        if (row.season == episode->season && row.num == episode->num) {
            startAt = resumeAt(row);
            break;
        }

    return Pick{*source, std::move(*episode), startAt, std::move(rows)};
}

QList<PlayMark> marks(const QList<PlayMark>& own, const QList<PlayParse::Skip>& found,
                      double duration, bool series) {
    // Written as a negation so that a NaN duration also ends here. The own marks are then returned
    // in their given order, unsorted.
    if (!(duration > 0)) return own;
    QList<PlayMark> result = own;
    for (const PlayParse::Skip& interval : found) {
        double start = interval.start;
        double stop = interval.stop;
        if (interval.len > 0) {
            const double difference = duration - interval.len;
            // A length more than 90 seconds off is taken as a different video. Within that, an
            // "ed" of 1300 to 1390 measured on 1400 seconds moves to 1330 to 1420 in a video of
            // 1430; other types stay where they are.
            if (std::fabs(difference) > 90) continue;
            // An ending keeps its distance from the end of a longer or
            // shorter cut of the video.
            if (std::fabs(difference) > 5 && interval.type == u"ed"_s) {
                start += difference;
                stop += difference;
            }
        }
        if (start < 0) start = 0;
        if (stop > duration) stop = duration;
        // Checked after the clamping, so an interval that lies mostly past the end is dropped as
        // well: 1428 to 1440 in 1430 seconds leaves only 2.
        if (stop - start < 5) continue;

        const QStringView label = interval.type == u"op"_s ? (series ? introLabel : openingLabel)
                                  : interval.type == u"ed"_s
                                      ? (series ? creditsLabel : endingLabel)
                                      : (series ? previouslyLabel : recapLabel);
        // Looks at the own marks only, so they win over found ones with the same label, while two
        // found intervals of one type are both added.
        const bool alreadyMarked = std::any_of(
            own.begin(), own.end(), [&](const PlayMark& mark) { return mark.label == label; });
        if (alreadyMarked) continue;
        result.append(PlayMark{start, stop, label.toString()});
    }
    // The stable sort keeps own marks ahead of found ones that start at the same second.
    std::stable_sort(result.begin(), result.end(),
                     [](const PlayMark& a, const PlayMark& b) { return a.start < b.start; });
    return result;
}

std::optional<PlayMark> endMark(const QList<PlayMark>& marks) {
    for (const PlayMark& mark : marks)
        if (mark.label == endingLabel || mark.label == creditsLabel) return mark;
    return std::nullopt;
}

// For 1400 seconds, an end mark of 1200 to 1290 leaves video after it, so the result is 1385; with
// a stop of 1390 it is the mark's start, 1200. Without an end mark an anime gives 1310 and other
// kinds 1355. In short videos the twelfth is smaller than the limit: 480 seconds give 440.
double creditsAt(const QList<PlayMark>& marks, double duration, const QString& kind) {
    if (const auto end = endMark(marks)) {
        if (duration > 0 && end->stop < duration - 20) return std::max(duration - 15, end->stop);
        return end->start;
    }
    if (!(duration > 0)) return std::numeric_limits<double>::infinity();
    const double limit = kind == u"anime"_s ? 90 : 45;
    return duration - std::min(duration / 12, limit);
}

bool finished(double position, double duration, double creditsAt, bool ended) {
    if (ended) return true;
    if (duration > 0 && position / duration > 0.9) return true;
    // The credits count from 3 seconds before they begin, but only with less than 600 seconds
    // left: credits at 6000 of 7200 do not finish the video at once. The infinity from creditsAt
    // means unknown and is ruled out first.
    return std::isfinite(creditsAt) && position >= creditsAt - 3 && duration - position < 600;
}

// On a bar 200 wide over 1000 seconds, x 50 gives 250; touches beyond either edge give 0 or 1000.
double scrubTime(double x, double width, double duration) {
    if (!(width > 0) || !(duration > 0)) return 0;
    const double share = x / width;
    return (share <= 0 ? 0 : share >= 1 ? 1 : share) * duration;
}

// A scrub outranks a pending seek, which outranks the playing position, so the caller must clear
// both for the position to show again.
double shownTime(double position, std::optional<double> scrub, std::optional<double> seekTarget) {
    if (scrub) return *scrub;
    if (seekTarget) return *seekTarget;
    return position;
}

// Members are initialized in the order of their declaration, so anchorT must stay declared before
// time, which copies it.
Scrub::Scrub(double x, double width, double duration)
    : anchorX(x), anchorT(scrubTime(x, width, duration)), factor(1), time(anchorT) {}

// The limits belong to the faster speed: 56 still gives 1 and 120 still gives 0.5.
double Scrub::factorLift(double lift) {
    return lift > 120 ? 0.25 : lift > 56 ? 0.5 : 1;
}

double Scrub::move(double x, double lift, double width, double duration) {
    if (!(width > 0) || !(duration > 0)) return time;
    const double speed = factorLift(lift);
    // A new speed counts only from the current point. On a bar 100 wide over 1000 seconds, a
    // gesture from x 20 reaches 300 at x 30; slowing to 0.5 there keeps 300, and x 40 gives 350.
    // With the old anchor the time at x 30 would jump back to 250.
    if (speed != factor) {
        anchorX = x;
        anchorT = time;
        factor = speed;
    }
    const double next = anchorT + (x - anchorX) / width * duration * factor;
    // Only the time is clamped, not the anchor, so a touch that went past the end has to come back
    // onto the bar before the time moves again.
    time = next <= 0 ? 0 : next > duration ? duration : next;
    return time;
}

}  // namespace quelt::PlayRules
