// The node a region's balancer uses now, as read from the core's
// measurements.
#pragma once

#include <QString>

#include <optional>

namespace quelt {

struct BoosterPick {
    QString node;     // display name
    QString nodeKey;  // the key game regions list their round-trip times under
    std::optional<QString> tag;
    std::optional<int> ms;
    std::optional<double> loss;

    bool operator==(const BoosterPick&) const = default;
};

}  // namespace quelt
