// The typeface, weight and metrics of one token text style.
#pragma once

#include <QString>

#include <optional>

namespace quelt::design {

struct SkyFontSpec {
    QString family;
    int weight = 400;                  // 100 to 900
    std::optional<double> size;        // points
    std::optional<double> lineHeight;  // points
    double trackingEm = 0;             // fraction of the size
    bool isUppercased = false;
    bool hasTabularFigures = false;
    QString postScriptName;

    bool operator==(const SkyFontSpec&) const = default;

    // Letter spacing in points; a style without a size has none.
    double tracking() const { return size.value_or(0) * trackingEm; }
};

}  // namespace quelt::design
