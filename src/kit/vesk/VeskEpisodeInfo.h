// The facts of one episode of a cinema title.
#pragma once

#include <QString>

#include <optional>

namespace quelt {

struct VeskEpisodeInfo {
    qint64 season = 0;
    double num = 0;
    std::optional<QString> name;   // trimmed, never empty
    std::optional<QString> still;  // one of the service's own picture paths
    qint64 at = 0;                 // as the service sends it

    bool operator==(const VeskEpisodeInfo&) const = default;
};

}  // namespace quelt
