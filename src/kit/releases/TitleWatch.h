// Where a title can be watched: its videos on the video site and the places
// that show or sell it. A video or place that fails to read drops out; the
// answer fails only when it is not an object.
#pragma once

#include "RawValue.h"

#include <QJsonObject>
#include <QList>
#include <QUrl>

#include <expected>
#include <optional>

namespace quelt {

struct TitleWatch {
    struct Video {
        enum class Kind { trailer, opening, teaser, clip, other };

        QString yt;  // the video's id on the video site
        Kind kind = Kind::other;
        QString name;

        bool operator==(const Video&) const = default;
        const QString& id() const { return yt; }

        // The watch page when every character of `yt` is an ASCII letter, a
        // digit, "-" or "_" (no length rule); else none.
        std::optional<QUrl> link() const;

        // "yt" is a required string; the rest take defaults.
        static std::expected<Video, QString> decode(const QJsonValue& v);
        QJsonObject encode() const;
    };

    struct Place {
        enum class Kind { official, store, card, watch };

        QString name;
        QUrl link;  // always an http or https link with a host
        Kind kind = Kind::watch;

        bool operator==(const Place&) const = default;
        QString id() const;

        // "url" is a required string that must be a web link ("не ссылка").
        static std::expected<Place, QString> decode(const QJsonValue& v);
        QJsonObject encode() const;
    };

    QList<Video> videos;
    QList<Place> places;

    bool operator==(const TitleWatch&) const = default;
    bool isEmpty() const { return videos.isEmpty() && places.isEmpty(); }

    // Videos without a watch page are left out; duplicates stay.
    static std::expected<TitleWatch, QString> decode(const QJsonValue& v);
    QJsonObject encode() const;
};

template <>
struct RawTexts<TitleWatch::Video::Kind> {
    using K = TitleWatch::Video::Kind;
    static constexpr std::array table{
        RawText<K>{K::trailer, "trailer"}, RawText<K>{K::opening, "opening"},
        RawText<K>{K::teaser, "teaser"},   RawText<K>{K::clip, "clip"},
        RawText<K>{K::other, "other"},
    };
};

template <>
struct RawTexts<TitleWatch::Place::Kind> {
    using K = TitleWatch::Place::Kind;
    static constexpr std::array table{
        RawText<K>{K::official, "official"},
        RawText<K>{K::store, "store"},
        RawText<K>{K::card, "card"},
        RawText<K>{K::watch, "watch"},
    };
};

}  // namespace quelt
