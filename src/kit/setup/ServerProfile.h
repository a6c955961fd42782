// The user's setup: what the service says about the account, the entrances,
// the proxy core's configuration text and the booster's game catalogue.
//
// Two readers, never mixed up:
//  - fromServerJSON reads the service's profile document: its envelope
//    strictly (is this our document at all, or a refusal?), its fields
//    leniently (every field has a default, bad entries are skipped, numbers
//    and booleans share one representation);
//  - decode reads the stored form that encode writes: field names as keys,
//    dates counted from 2001, strict types, no defaults.
#pragma once

#include "RawValue.h"
#include "links/ShareKeys.h"
#include "links/SubscriptionMeta.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <optional>

namespace quelt {

struct ServerProfile {
    enum class State { active, trial, expired, disabled, nofree, unknown };

    struct Device {
        int used = 0;
        int limit = 0;

        QJsonObject encode() const;
        static std::expected<Device, QString> decode(const QJsonValue& value);
        bool operator==(const Device&) const = default;
    };

    struct Notice {
        enum class Level { info, warn };

        QString id;
        QString text;
        Level level = Level::info;

        QJsonObject encode() const;
        static std::expected<Notice, QString> decode(const QJsonValue& value);
        bool operator==(const Notice&) const = default;
    };

    struct Entrance {
        enum class Path { direct, https, relay, unknown };

        QString id;
        QString tag;
        QString node;
        Path path = Path::unknown;
        bool up = true;
        std::optional<QString> detail;

        QJsonObject encode() const;
        static std::expected<Entrance, QString> decode(const QJsonValue& value);
        bool operator==(const Entrance&) const = default;
    };

    // The mark of a setup built from another provider's subscription or from
    // pasted share keys.
    struct Foreign {
        enum class Kind { subscription, keys };

        Kind kind = Kind::subscription;
        std::optional<qint64> usedBytes{};
        std::optional<qint64> totalBytes{};
        std::optional<QUrl> webPage{};
        std::optional<QUrl> support{};

        QJsonObject encode() const;
        static std::expected<Foreign, QString> decode(const QJsonValue& value);
        bool operator==(const Foreign&) const = default;
    };

    // A game the booster supports, as the service's catalogue describes it.
    struct Game {
        QString id;
        QString name;
        QStringList process{};
        std::optional<qint64> steam{};
        std::optional<QString> riot{};
        std::optional<bool> roblox{};
        std::optional<QString> bnet{};
        std::optional<QString> app{};
        std::optional<QString> cover{};
        std::optional<QString> hero{};
        std::optional<QString> logo{};
        std::optional<QString> region{};
        std::optional<bool> ru{};

        // One game object of the profile document; nothing when its id or
        // name is unusable. Other fields that break their rule are absent.
        static std::optional<Game> fromJson(const QJsonObject& json);
        // The value itself when it is a safe path under "/s/games/" on the
        // content host; nothing otherwise. No decoding or normalising.
        static std::optional<QString> artPath(const QJsonValue& value);

        QJsonObject encode() const;
        static std::expected<Game, QString> decode(const QJsonValue& value);
        bool operator==(const Game&) const = default;
    };

    // A game region ("eu" or "asia"; the id is the key it is kept under).
    struct GameRegion {
        QString name;
        QString balancer;
        QMap<QString, int> rtt;  // node key → round-trip time in ms

        // One member of the document's "game_regions"; nothing when the key,
        // name or balancer is unusable. Bad rtt members are dropped one by one.
        static std::optional<GameRegion> fromKey(const QString& key, const QJsonObject& json);

        QJsonObject encode() const;
        static std::expected<GameRegion, QString> decode(const QJsonValue& value);
        bool operator==(const GameRegion&) const = default;
    };

    // Why an answer body is not a usable profile document.
    class Failure {
    public:
        enum class Kind { refused, notOurs };

