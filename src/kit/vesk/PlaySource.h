// One video source of a title with its voices, dubbed variants, subtitles and
// episodes, in the order of the answer.
#pragma once

#include "vesk/PlayDub.h"
#include "vesk/PlayEpisode.h"
#include "vesk/PlaySub.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quelt {

struct PlaySource {
    QString id;  // may be empty
    QString label{};
    QStringList voices;
    QList<PlaySub> subtitles{};
    QList<PlayDub> dubs;  // episodes point into this list by position
    QList<PlayEpisode> episodes;
    qint64 ttl = 600;  // kept for the host; the kit does not act on it

    bool operator==(const PlaySource&) const = default;
};

}  // namespace quelt
