// A game's art from the service, downloaded to local files.
#pragma once

#include <QString>

#include <optional>

namespace quelt {

struct BoosterArt {
    std::optional<QString> cover;
    std::optional<QString> hero;
    std::optional<QString> logo;

    bool operator==(const BoosterArt&) const = default;
};

}  // namespace quelt
