// The options a tunnel start carries, all texts as the application sends
// them: "config" (the core configuration), "pinned" (the pinned entrance's
// tag, empty when none) and "games" ("1" when the games route is on).
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vesk::tunnel {

struct StartOptions {
    QString config;
    std::optional<QString> pinned;
    bool games = false;

    bool operator==(const StartOptions&) const = default;

    // Nothing when "config" is not a text; "pinned" and "games" of another
    // type count as absent.
    static std::optional<StartOptions> fromJson(const QJsonObject& options);
};

}  // namespace vesk::tunnel
