// One episode of a video source, as the sources answer gives it.
#pragma once

#include "vesk/PlayMark.h"
#include "vesk/PlaySub.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelt {

struct PlayEpisode {
    qint64 season = 0;
    double num = 0;  // may be fractional; 0 is the film itself
    // The season under which the source files the episode's dubbed streams,
    // when it differs from `season`.
    std::optional<qint64> srcSeason{};
    std::optional<QString> name{};  // trimmed, never blank
    QString hls{};
    QList<PlayMark> skip{};
    QStringList voices{};
    QList<PlaySub> subtitles{};
    // Positions in the owning source's dubs; not checked when read, the
    // player rules use only the valid ones.
    QList<qint64> dubs{};
    std::optional<QString> poster{};  // always begins with "/api/"

    bool operator==(const PlayEpisode&) const = default;

    // "season:number", the number written by veskNumText: 1:3, 2:10.5, 0:0.
    // Episodes of different answers are matched by it.
    QString key() const;
    QString id() const { return key(); }
    bool film() const { return num == 0; }  // -0.0 too
};

}  // namespace quelt
