// The native player's decisions, as pure functions of what the service
// answered and what the device remembers: which source, voice, episode and
// start second a title opens with; which skip marks an episode offers, where
// its credits begin, when it counts as watched; and how a scrub gesture on
// the progress bar turns into a time. Nothing here keeps state, fails or
// touches a file, the network or a clock; having nothing to play is an
// absent result.
//
// Episodes are ordered across seasons by their order key, the season times
// 100000 plus the number. Voice names are compared after cutting blanks at
// both ends and lower-casing, under canonical equivalence.
#pragma once

#include "vesk/PlayEpisode.h"
#include "vesk/PlayMark.h"
#include "vesk/PlayParse.h"
#include "vesk/PlayPrefs.h"
#include "vesk/PlayProgressRow.h"
#include "vesk/PlaySource.h"
#include "vesk/PlayTitle.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

namespace quelt::PlayRules {

struct Start {
    PlaySource source;
    // Some source has the wanted episode in the wanted season (always true
    // when no episode is wanted).
    bool exact = false;

    bool operator==(const Start&) const = default;
};

struct Pick {
    PlaySource source;
    PlayEpisode episode;  // one of source.episodes
    double startAt = 0;   // seconds; 0 plays from the beginning
    // The rows the choice used: as given, or merged onto the one season of a
    // single-season anime.
    QList<PlayProgressRow> progress;

    bool operator==(const Pick&) const = default;
};

// What a title opens with. `localVoice` is called once, with the title's id.
std::optional<Pick> pick(const PlayTitle& title, const QList<PlaySource>& sources,
                         const QList<PlayProgressRow>& progress, std::optional<double> wantEp,
                         std::optional<qint64> wantSn, const std::optional<QString>& wantSource,
                         const PlayPrefs& prefs,
                         const std::function<std::optional<QString>(qint64)>& localVoice,
                         const std::optional<QString>& localLastVoice);

// The source to open; with no sources at all, an empty source that is not
// exact.
Start startSource(const QList<PlaySource>& sources, std::optional<double> wantEp,
                  std::optional<qint64> wantSeason, const std::optional<QString>& wantSource,
                  const std::optional<QString>& prefSource,
                  const std::optional<QString>& titleVoice,
                  const std::optional<QString>& wantedVoice);

// The first episode numbered `num` (in `season` when given); failing that and
// unless `exact`, the first with that number in any season.
std::optional<PlayEpisode> episodeIn(const PlaySource& source, double num,
                                     std::optional<qint64> season, bool exact);

// The one season that holds every numbered episode of an anime, when there is
// exactly one and it is above 0.
std::optional<qint64> animeSeasonOf(const QString& kind, const QList<PlaySource>& sources);

// The rows merged by episode number onto `season`: of two rows for one number
// the finished one wins, then the later updated one (a tie keeps the first).
QList<PlayProgressRow> onSeason(const QList<PlayProgressRow>& rows, qint64 season);

// The second at which a row resumes; 0 plays from the beginning.
double resumeAt(const std::optional<PlayProgressRow>& row);

std::optional<PlayEpisode> nextEpisode(const PlaySource& source, const PlayEpisode& episode);

// The greatest episode number of the season, rounded down; 0 for none.
qint64 lastOf(const QList<PlaySource>& sources, qint64 season);
qint64 seasonsOf(const QList<PlaySource>& sources);

// The episode's valid positions in the source's dubs; absent when the source
// has no dubs or the episode names none.
std::optional<QList<qint64>> epDubs(const PlaySource& source, const PlayEpisode& episode);
QStringList epVoices(const PlaySource& source, const PlayEpisode& episode);

// The position of the wanted voice in `voices` (equal first, then one name
// of at least 3 characters containing the other), or -1.
qsizetype matchVoice(const QStringList& voices, const std::optional<QString>& wanted);

// 0 Russian, 1 Ukrainian, 2 Kazakh or Uzbek, 3 foreign or subtitled; by the
// name first, by the language code when the name tells nothing.
int voiceRank(const QString& lang, const QString& name);

// The stream of one episode of a dubbed variant; empty for a position that
// is not one of the source's dubs (epDubs gives only valid ones).
QString dubURL(const PlaySource& source, qsizetype dub, const PlayEpisode& episode);

// Labels of the skip marks the rules make.
inline constexpr QStringView openingLabel = u"Опенинг";
inline constexpr QStringView introLabel = u"Заставка";
inline constexpr QStringView endingLabel = u"Эндинг";
inline constexpr QStringView creditsLabel = u"Титры";
inline constexpr QStringView recapLabel = u"Пересказ";
inline constexpr QStringView previouslyLabel = u"Ранее в сериале";

// The episode's own marks with the found intervals that fit this video,
// sorted by start.
QList<PlayMark> marks(const QList<PlayMark>& own, const QList<PlayParse::Skip>& found,
                      double duration, bool series);
// The first mark labelled as an ending or the credits.
std::optional<PlayMark> endMark(const QList<PlayMark>& marks);
// The second the credits begin; +infinity when nothing can tell.
double creditsAt(const QList<PlayMark>& marks, double duration, const QString& kind);
bool finished(double position, double duration, double creditsAt, bool ended);

double scrubTime(double x, double width, double duration);
double shownTime(double position, std::optional<double> scrub, std::optional<double> seekTarget);

// One scrub gesture: moving the touch away from the bar slows the scrub down
// (speed 1, 0.5, 0.25) without a jump where the speed changes.
struct Scrub {
    double anchorX = 0;
    double anchorT = 0;
    double factor = 1;
    double time = 0;

    Scrub() = default;
    // Starts a gesture at `x` on a bar `width` wide over a video `duration`
    // long.
    Scrub(double x, double width, double duration);

    bool operator==(const Scrub&) const = default;

    // The speed for a touch `lift` away from the bar.
    static double factorLift(double lift);
    // Follows the touch; gives the new time.
    double move(double x, double lift, double width, double duration);
};

}  // namespace quelt::PlayRules
