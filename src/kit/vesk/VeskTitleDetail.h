// A cinema title page as the service's title answer describes it, with the
// paths of its poster and screenshots on the service's own picture
// endpoints (relative to the service's origin).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelt {

struct VeskTitleDetail {
    qint64 id = 0;
    QString name{};
    QString nameOrig{};
    QString kind{};  // "anime", "movie", "show", "game", ... as the service names it
    QString status{};
    qint64 total = 0;
    double rating = 0;
    std::optional<qint64> year{};  // positive only
    qint64 posterV = 0;
    QString descr{};
    QStringList genres{};
    QString meta{};  // shown unchanged
    QList<qint64> shots{};
    qint64 nextAt = 0;  // as the service sends it
    double kp = 0;
    qint64 kpVotes = 0;
    double imdb = 0;
    qint64 imdbVotes = 0;
    std::optional<QString> age{};      // trimmed, never empty
    std::optional<qint64> runtime{};   // positive only, as the answer gives it
    std::optional<QString> country{};  // trimmed, never empty
    QString url{};

    bool operator==(const VeskTitleDetail&) const = default;

    // The title's number in the Shikimori anime catalogue, read from `url`;
    // 0 when it is not an anime or the link is not a catalogue page.
    qint64 shikimoriID() const;
    // Everything but a film or a game counts as a series.
    bool isSeries() const;

    QString shotPath(qint64 shot, qint64 width) const;
    QString posterPath(qint64 width) const { return posterPath(id, posterV, width); }
    static QString posterPath(qint64 id, qint64 version, qint64 width);
};

}  // namespace quelt