        // The service refused and said why, in its own words.
        static Failure refused(QString text) { return Failure(Kind::refused, std::move(text)); }
        // Not the service's profile document at all.
        static Failure notOurs() { return Failure(Kind::notOurs, {}); }

        Kind kind() const { return kind_; }
        // The service's text for a refusal; empty for notOurs.
        const QString& text() const { return text_; }
        QString errorDescription() const;
        bool operator==(const Failure&) const = default;

    private:
        Failure(Kind kind, QString text) : kind_(kind), text_(std::move(text)) {}
        Kind kind_;
        QString text_;
    };

    State state = State::unknown;
    QString title;
    std::optional<QDateTime> until{};
    QString message{};
    std::optional<Device> device{};
    std::optional<Notice> notice{};
    int refreshHours = 1;
    QList<Entrance> entrances{};
    std::optional<QString> xrayConfig{};
    std::optional<Foreign> foreign{};
    std::optional<bool> cabinet{};
    std::optional<QList<Game>> games{};                      // never empty when present
    std::optional<QMap<QString, GameRegion>> gameRegions{};  // never empty when present

    // Reads the answer body of a setup link. Fails only with Failure.
    static std::expected<ServerProfile, Failure> fromServerJSON(const QByteArray& bytes);

    // A setup built from share keys: a provider's subscription (its headers
    // in `meta`) or links the user pasted. `title` is used when neither the
    // headers nor a single pasted key give one. Never fails.
    static ServerProfile fromKeys(const ShareKeys& keys, Foreign::Kind kind,
                                  const std::optional<SubscriptionMeta>& meta,
                                  const QString& title);

    // A provider's subscription answer: a body of share links (at most 2 MiB,
    // UTF-8 or else ISO 8859-1) and its headers; `host` is the link's host,
    // the title when the headers give none.
    static constexpr qsizetype subscriptionBodyLimit = 2 * 1024 * 1024;
    static std::expected<ServerProfile, ShareKeys::Error> fromSubscription(
        const QByteArray& body, const QList<std::pair<QByteArray, QByteArray>>& headers,
        const QString& host);

    // The same record without the configuration text, which is kept apart.
    ServerProfile withoutConfig() const;
    // An empty configuration text still counts as present.
    bool canConnect() const { return xrayConfig.has_value(); }
    // States the user can put right on the service's account page.
    static bool fixedInCabinet(State state) {
        return state == State::expired || state == State::nofree;
    }

    QJsonObject encode() const;
    static std::expected<ServerProfile, QString> decode(const QJsonValue& value);
    bool operator==(const ServerProfile&) const = default;
};

template <>
struct RawTexts<ServerProfile::State> {
    using S = ServerProfile::State;
    static constexpr std::array table{
        RawText<S>{S::active, "active"},   RawText<S>{S::trial, "trial"},
        RawText<S>{S::expired, "expired"}, RawText<S>{S::disabled, "disabled"},
        RawText<S>{S::nofree, "nofree"},   RawText<S>{S::unknown, "unknown"},
    };
};

template <>
struct RawTexts<ServerProfile::Notice::Level> {
    using L = ServerProfile::Notice::Level;
    static constexpr std::array table{RawText<L>{L::info, "info"}, RawText<L>{L::warn, "warn"}};
};

template <>
struct RawTexts<ServerProfile::Entrance::Path> {
    using P = ServerProfile::Entrance::Path;
    static constexpr std::array table{
        RawText<P>{P::direct, "direct"},
        RawText<P>{P::https, "https"},
        RawText<P>{P::relay, "relay"},
        RawText<P>{P::unknown, "unknown"},
    };
};

template <>
struct RawTexts<ServerProfile::Foreign::Kind> {
    using K = ServerProfile::Foreign::Kind;
    static constexpr std::array table{RawText<K>{K::subscription, "subscription"},
                                      RawText<K>{K::keys, "keys"}};
};

}  // namespace quelt
