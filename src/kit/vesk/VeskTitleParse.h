// Readers of the service's cinema title answers (a title page, rows and
// pages of title cards, recommendation rows, continue watching, episode
// facts) and three list operations on title cards. No reader fails: a value
// of the wrong shape gives an empty list, a map or nothing, an element
// without its required values is skipped, and any other field takes its
// default.
#pragma once

#include "vesk/PlayEpisode.h"
#include "vesk/PlaySource.h"
#include "vesk/VeskBecause.h"
#include "vesk/VeskContinueItem.h"
#include "vesk/VeskEpisodeInfo.h"
#include "vesk/VeskJSON.h"
#include "vesk/VeskTitleBrief.h"
#include "vesk/VeskTitleDetail.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelt::VeskTitleParse {

// Nothing when the answer is not an object or has no readable "id" or
// "name".
std::optional<VeskTitleDetail> detail(const VeskJSON& answer);

// One card: "title_id", else "id"; a name is needed.
std::optional<VeskTitleBrief> brief(const VeskJSON& card);
QList<VeskTitleBrief> rows(const VeskJSON& answer);

struct Page {
    QList<VeskTitleBrief> rows;
    std::optional<qint64> next;  // the next page's number; none at the end
    bool operator==(const Page&) const = default;
};
Page page(const VeskJSON& answer);

QList<VeskBecause> because(const VeskJSON& answer);
QList<VeskContinueItem> continueItems(const VeskJSON& answer);
// Episodes by their key ("season:number", as PlayEpisode::key); of two with
// one key the later wins.
QMap<QString, VeskEpisodeInfo> episodeInfo(const VeskJSON& answer);

// The cards of the video kinds ("movie", "show", "anime"), in order.
QList<VeskTitleBrief> video(const QList<VeskTitleBrief>& items);
// Cards interleaved by kind, the kinds of `order` first, at most `limit`.
QList<VeskTitleBrief> mixKinds(const QList<VeskTitleBrief>& items, const QStringList& order,
                               qint64 limit);
// How many distinct voices (ignoring case) offer the episode across the
// sources.
qint64 voiceCount(const PlayEpisode& episode, const QList<PlaySource>& sources);

}  // namespace quelt::VeskTitleParse
