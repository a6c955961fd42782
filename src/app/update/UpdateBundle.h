// The program as installed on this platform: a folder named "Vesk" that the
// user may write, holding the programs of one installation (the tray
// program "vesk", its web helper and the tunnel service) and the bundle description
// "bundle.json" ({"identifier": "app.quelt.mac", "version": "1.2.3"}). An
// update archive holds such a folder at its top, and an update replaces
// the whole folder at once. A program started from elsewhere (a build
// folder) has no description beside it and is never replaced.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vesk::UpdateBundle {

inline constexpr auto folderName = QLatin1StringView("Vesk");
inline constexpr auto executableName = QLatin1StringView("vesk");
inline constexpr auto descriptionName = QLatin1StringView("bundle.json");
inline constexpr auto identifier = QLatin1StringView("app.quelt.mac");
// Every program a bundle holds (the build's bundle/programs lists the
// same): a bundle without one of them would start and then fail on the
// first window with web content or the first connect.
inline constexpr std::array programNames{executableName, QLatin1StringView("vesk-web"),
                                         QLatin1StringView("vesk-tunneld")};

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

// The first of `programNames` that the bundle at `folder` does not hold as
// a plain file (a link or a folder of that name does not count); nothing
// when it holds them all.
std::optional<QString> missingProgram(const QString& folder);

}  // namespace vesk::UpdateBundle
