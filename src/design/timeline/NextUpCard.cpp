/*
 * Works out the card's colour, poster, spoken text and text scale from the arguments alone.
 */
#include "timeline/NextUpCard.h"

#include "tokens/SkyInk.h"
#include "tokens/SkyShrink.h"

namespace quelt::design::NextUpCard {

SkyColor leadColor(bool isFollowing) {
    return isFollowing ? SkyInk::gold : SkyInk::secondary;
}

bool showsPoster(DynamicTypeSize size) {
    return !isAccessibilitySize(size);
}

// Nothing is trimmed: "Next", "18:00", "Title" and an empty subtitle give "Next 18:00. Title, ".
QString spokenLabel(const QString& lead, const QString& value, const QString& title,
                    const QString& subtitle) {
    return lead + QLatin1Char(' ') + value + QLatin1String(". ") + title + QLatin1String(", ") +
           subtitle;
}

double valueMinimumScale(DynamicTypeSize size) {
    return SkyShrink{valueShrink}.minimumScale(size);
}

}  // namespace quelt::design::NextUpCard
