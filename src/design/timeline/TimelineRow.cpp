/*
 * Decides which parts a timeline row shows at a text size and builds its texts. Most choices turn
 * on isAccessibilitySize(): from there on the time column and poster go, and the time moves into
 * the subtitle line. The functions hold no state, and TimelineRowLookSource::make() gathers their
 * results.
 */
#include "timeline/TimelineRow.h"

#include "stage/SkyLooks.h"
#include "tokens/SkyInk.h"
#include "tokens/SkyScaledFont.h"
#include "tokens/SkyTextStyle.h"

#include <QCoreApplication>
#include <QStringList>

namespace quelt::design::TimelineRow {

double timeWidth(DynamicTypeSize size) {
    // A callout scale of 1.2, for example, gives a column 60 wide.
    return baseTimeWidth * SkyTextStyles::scale(SkyTextStyle::callout, size);
}

bool showsTimeColumn(bool showsTime, DynamicTypeSize size) {
    return showsTime && !isAccessibilitySize(size);
}

bool showsPoster(DynamicTypeSize size) {
    return !isAccessibilitySize(size);
}

SkyColor timeColor(bool isFollowing, bool hasTime) {
    // Tested first, so a followed title is gold even without a time.
    if (isFollowing) return SkyInk::gold;
    return hasTime ? SkyInk::primary : SkyInk::secondary;
}

double periodSize(DynamicTypeSize size) {
    return SkyScaledFont{basePeriodSize, 600, SkyScaledFont::Design::standard,
                         SkyTextStyle::caption2, false}
        .scaledSize(size);
}

QString subtitleLine(const std::optional<QString>& time, const QString& subtitle,
                     DynamicTypeSize size) {
    // Only an absent time is left out: an empty subtitle still follows the dot.
    if (!isAccessibilitySize(size) || !time) return subtitle;
    // "8:00 PM" and "Drama" give "8:00 PM · Drama".
    return *time + QStringLiteral(" \u00B7 ") + subtitle;
}

QString spokenLabel(const QString& title, const QString& subtitle,
                    const std::optional<QString>& time, bool showsTime, DynamicTypeSize size) {
    QStringList parts{title, subtitle};
    if (showsTimeColumn(showsTime, size)) parts.append(time ? *time : allDay());
    return SkyLooks::spoken(parts);
}

QString allDay() {
    // The Russian text is also the key for the translation lookup, so editing it detaches existing
    // translations; with none loaded it is returned as it is.
    return QCoreApplication::translate("QueltDesign", "весь день");
}

QString openHint() {
    return QCoreApplication::translate("QueltDesign", "Открывает карточку");
}

}  // namespace quelt::design::TimelineRow
