// What a provider's subscription answer says about itself in its headers:
// title, end date, traffic, refresh interval, web page, support contact and
// an announcement. Reading never fails; a missing or malformed header leaves
// its field absent and the setup is built all the same.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace quelt {

struct SubscriptionMeta {
    std::optional<QString> title{};
    std::optional<QDateTime> expire{};
    std::optional<qint64> usedBytes{};  // upload plus download
    std::optional<qint64> totalBytes{};
    std::optional<qint64> updateHours{};
    std::optional<QUrl> webPage{};
    std::optional<QUrl> support{};
    std::optional<QString> announce{};  // one line, at most 400 characters

    bool operator==(const SubscriptionMeta&) const = default;

    // Headers as the network hands them over (QNetworkReply::rawHeaderPairs):
    // bytes read as ISO 8859-1, then as UTF-8 where they form it. Names match
    // whatever their letter case; of two names that differ only in case the
    // first wins.
    static SubscriptionMeta fromHeaders(const QList<std::pair<QByteArray, QByteArray>>& headers);

    // Headers as a map of values of any type; a value that is not text is
    // skipped.
    static SubscriptionMeta fromHeaders(const QVariantMap& headers);

    // The readers of single values, also used by the two above.
    static QString utf8(const QString& value);
    static std::optional<QString> text(const std::optional<QString>& value);
    static std::optional<QUrl> link(const std::optional<QString>& value,
                                    const QStringList& schemes);

private:
    static SubscriptionMeta fromTable(const QList<std::pair<QString, QString>>& entries);
};

}  // namespace quelt
