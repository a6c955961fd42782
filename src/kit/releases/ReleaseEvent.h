// One release of a title as the release API announces it: an episode, a
// film, a game. Read from the API's answers and written back in the same
// shape; "id", "title_id" and "at" are required, every other key takes its
// default when missing or null and fails the release when of the wrong type.
#pragma once

#include "RawValue.h"
#include "releases/ReleaseKind.h"
#include "releases/ReleaseNames.h"

#include <QDateTime>
#include <QJsonObject>

#include <expected>

namespace quelt {

struct ReleaseEvent {
    // Whether `at` is the moment of the release or only names its day.
    enum class Precision { instant, date };

    qint64 id = 0;
    qint64 titleID = 0;
    QString name;  // already chosen from "name" and "name_orig"
    ReleaseKind kind = ReleaseKind::other;
    double number = 0;  // the episode, fractions allowed
    qint64 season = 0;
    QDateTime at;  // UTC
    Precision precision = Precision::date;
    qint64 posterVersion = 0;
    bool mine = false;

    bool operator==(const ReleaseEvent&) const = default;

    // `prefersOriginal` chooses between "name" and "name_orig".
    static std::expected<ReleaseEvent, QString> decode(
        const QJsonValue& v, bool prefersOriginal = ReleaseNames::prefersOriginal());
    // Every key always; "name_orig" never, so reading back keeps `name`.
    QJsonObject encode() const;
};

template <>
struct RawTexts<ReleaseEvent::Precision> {
    static constexpr std::array table{
        RawText<ReleaseEvent::Precision>{ReleaseEvent::Precision::instant, "instant"},
        RawText<ReleaseEvent::Precision>{ReleaseEvent::Precision::date, "date"},
    };
};

// Exactly "instant" is `instant`; every other string is `date`; a value that
// is not a string gives nothing.
std::optional<ReleaseEvent::Precision> precisionFromJson(const QJsonValue& v);

// Seconds since 1970 as a point in time, and back, for the release records:
// a time written by secondsSince1970 reads back as the same millisecond.
// Times beyond 2^53 milliseconds from 1970 either way are no time.
std::optional<QDateTime> releaseTime(double secondsSince1970);
double secondsSince1970(const QDateTime& time);

}  // namespace quelt
