// A design colour as exact sRGB components with a separate opacity. Colours
// stay doubles everywhere in the design system; they become QColor only where
// QML draws them, so tables compare exactly and nothing rounds twice.
#pragma once

#include <QColor>

#include <cstdint>

namespace quelt::design {

struct SkyColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;

    bool operator==(const SkyColor&) const = default;

    // #RRGGBB with each channel the component times 255 exactly.
    static constexpr SkyColor hex(std::uint32_t rgb, double opacity = 1) {
        return {double((rgb >> 16) & 0xFF) / 255.0, double((rgb >> 8) & 0xFF) / 255.0,
                double(rgb & 0xFF) / 255.0, opacity};
    }
    static constexpr SkyColor white(double opacity) { return {1, 1, 1, opacity}; }
    static constexpr SkyColor black(double opacity) { return {0, 0, 0, opacity}; }
    static constexpr SkyColor clear() { return {0, 0, 0, 0}; }

    constexpr SkyColor withOpacity(double value) const { return {red, green, blue, value}; }

    QColor toQColor() const {
        return QColor::fromRgbF(float(red), float(green), float(blue), float(opacity));
    }
};

}  // namespace quelt::design
