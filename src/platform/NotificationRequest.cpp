/*
 * Turns pending notifications into JSON and back. writePending() gathers the encode() form of each
 * request in an array, and readPending() passes each entry of that array through decode(), which
 * checks the fields before it builds a request. Both directions must agree on the keys and on
 * times in milliseconds.
 */
#include "NotificationRequest.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vesk::platform {

namespace {

// Milliseconds since 1970 that QDateTime can hold and a double carries
// exactly.
constexpr double maxMs = 9007199254740992.0;

std::optional<qint64> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double n = value.toDouble();
    // These checks come before the cast, which is undefined for a double beyond qint64's range:
    // 5.0 gives 5, while 1.5 and 1e300 give nothing.
    if (!std::isfinite(n) || std::trunc(n) != n || std::abs(n) > maxMs) return std::nullopt;
    return static_cast<qint64>(n);
}

}  // namespace

QJsonObject NotificationRequest::encode() const {
    QJsonObject object{
        {u"id"_s, identifier},
        {u"title"_s, title},
        {u"body"_s, body},
        {u"thread"_s, thread},
        {u"fireAt"_s, double(fireAt.toMSecsSinceEpoch())},
    };
    // Left out when unset, because decode() takes a missing key as no title but refuses a null.
    if (titleId) object.insert(u"titleId"_s, double(*titleId));
    return object;
}

std::optional<NotificationRequest> NotificationRequest::decode(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    for (const auto key : {"id"_L1, "title"_L1, "body"_L1, "thread"_L1})
        if (!o.value(key).isString()) return std::nullopt;
    const auto fireAt = wholeNumber(o.value("fireAt"_L1));
    if (!fireAt) return std::nullopt;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(*fireAt, Qt::UTC);
    if (!at.isValid()) return std::nullopt;
    NotificationRequest request{o.value("id"_L1).toString(),
                                o.value("title"_L1).toString(),
                                o.value("body"_L1).toString(),
                                o.value("thread"_L1).toString(),
                                std::nullopt,
                                at};
    // Optional, yet a value that is present and not a whole number refuses the entire entry rather
    // than losing the id quietly.
    if (o.contains("titleId"_L1)) {
        request.titleId = wholeNumber(o.value("titleId"_L1));
        if (!request.titleId) return std::nullopt;
    }
    return request;
}

QList<NotificationRequest> NotificationRequest::readPending(const QByteArray& file) {
    QList<NotificationRequest> requests;
    const QJsonDocument document = QJsonDocument::fromJson(file);
    if (!document.isObject()) return requests;
    const QJsonValue list = document.object().value("pending"_L1);
    if (!list.isArray()) return requests;
    // A refused entry costs only itself; the others keep the file's order.
    for (const QJsonValue& entry : list.toArray())
        if (auto request = decode(entry)) requests.append(std::move(*request));
    return requests;
}

QByteArray NotificationRequest::writePending(const QList<NotificationRequest>& requests) {
    QJsonArray list;
    for (const NotificationRequest& request : requests) list.append(request.encode());
    return QJsonDocument(QJsonObject{{u"pending"_s, list}}).toJson(QJsonDocument::Compact);
}

}  // namespace vesk::platform
