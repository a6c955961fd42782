// One title of the release catalogue as the title answer gives it. Only an
// integer "id" is required: every other key that is missing, null or of the
// wrong type takes its default, so the page of a title always opens.
#pragma once

#include "RawValue.h"
#include "releases/ReleaseKind.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <optional>

namespace quelt {

struct TitleDetail {
    enum class Status { ongoing, announced, released, ended, unknown };

    qint64 id = 0;
    QString name;
    QString nameOrig;
    ReleaseKind kind = ReleaseKind::other;
    Status status = Status::unknown;
    qint64 total = 0;
    double rating = 0;
    std::optional<qint64> year;  // 1900 to 2100
    qint64 posterVersion = 0;
    QString descr;
    QStringList genres;
    QString meta;
    QList<qint64> shots;
    std::optional<QDateTime> nextAt;
    std::optional<QUrl> url;
    bool mine = false;

    TitleDetail() = default;
    // Stores the values as given, except a year outside 1900 to 2100, which
    // is stored as none.
    TitleDetail(qint64 id, QString name, QString nameOrig, ReleaseKind kind, Status status,
                qint64 total, double rating, std::optional<qint64> year, qint64 posterVersion,
                QString descr, QStringList genres, QString meta, QList<qint64> shots,
                std::optional<QDateTime> nextAt, std::optional<QUrl> url, bool mine);

    bool operator==(const TitleDetail&) const = default;

    // ReleaseNames::pick of `name` and `nameOrig` with the process's preference.
    QString shownName() const;

    // A text as a web link: trimmed of white space and line breaks, parsed
    // strictly, with an http or https scheme (any case) and a host; else none.
    static std::optional<QUrl> webLink(const QString& text);
    // The written form of a link ("url" keys, a place's id).
    static QString linkText(const QUrl& link);

    static std::expected<TitleDetail, QString> decode(const QJsonValue& v);
    // "year" only when present; no next release as 0 and no page as "".
    QJsonObject encode() const;
};

template <>
struct RawTexts<TitleDetail::Status> {
    static constexpr std::array table{
        RawText<TitleDetail::Status>{TitleDetail::Status::ongoing, "ongoing"},
        RawText<TitleDetail::Status>{TitleDetail::Status::announced, "announced"},
        RawText<TitleDetail::Status>{TitleDetail::Status::released, "released"},
        RawText<TitleDetail::Status>{TitleDetail::Status::ended, "ended"},
        RawText<TitleDetail::Status>{TitleDetail::Status::unknown, ""},
    };
};

}  // namespace quelt
