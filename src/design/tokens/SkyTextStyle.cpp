#include "tokens/SkyTextStyle.h"

#include <array>

namespace quelt::design::SkyTextStyles {

namespace {

// Points of each style at the twelve text sizes of the common mobile scale;
// only the ratios to the `large` column are used, so every style grows in the
// proportion its own row sets.
constexpr std::array<std::array<double, 12>, 11> kScale{{
    {31, 32, 33, 34, 36, 38, 40, 44, 48, 52, 56, 60},  // largeTitle
    {25, 26, 27, 28, 30, 32, 34, 38, 43, 48, 53, 58},  // title
    {19, 20, 21, 22, 24, 26, 28, 34, 39, 44, 50, 56},  // title2
    {17, 18, 19, 20, 22, 24, 26, 31, 37, 43, 49, 55},  // title3
    {14, 15, 16, 17, 19, 21, 23, 28, 33, 40, 47, 53},  // headline
    {14, 15, 16, 17, 19, 21, 23, 28, 33, 40, 47, 53},  // body
    {13, 14, 15, 16, 18, 20, 22, 26, 32, 38, 44, 51},  // callout
    {12, 13, 14, 15, 17, 19, 21, 25, 30, 36, 42, 49},  // subheadline
    {12, 12, 12, 13, 15, 17, 19, 23, 27, 33, 38, 44},  // footnote
    {11, 11, 11, 12, 14, 16, 18, 22, 26, 32, 37, 43},  // caption
    {11, 11, 11, 11, 13, 15, 17, 20, 24, 29, 34, 40},  // caption2
}};

constexpr std::array<double, 11> kBase{26, 22, 17, 15, 13, 13, 12, 11, 10, 10, 10};

}  // namespace

double baseSize(SkyTextStyle style) {
    return kBase[std::size_t(style)];
}

double scale(SkyTextStyle style, DynamicTypeSize size) {
    const auto& row = kScale[std::size_t(style)];
    return row[std::size_t(size)] / row[std::size_t(DynamicTypeSize::large)];
}

double size(SkyTextStyle style, DynamicTypeSize typeSize) {
    return baseSize(style) * scale(style, typeSize);
}

}  // namespace quelt::design::SkyTextStyles
