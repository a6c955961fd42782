// The wide glass card of the one item coming up next: a poster, then a lead
// line, a large value, the title and a subtitle, with a bookmark toggle in the
// top trailing corner. Every text from the caller is shown as it stands.
#pragma once

#include "tokens/DynamicTypeSize.h"
#include "tokens/SkyColor.h"

#include <QString>

namespace quelt::design::NextUpCard {

// Gold for a followed title, else secondary.
SkyColor leadColor(bool isFollowing);
// The poster leaves the card at the accessibility sizes.
bool showsPoster(DynamicTypeSize size);
// What assistive technology reads for the open button: "lead value. title,
// subtitle", the comma kept also after an empty subtitle.
QString spokenLabel(const QString& lead, const QString& value, const QString& title,
                    const QString& subtitle);
// The value's smallest scale: it may shrink to 55 % up to the large size.
double valueMinimumScale(DynamicTypeSize size);

inline constexpr double textSpacing = 6;
inline constexpr double titleTopSpace = 2;
inline constexpr int valueLines = 1;
inline constexpr int titleLines = 2;
inline constexpr int subtitleLines = 1;
inline constexpr double valueShrink = 0.55;
inline constexpr double posterWidth = 76;
inline constexpr double posterHeight = 114;
inline constexpr double posterShadowOpacity = 0.35;
inline constexpr double posterShadowRadius = 12;
inline constexpr double posterShadowY = 8;
inline constexpr double openSpacing = 16;  // poster, text column
inline constexpr double bookmarkPull = 8;  // up and toward the trailing edge
inline constexpr double padding = 18;
inline constexpr double cornerRadius = 30;
inline constexpr double outerPadding = 16;

}  // namespace quelt::design::NextUpCard
