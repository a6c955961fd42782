/*
 * Makes trailer items by three routes: from given values, from JSON, or as a reordered copy of an
 * existing item. The private default constructor leaves the video list empty, so make and decode
 * refuse to hand out an item without videos, and startingWith begins from one that already has
 * them. Only decode checks the title number, the next release and the video ids.
 */
#include "releases/TrailerItem.h"

#include "base/LossyList.h"
#include "base/StoredForm.h"
#include "releases/YouTubeID.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace quelt {

std::optional<TrailerItem> TrailerItem::make(qint64 id, QString name, ReleaseKind kind,
                                             qint64 posterVersion, bool isPremiere, bool mine,
                                             std::optional<ReleaseEvent> next,
                                             QList<TitleWatch::Video> videos) {
    if (videos.isEmpty()) return std::nullopt;
    TrailerItem item;
    item.id_ = id;
    item.name_ = std::move(name);
    item.kind_ = kind;
    item.posterVersion_ = posterVersion;
    item.isPremiere_ = isPremiere;
    item.mine_ = mine;
    item.next_ = std::move(next);
    item.videos_ = std::move(videos);
    return item;
}

TrailerItem TrailerItem::startingWith(const QString& videoID) const {
    const auto first = std::find_if(videos_.begin(), videos_.end(),
                                    [&](const TitleWatch::Video& v) { return v.yt == videoID; });
    if (first == videos_.end()) return *this;
    TrailerItem out = *this;
    // `first` points into this item's list, and clearing the copy detaches it from the shared
    // data, so the iterator stays valid.
    out.videos_.clear();
    out.videos_.append(*first);
    // Filtering by id also drops further entries with the same id: [a, b, b] starting with b
    // becomes [b, a].
    for (const TitleWatch::Video& v : videos_)
        if (v.yt != videoID) out.videos_.append(v);
    return out;
}

std::expected<TrailerItem, QString> TrailerItem::decode(const QJsonValue& v, bool prefersOriginal) {
    StoredForm::Reader r(v, u"trailer");
    const qint64 id = r.integer<qint64>(u"id");
    // The range is tested only once the id has been read, so a missing or non-integer id keeps its
    // own error.
    if (r.ok() && (id < firstTitleID || id > lastTitleID)) r.fail(u"id", u"не номер тайтла");
    if (!r.ok()) return std::unexpected(r.error());
    const QJsonObject& o = r.object();

    TrailerItem item;
    item.id_ = id;
    const QJsonValue name = o.value(u"name");
    const QJsonValue original = o.value(u"name_orig");
    item.name_ =
        ReleaseNames::pick(name.isString() ? name.toString() : QString(),
                           original.isString() ? original.toString() : QString(), prefersOriginal);
    item.kind_ = releaseKindFromJson(o.value(u"kind")).value_or(ReleaseKind::other);
    // A missing, unreadable or negative version becomes 0.
    item.posterVersion_ =
        std::max<qint64>(StoredForm::wholeNumber(o.value(u"poster_v")).value_or(0), 0);
    item.isPremiere_ = o.value(u"premiere").isBool() && o.value(u"premiere").toBool();
    item.mine_ = o.value(u"mine").isBool() && o.value(u"mine").toBool();
    // A next release that fails to read or belongs to another title is left out, and the item
    // itself survives.
    if (auto next = ReleaseEvent::decode(o.value(u"next"), prefersOriginal);
        next && next->titleID == item.id_)
        item.next_ = std::move(*next);

    if (auto videos = LossyList<TitleWatch::Video>::decode(o.value(u"videos"))) {
        QSet<QString> seen;
        for (TitleWatch::Video& video : videos->items) {
            // The first entry with an id wins. Invalid ids are skipped here, which is stricter
            // than TitleWatch::decode, where duplicates stay.
            if (!YouTubeID::isValid(video.yt) || seen.contains(video.yt)) continue;
            seen.insert(video.yt);
            item.videos_.append(std::move(video));
        }
    }
    // Runs after the filtering, so a missing list and a list of nothing but invalid ids end in the
    // same error.
    if (item.videos_.isEmpty()) {
        r.fail(u"videos", u"нет роликов");
        return std::unexpected(r.error());
    }
    return item;
}

}  // namespace quelt
