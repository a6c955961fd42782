// The app group "group.app.quelt.mobile" on this platform: a folder named
// after the group under the generic data location, private to the user
// (0700), holding the group's typed JSON settings and its shared files.
#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace quelt::AppGroup {

inline constexpr auto id = QLatin1StringView("group.app.quelt.mobile");

// The group's folder, made on first need; nothing when there is no data
// location or the folder cannot be made.
std::optional<QString> container();

// The group's settings, opened anew on each call; null without a container.
std::unique_ptr<QSettings> settings();

// One setting, read anew; an invalid value when the group has no settings,
// so that the caller's default applies.
QVariant value(const QString& key);

// Stores a setting, or removes it when there is no value; without settings
// the write is lost.
void setValue(const QString& key, const std::optional<QVariant>& value);

// The folder under which group folders live, in place of the generic data
// location (tests); nothing goes back to the default.
void setRoot(std::optional<QString> root);

}  // namespace quelt::AppGroup
