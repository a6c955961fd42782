// Bookkeeping of the generated token set: its source, its counts and a
// self-check.
#pragma once

#include "tokens/SkyPalette.h"

#include <QString>

namespace quelt::design::SkyTokens {
inline const QString source = QStringLiteral("design/tokens.json");
inline constexpr int colorTokenCount = 32;
inline constexpr int skyStateCount = 5;
inline constexpr int fontTokenCount = 13;
inline constexpr int shadowTokenCount = 4;
inline constexpr int spaceStepCount = 7;

// True when both palettes have colorTokenCount colours; nothing else is checked.
bool validate(const QList<SkyColor>& lightValues, const QList<SkyColor>& darkValues);
// The same check on the shipped palettes.
bool validate();
}  // namespace quelt::design::SkyTokens
