// The page stage's looks for QML: the page (`skyStagePageLook`) and the
// columns (`skyStageColumnsLook`), made by the singleton SkyStageLooks.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace quelt::design {

// Carries finished stage measurements to QML as two plain value types, one for the page with its
// header and one for the columns. SkyStageLooks fills them in page() and columns() and returns
// them by value. They hold results only and compute nothing, so a new page width or column height
// reaches QML through a new call, not through a change signal.
struct SkyStagePageLook {
    Q_GADGET
    QML_VALUE_TYPE(skyStagePageLook)
    Q_PROPERTY(double stageWidth MEMBER stageWidth)
    Q_PROPERTY(double columnX MEMBER columnX)
    Q_PROPERTY(double headerTopPadding MEMBER headerTopPadding)
    Q_PROPERTY(double headerSidePadding MEMBER headerSidePadding)
    Q_PROPERTY(double headerBottomPadding MEMBER headerBottomPadding)
    Q_PROPERTY(double headerSpacing MEMBER headerSpacing)
    Q_PROPERTY(double titleSpacing MEMBER titleSpacing)
    Q_PROPERTY(double headerSpacerMinimum MEMBER headerSpacerMinimum)
    Q_PROPERTY(double columnBottomPadding MEMBER columnBottomPadding)
    Q_PROPERTY(double fadeBand MEMBER fadeBand)
    Q_PROPERTY(double titleMinimumScale MEMBER titleMinimumScale)

public:
    double stageWidth = 0;
    double columnX = 0;  // the column centred in the page
    // Follows the height kept for window controls, unlike the side and bottom paddings, which are
    // constants.
    double headerTopPadding = 0;
    double headerSidePadding = 0;
    double headerBottomPadding = 0;
    double headerSpacing = 0;
    double titleSpacing = 0;
    double headerSpacerMinimum = 0;
    double columnBottomPadding = 0;
    // Follows the page's top inset.
    double fadeBand = 0;
    double titleMinimumScale = 1;  // the title is one word: down to half before it is cut

    bool operator==(const SkyStagePageLook&) const = default;
};

// Positions and widths of the main and side columns. Their heights are left out because the caller
// supplies them to columns() in the first place.
struct SkyStageColumnsLook {
    Q_GADGET
    QML_VALUE_TYPE(skyStageColumnsLook)
    Q_PROPERTY(bool twoColumns MEMBER twoColumns)
    Q_PROPERTY(double mainX MEMBER mainX)
    Q_PROPERTY(double mainY MEMBER mainY)
    Q_PROPERTY(double mainWidth MEMBER mainWidth)
    Q_PROPERTY(double sideX MEMBER sideX)
    Q_PROPERTY(double sideY MEMBER sideY)
    Q_PROPERTY(double sideWidth MEMBER sideWidth)
    Q_PROPERTY(double height MEMBER height)

public:
    bool twoColumns = false;
    double mainX = 0;
    double mainY = 0;
    double mainWidth = 0;
    double sideX = 0;
    double sideY = 0;
    double sideWidth = 0;
    // The height of the whole arrangement, not of one column.
    double height = 0;

    bool operator==(const SkyStageColumnsLook&) const = default;
};

}  // namespace quelt::design
