// The timeline's constant looks for QML: the card (`timelineCardLook`), the
// divider (`timelineDividerLook`), the glass bone (`glassBoneLook`) and the
// row placeholder (`timelineSkeletonLook`), made by the singleton TimelineLooks.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace quelt::design {

// Defines four plain value types through which QML reads the measurements and colours of the
// timeline's card, divider, loading bar and row placeholder. Each exposes its public members
// directly as properties, and TimelineLooks fills them. The zeros below are only what an unfilled
// value holds. Equality is defaulted in each, so it follows the member list.
struct TimelineCardLook {
    Q_GADGET
    QML_VALUE_TYPE(timelineCardLook)
    Q_PROPERTY(double leadingPadding MEMBER leadingPadding)
    Q_PROPERTY(double trailingPadding MEMBER trailingPadding)
    Q_PROPERTY(double verticalPadding MEMBER verticalPadding)
    Q_PROPERTY(double cornerRadius MEMBER cornerRadius)
    Q_PROPERTY(double outerPadding MEMBER outerPadding)

public:
    // The order of these five matters: TimelineLooks::card() fills them by position, and as all
    // are doubles a swap would compile and quietly exchange two measurements.
    double leadingPadding = 0;
    double trailingPadding = 0;
    double verticalPadding = 0;
    double cornerRadius = 0;
    double outerPadding = 0;
    bool operator==(const TimelineCardLook&) const = default;
};

// The one look here that depends on arguments: height follows the display scale and leadingInset
// the presence of a time column, while trailingInset and color are the same for every divider.
struct TimelineDividerLook {
    Q_GADGET
    QML_VALUE_TYPE(timelineDividerLook)
    Q_PROPERTY(double height MEMBER height)
    Q_PROPERTY(double leadingInset MEMBER leadingInset)
    Q_PROPERTY(double trailingInset MEMBER trailingInset)
    Q_PROPERTY(QColor color MEMBER color)

public:
    // A fraction on dense displays, such as 0.5 at scale 2, so it must stay a double.
    double height = 0;
    double leadingInset = 0;
    double trailingInset = 0;
    QColor color;
    bool operator==(const TimelineDividerLook&) const = default;
};

// The fade runs between fullOpacity and dimOpacity, so going down and back takes twice
// fadeDuration.
struct GlassBoneLook {
    Q_GADGET
    QML_VALUE_TYPE(glassBoneLook)
    Q_PROPERTY(QColor fill MEMBER fill)
    Q_PROPERTY(double fullOpacity MEMBER fullOpacity)
    Q_PROPERTY(double dimOpacity MEMBER dimOpacity)
    Q_PROPERTY(int fadeDuration MEMBER fadeDuration)

public:
    QColor fill;  // white; the bar's opacity is the fade
    double fullOpacity = 0;
    double dimOpacity = 0;
    int fadeDuration = 0;  // one way, milliseconds
    bool operator==(const GlassBoneLook&) const = default;
};

struct TimelineSkeletonLook {
    Q_GADGET
    QML_VALUE_TYPE(timelineSkeletonLook)
    Q_PROPERTY(double timeColumn MEMBER timeColumn)
    Q_PROPERTY(double timeBarWidth MEMBER timeBarWidth)
    Q_PROPERTY(double timeBarHeight MEMBER timeBarHeight)
    Q_PROPERTY(double barRadius MEMBER barRadius)
    Q_PROPERTY(double posterWidth MEMBER posterWidth)
    Q_PROPERTY(double posterHeight MEMBER posterHeight)
    Q_PROPERTY(double posterRadius MEMBER posterRadius)
    Q_PROPERTY(double titleBarHeight MEMBER titleBarHeight)
    Q_PROPERTY(double subtitleBarWidth MEMBER subtitleBarWidth)
    Q_PROPERTY(double subtitleBarHeight MEMBER subtitleBarHeight)
    Q_PROPERTY(double textSpacing MEMBER textSpacing)
    Q_PROPERTY(double spacing MEMBER spacing)
    Q_PROPERTY(double verticalPadding MEMBER verticalPadding)

public:
    // Comes from the skeleton's own constant, 50, which equals TimelineRow::baseTimeWidth by value
    // only; change both together to keep the poster in line with real rows.
    double timeColumn = 0;
    double timeBarWidth = 0;
    double timeBarHeight = 0;
    double barRadius = 0;
    double posterWidth = 0;
    double posterHeight = 0;
    double posterRadius = 0;
    // There is no matching width field, so the QML that draws the title bar has to choose its
    // width.
    double titleBarHeight = 0;
    double subtitleBarWidth = 0;
    double subtitleBarHeight = 0;
    double textSpacing = 0;
    double spacing = 0;
    double verticalPadding = 0;
    bool operator==(const TimelineSkeletonLook&) const = default;
};

}  // namespace quelt::design
