// The booster page's view model: the one JSON document the page draws
// everything from. Absent optionals are left out of the JSON (never null);
// image fields hold page image keys ("vesk-art:" and a number), never paths.
// The flags that are "true or absent" ("busy", "regionPending", "custom",
// "ru", "direct") are optionals the board sets to true or leaves empty.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

namespace quelt {

struct BoosterView {
    // The path of game traffic: the user to a node, the node to the region.
    struct Legs {
        std::optional<QString> node{};
        std::optional<int> nodeMs{};
        std::optional<QString> region{};
        std::optional<int> regionMs{};
        std::optional<bool> direct{};

        QJsonObject encode() const;
        static std::expected<Legs, QString> decode(const QJsonValue& value);
        bool operator==(const Legs&) const = default;
    };

    struct RegionOption {
        QString id;  // "auto", "eu", "asia" or "ru"
        QString name;
        std::optional<Legs> legs;

        QJsonObject encode() const;
        static std::expected<RegionOption, QString> decode(const QJsonValue& value);
        bool operator==(const RegionOption&) const = default;
    };

    struct Conn {
        bool on = false;
        QString word;
        std::optional<QString> server;
        std::optional<int> ms;
        std::optional<bool> busy;

        QJsonObject encode() const;
        static std::expected<Conn, QString> decode(const QJsonValue& value);
        bool operator==(const Conn&) const = default;
    };

    struct Hero {
        QString mode;  // "playing", "last" or "none"
        std::optional<QString> id;
        std::optional<QString> name;
        std::optional<QString> art;
        std::optional<QString> logo;
        std::optional<qint64> since;  // seconds since 1970
        std::optional<QString> via;
        std::optional<int> ms;
        std::optional<double> loss;
        std::optional<QList<int>> spark;
        std::optional<QString> text;
        bool canPlay = false;
        std::optional<QString> region;
        std::optional<QList<RegionOption>> regions;
        std::optional<Legs> legs;
        std::optional<bool> regionPending;

        QJsonObject encode() const;
        static std::expected<Hero, QString> decode(const QJsonValue& value);
        bool operator==(const Hero&) const = default;
    };

    struct Card {
        QString id;
        QString name;
        std::optional<QString> art;
        std::optional<QString> hero;
        std::optional<QString> cover;
        std::optional<QString> logo;
        QString state;  // "missing", "installed" or "playing"
        QString note;
        bool canPlay = false;
        std::optional<bool> custom;
        std::optional<QString> region;
        std::optional<bool> ru;

        QJsonObject encode() const;
        static std::expected<Card, QString> decode(const QJsonValue& value);
        bool operator==(const Card&) const = default;
    };

    Conn conn;
    QString sub;
    bool hasRoute = false;
    bool gamesOn = false;
    Hero hero;
    QList<Card> mine;
    QList<Card> all;
    std::optional<QString> note;
    std::optional<QList<RegionOption>> regions;  // may be present and empty

    QJsonObject encode() const;
    static std::expected<BoosterView, QString> decode(const QJsonValue& value);
    bool operator==(const BoosterView&) const = default;
};

}  // namespace quelt
