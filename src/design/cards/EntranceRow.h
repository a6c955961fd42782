// The list row of one entrance: its name, an optional second line, its latest
// latency and a check mark on the chosen one. Fixed ink colours: the row
// looks the same in every appearance.
#pragma once

#include "cards/EntrancePing.h"
#include "tokens/SkyColor.h"

#include <QString>

namespace quelt::design::EntranceRow {

// Green up to 150 ms (negative values too), gold up to 400, else the warning ink.
SkyColor pingColor(qint64 milliseconds);
inline constexpr SkyColor fastGreen{0.45, 0.92, 0.62, 1};

// The latency slot's text: the number and " мс", or "нет ответа"; empty for
// the slot that shows nothing or the progress indicator.
QString pingText(const EntrancePing& ping);
// The colour of that text.
SkyColor pingInk(const EntrancePing& ping);

// Absent and empty mean the same: no second line; a blank is shown.
bool showsSubtitle(const QString& subtitle);

// What assistive technology reads: the visible texts, in order.
QString spokenText(const QString& title, const QString& subtitle, const EntrancePing& ping);

inline constexpr double spacing = 12;
inline constexpr double leadingSize = 17;
inline constexpr double leadingFrame = 26;
inline constexpr double textSpacing = 2;
inline constexpr double spacerMinimum = 8;
inline constexpr double checkSize = 14;
inline constexpr double checkFrame = 18;
inline constexpr double verticalPadding = 11;
inline constexpr double dimmedOpacity = 0.5;
inline constexpr int titleLines = 1;
// The small indeterminate progress indicator of a measurement under way.
inline constexpr double progressSize = 16;
inline constexpr double progressSeconds = 1;
inline constexpr int subtitleLines = 2;

}  // namespace quelt::design::EntranceRow
