// One release of a timeline: its time of day (clock over a smaller period),
// a poster, the title over a subtitle line with the kind's symbol, and a
// follow or reminder toggle at the trailing edge. The numbers and texts the
// row shows; every text from the caller is shown as it stands.
#pragma once

#include "tokens/DynamicTypeSize.h"
#include "tokens/SkyColor.h"

#include <QString>

#include <optional>

namespace quelt::design::TimelineRow {

// The leading inset of a separator under the text column of rows with a time.
inline constexpr double separatorInset = 118;

// The time column: 50 points at the standard text size, growing like callout text.
inline constexpr double baseTimeWidth = 50;
double timeWidth(DynamicTypeSize size);
// The time column and the poster leave the row at the accessibility sizes.
bool showsTimeColumn(bool showsTime, DynamicTypeSize size);
bool showsPoster(DynamicTypeSize size);
// Gold for a followed title; else primary with a time, secondary all day.
SkyColor timeColor(bool isFollowing, bool hasTime);
// The period's (and the all-day words') font: 11 points, relative to caption 2.
inline constexpr double basePeriodSize = 11;
double periodSize(DynamicTypeSize size);

// The subtitle line: at the accessibility sizes the time (when there is one),
// " · " and the subtitle, even an empty one; else the subtitle.
QString subtitleLine(const std::optional<QString>& time, const QString& subtitle,
                     DynamicTypeSize size);
// What assistive technology reads: title, subtitle and, only where the time
// column shows, the time as given (or the all-day words), the empty parts
// left out, joined by ", ".
QString spokenLabel(const QString& title, const QString& subtitle,
                    const std::optional<QString>& time, bool showsTime, DynamicTypeSize size);

// The design's own texts.
QString allDay();
QString openHint();

inline constexpr double verticalPadding = 10;
inline constexpr double labelSpacing = 12;    // time column, poster, text column
inline constexpr double textSpacing = 3;      // title over subtitle line
inline constexpr double subtitleSpacing = 5;  // kind symbol, subtitle
inline constexpr double kindSymbolSize = 10;  // not scaled with the text
inline constexpr double posterWidth = 44;
inline constexpr double posterHeight = 66;
inline constexpr double clockShrink = 0.75;
inline constexpr int titleLines = 2;
inline constexpr int subtitleLines = 2;
inline constexpr int allDayLines = 2;

}  // namespace quelt::design::TimelineRow
