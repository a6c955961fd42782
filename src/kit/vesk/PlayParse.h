// Readers of the service's player answers (sources, one dubbed variant,
// watch progress, preferences, skip intervals). They never report an error:
// a missing key or a value of the wrong kind takes the field's default, a
// list element without its required fields is dropped, and the readers of a
// whole title, a source and an episode give nothing when a required field is
// missing. Nothing is sorted, merged or checked beyond that.
#pragma once

#include "vesk/PlayEpisode.h"
#include "vesk/PlayPrefs.h"
#include "vesk/PlayProgressRow.h"
#include "vesk/PlaySource.h"
#include "vesk/PlaySources.h"
#include "vesk/PlaySub.h"
#include "vesk/VeskJSON.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelt::PlayParse {

// A skip interval the service found in a video.
struct Skip {
    QString type;  // "op", "ed", ... as the service names it
    double start = 0;
    double stop = 0;
    double len = 0;  // duration of the video the interval was measured on

    bool operator==(const Skip&) const = default;
};

// The answer about one dubbed variant.
struct DubAnswer {
    struct File {
        qint64 height = 0;  // at least 1
        QString url;

        bool operator==(const File&) const = default;
    };

    bool ok = false;
    QList<PlaySub> subtitles;
    // Absent when the answer has no "files"; an absent list never equals an
    // empty one.
    std::optional<QList<File>> files;

    bool operator==(const DubAnswer&) const = default;
};

std::optional<PlaySources> sources(const VeskJSON& answer);
std::optional<PlaySource> source(const VeskJSON& object);
std::optional<PlayEpisode> episode(const VeskJSON& object);
QList<PlaySub> subs(const VeskJSON::Optional& list);
// Every element becomes its text; one without text becomes "", so the
// result is as long as the list.
QStringList strings(const VeskJSON::Optional& list);
DubAnswer dub(const VeskJSON& answer);
QList<PlayProgressRow> progress(const VeskJSON& answer);
PlayPrefs prefs(const VeskJSON& answer);
QList<Skip> skips(const VeskJSON& answer);

}  // namespace quelt::PlayParse
