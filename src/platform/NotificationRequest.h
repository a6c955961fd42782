// One scheduled desktop notification, and the stored form of the pending
// ones: the desktop cannot schedule notifications, so the application keeps
// them itself.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace vesk::platform {

struct NotificationRequest {
    QString identifier;
    QString title;
    QString body;
    QString thread;
    std::optional<qint64> titleId;  // the user info's "title_id"
    QDateTime fireAt;               // UTC

    bool operator==(const NotificationRequest&) const = default;

    QJsonObject encode() const;
    // Strict: a missing or mistyped field, or a date outside range, is no
    // request.
    static std::optional<NotificationRequest> decode(const QJsonValue& value);

    // The pending file: {"pending": [...]}; anything unreadable gives no
    // requests, an unreadable entry is skipped.
    static QList<NotificationRequest> readPending(const QByteArray& file);
    static QByteArray writePending(const QList<NotificationRequest>& requests);
};

}  // namespace vesk::platform
