/*
 * Turns a card's texts, follow state and text size into a finished look. update() passes the
 * stored inputs and the current size to make() and publishes the result. make() is static and
 * reads no stored input, so it can answer for any size without a source object.
 */
#include "timeline/NextUpCardLookSource.h"

#include "timeline/NextUpCard.h"
#include "timeline/TimelineRow.h"
#include "tokens/SkyLines.h"

#include <limits>

namespace quelt::design {

NextUpCardLookSource::NextUpCardLookSource(QObject* parent) : SkyLookSource(parent) {
    // Inside a constructor this virtual call runs this class's own update(), never a subclass's.
    update();
}

NextUpCardLook NextUpCardLookSource::make(const QString& lead, const QString& value,
                                          const QString& title, const QString& subtitle,
                                          bool isFollowing, DynamicTypeSize size) {
    using namespace NextUpCard;
    // Replaces the empty optional that lineLimit() returns when lines are not limited.
    constexpr int unlimited = std::numeric_limits<int>::max();
    NextUpCardLook look;
    // Unqualified names here are NextUpCard's. Class members are looked up first, so a member with
    // the same name would hide the constant.
    look.leadColor = leadColor(isFollowing).toQColor();
    look.showsPoster = showsPoster(size);
    look.spokenLabel = spokenLabel(lead, value, title, subtitle);
    look.openHint = TimelineRow::openHint();
    look.valueMinimumScale = valueMinimumScale(size);
    look.valueLines = SkyLines{valueLines}.lineLimit(size).value_or(unlimited);
    look.titleLines = SkyLines{titleLines}.lineLimit(size).value_or(unlimited);
    look.subtitleLines = SkyLines{subtitleLines}.lineLimit(size).value_or(unlimited);
    look.textSpacing = textSpacing;
    look.titleTopSpace = titleTopSpace;
    look.posterWidth = posterWidth;
    look.posterHeight = posterHeight;
    look.posterShadow = SkyColor::black(posterShadowOpacity).toQColor();
    look.posterShadowRadius = posterShadowRadius;
    look.posterShadowY = posterShadowY;
    look.openSpacing = openSpacing;
    look.bookmarkPull = bookmarkPull;
    look.padding = padding;
    look.cornerRadius = cornerRadius;
    look.outerPadding = outerPadding;
    return look;
}

void NextUpCardLookSource::update() {
    NextUpCardLook next = make(lead_, value_, title_, subtitle_, isFollowing_, typeSize());
    publish(std::move(next));
}

}  // namespace quelt::design
