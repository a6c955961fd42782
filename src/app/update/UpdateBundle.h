// The program as installed on this platform: a folder named "Vesk" that the
// user may write, holding the executable "vesk" and the bundle description
// "bundle.json" ({"identifier": "app.quelt.mac", "version": "1.2.3"}). An
// update archive holds such a folder at its top, and an update replaces
// the whole folder at once. A program started from elsewhere (a build
// folder) has no description beside it and is never replaced.
#pragma once

#include <QString>

#include <optional>

namespace vesk::UpdateBundle {

inline constexpr auto folderName = QLatin1StringView("Vesk");
inline constexpr auto executableName = QLatin1StringView("vesk");
inline constexpr auto descriptionName = QLatin1StringView("bundle.json");
inline constexpr auto identifier = QLatin1StringView("app.quelt.mac");

struct Description {
    QString identifier;
    QString version;

    bool operator==(const Description&) const = default;
};

// The description of the bundle at `folder`: nothing when the file is
// missing, unreadable, larger than 64 KiB, not a JSON object or either
// member is missing or not a text.
std::optional<Description> describe(const QString& folder);

// The bundle the running program was started from: the folder of the
// executable when it holds a description naming this program.
std::optional<QString> running();

// The bundle's executable.
QString executable(const QString& folder);

}  // namespace vesk::UpdateBundle
