/*
 * Converts a title's watch record between JSON and typed values, and builds the link of a video.
 * Reading goes from the outer object to its two lists and on to each entry's own decode, so an
 * entry's error ends in its list and never reaches the caller of the outer read. Required texts go
 * through the StoredForm reader, while optional ones take a default without an error. Writing uses
 * the same keys as reading, so the two must change together.
 */
#include "releases/TitleWatch.h"

#include "base/LossyList.h"
#include "base/StoredForm.h"
#include "releases/TitleDetail.h"

#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace quelt {

namespace {

// The video site's watch pages.
constexpr QStringView videoSiteHost = u"www.youtube.com";

bool isVideoIdCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
           u == '_';
}

// A missing key and a value of another type both give an empty string, so a number under "name"
// does not cost the entry.
QString textOr(const QJsonObject& o, QStringView key) {
    const QJsonValue v = o.value(key);
    return v.isString() ? v.toString() : QString();
}

// An unknown text ends in the fallback just as a non-string does: a kind of "bonus" reads as other
// for a video and as watch for a place, and is written back that way.
template <typename E>
E kindOr(const QJsonValue& v, E fallback) {
    if (!v.isString()) return fallback;
    return fromRawValue<E>(v.toString()).value_or(fallback);
}

}  // namespace

std::optional<QUrl> TitleWatch::Video::link() const {
    // Every allowed character is one UTF-16 unit, so a unit outside the set
    // (a surrogate, a combining mark, "\r") already refuses the id.
    if (yt.isEmpty() || !std::all_of(yt.begin(), yt.end(), isVideoIdCharacter)) return std::nullopt;
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(videoSiteHost.toString());
    url.setPath(u"/watch"_s);
    // The id can be joined in unescaped because only letters, digits, "-" and "_" get past the
    // test above.
    url.setQuery(u"v="_s + yt);
    return url;
}

std::expected<TitleWatch::Video, QString> TitleWatch::Video::decode(const QJsonValue& v) {
    StoredForm::Reader r(v, u"video");
    const QString yt = r.text(u"yt");
    if (!r.ok()) return std::unexpected(r.error());
    return Video{yt, kindOr(r.object().value(u"kind"), Kind::other), textOr(r.object(), u"name")};
}

QJsonObject TitleWatch::Video::encode() const {
    return QJsonObject{{u"yt"_s, yt}, {u"kind"_s, rawValue(kind)}, {u"name"_s, name}};
}

QString TitleWatch::Place::id() const {
    return TitleDetail::linkText(link);
}

std::expected<TitleWatch::Place, QString> TitleWatch::Place::decode(const QJsonValue& v) {
    StoredForm::Reader r(v, u"place");
    const QString url = r.text(u"url");
    if (!r.ok()) return std::unexpected(r.error());
    const std::optional<QUrl> link = TitleDetail::webLink(url);
    if (!link) {
        // Recorded in the reader, so a bad link is reported the same way as a missing text.
        r.fail(u"url", u"не ссылка");
        return std::unexpected(r.error());
    }
    const QJsonObject& o = r.object();
    return Place{textOr(o, u"name"), *link, kindOr(o.value(u"kind"), Kind::watch)};
}

QJsonObject TitleWatch::Place::encode() const {
    return QJsonObject{{u"name"_s, name}, {u"kind"_s, rawValue(kind)}, {u"url"_s, id()}};
}

std::expected<TitleWatch, QString> TitleWatch::decode(const QJsonValue& v) {
    const StoredForm::Reader r(v, u"watch");
    if (!r.ok()) return std::unexpected(r.error());
    TitleWatch watch;
    // The id rule is applied here and not in Video::decode, so a Video decoded on its own may
    // still have no link.
    if (auto videos = LossyList<Video>::decode(r.object().value(u"videos")))
        for (Video& video : videos->items)
            if (video.link()) watch.videos.append(std::move(video));
    if (auto places = LossyList<Place>::decode(r.object().value(u"places")))
        watch.places = std::move(places->items);
    return watch;
}

QJsonObject TitleWatch::encode() const {
    const QJsonArray videoArray = StoredForm::encodeAll(videos);
    const QJsonArray placeArray = StoredForm::encodeAll(places);
    return QJsonObject{{u"videos"_s, videoArray}, {u"places"_s, placeArray}};
}

}  // namespace quelt
