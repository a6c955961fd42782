// One title of the trailer feed with the videos the video site holds for it.
// An item always has at least one video: the reader refuses an item whose
// videos all fail, and make() refuses an empty list, so video() is safe.
#pragma once

#include "releases/ReleaseEvent.h"
#include "releases/ReleaseKind.h"
#include "releases/ReleaseNames.h"
#include "releases/TitleWatch.h"

#include <QList>

#include <expected>
#include <optional>

namespace quelt {

class TrailerItem {
public:
    // Title numbers run from 1 to 2^31 - 2.
    static constexpr qint64 firstTitleID = 1;
    static constexpr qint64 lastTitleID = 2'147'483'646;

    // Stores the values as given (no check of `id`, `next` or the videos);
    // nothing when `videos` is empty.
    static std::optional<TrailerItem> make(qint64 id, QString name, ReleaseKind kind,
                                           qint64 posterVersion, bool isPremiere, bool mine,
                                           std::optional<ReleaseEvent> next,
                                           QList<TitleWatch::Video> videos);

    qint64 id() const { return id_; }
    const QString& name() const { return name_; }
    ReleaseKind kind() const { return kind_; }
    qint64 posterVersion() const { return posterVersion_; }
    bool isPremiere() const { return isPremiere_; }
    bool mine() const { return mine_; }
    const std::optional<ReleaseEvent>& next() const { return next_; }
    const QList<TitleWatch::Video>& videos() const { return videos_; }
    const TitleWatch::Video& video() const { return videos_.first(); }

    // The same item with the video of that id first and the others in their
    // order; unchanged when no video has the id.
    TrailerItem startingWith(const QString& videoID) const;

    bool operator==(const TrailerItem&) const = default;

    // Fails when not an object, "id" is no integer ("id: …"), outside the
    // title numbers ("id: не номер тайтла"), or no valid distinct video is
    // left ("videos: нет роликов").
    static std::expected<TrailerItem, QString> decode(
        const QJsonValue& v, bool prefersOriginal = ReleaseNames::prefersOriginal());

private:
    TrailerItem() = default;

    qint64 id_ = 0;
    QString name_;
    ReleaseKind kind_ = ReleaseKind::other;
    qint64 posterVersion_ = 0;
    bool isPremiere_ = false;
    bool mine_ = false;
    std::optional<ReleaseEvent> next_;
    QList<TitleWatch::Video> videos_;
};

}  // namespace quelt
