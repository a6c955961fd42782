/*
 * Keeps a timeline row's inputs and turns them into a look for the current text size. update()
 * passes the stored inputs to the static make(), which takes its rules from TimelineRow and the
 * clock split from TimelineClock, and then publishes the result. Only the time has a handwritten
 * setter and reset, because it alone can be absent; the other inputs are written straight to their
 * members.
 */
#include "timeline/TimelineRowLookSource.h"

#include "controls/SkyFace.h"
#include "timeline/TimelineClock.h"
#include "timeline/TimelineRow.h"
#include "tokens/SkyLines.h"
#include "tokens/SkyShrink.h"

#include <limits>

namespace quelt::design {

TimelineRowLookSource::TimelineRowLookSource(QObject* parent) : SkyLookSource(parent) {
    // Builds a first look from the defaults: no time, empty texts and the time column on.
    update();
}

void TimelineRowLookSource::setTime(const QString& value) {
    // An unset optional never equals a string, so setting "" on an all-day row passes this test
    // and gives it an empty time.
    if (time_ == value) return;
    time_ = value;
    emit inputsChanged();
}

void TimelineRowLookSource::resetTime() {
    // Resetting an unset time changes nothing, so no signal goes out.
    if (!time_) return;
    time_.reset();
    emit inputsChanged();
}

TimelineRowLook TimelineRowLookSource::make(const std::optional<QString>& time, bool showsTime,
                                            const QString& title, const QString& subtitle,
                                            bool isFollowing, SkyKind kind,
                                            TimelineAccessory::Accessory accessory,
                                            DynamicTypeSize size) {
    using namespace TimelineRow;
    // The look's limits are plain ints, so a missing limit becomes the largest one.
    constexpr int unlimited = std::numeric_limits<int>::max();
    TimelineRowLook look;
    look.showsTimeColumn = showsTimeColumn(showsTime, size);
    look.showsPoster = showsPoster(size);
    look.hasTime = time.has_value();
    // Without a time, clock and period keep their empty defaults and hasPeriod stays false.
    if (time) {
        const TimelineClock::Parts split = TimelineClock::parts(*time);
        look.clock = split.clock;
        look.hasPeriod = split.period.has_value();
        look.period = split.period.value_or(QString());
    }
    look.allDay = allDay();
    look.timeColor = timeColor(isFollowing, time.has_value()).toQColor();
    look.timeWidth = timeWidth(size);
    look.periodSize = periodSize(size);
    // Takes the size already scaled above. The weight and design repeat those in
    // TimelineRow::periodSize(), so change them in both places.
    look.periodFont =
        SkyFaces::qFont({look.periodSize, 600, SkyScaledFont::Design::standard, false, 0, false});
    look.clockMinimumScale = SkyShrink{clockShrink}.minimumScale(size);
    look.titleLines = SkyLines{titleLines}.lineLimit(size).value_or(unlimited);
    look.subtitleLines = SkyLines{subtitleLines}.lineLimit(size).value_or(unlimited);
    look.allDayLines = allDayLines;
    look.subtitleLine = subtitleLine(time, subtitle, size);
    look.spokenLabel = spokenLabel(title, subtitle, time, showsTime, size);
    look.openHint = openHint();
    look.kindSymbol = SkyKinds::symbol(kind);
    // Maps by name because the two enums are separate types; casting the accessory would tie their
    // numeric orders together. Whatever is not Bell becomes Bookmark.
    look.toggleKind =
        int(accessory == TimelineAccessory::Accessory::Bell ? SkyToggleKind::Kind::Bell
                                                            : SkyToggleKind::Kind::Bookmark);
    look.verticalPadding = verticalPadding;
    look.labelSpacing = labelSpacing;
    look.textSpacing = textSpacing;
    look.subtitleSpacing = subtitleSpacing;
    look.kindSymbolSize = kindSymbolSize;
    look.posterWidth = posterWidth;
    look.posterHeight = posterHeight;
    return look;
}

void TimelineRowLookSource::update() {
    // kind_ holds the enum QML writes, while make() takes a SkyKind, so it is converted here.
    TimelineRowLook next = make(time_, showsTime_, title_, subtitle_, isFollowing_,
                                SkyTitleKind::toKind(kind_), accessory_, typeSize());
    publish(std::move(next));
}

}  // namespace quelt::design
