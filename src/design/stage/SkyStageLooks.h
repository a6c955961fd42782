// What the stage's components ask of C++, as the singleton `SkyStageLooks`:
// the page's look for its width, the columns' frames and the section
// header's spacing.
#pragma once

#include "sky/SkyCanvas.h"
#include "stage/SkyStageLook.h"
#include "tokens/SkyStateKind.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace quelt::design {

class SkyStageLooks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double outsidePage READ outsidePage CONSTANT)
    Q_PROPERTY(double sectionSpacing READ sectionSpacing CONSTANT)
    Q_PROPERTY(double sectionSidePadding READ sectionSidePadding CONSTANT)
    Q_PROPERTY(double sectionTopPadding READ sectionTopPadding CONSTANT)
    Q_PROPERTY(double sectionBottomPadding READ sectionBottomPadding CONSTANT)

public:
    static double outsidePage();
    static double sectionSpacing();
    static double sectionSidePadding();
    static double sectionTopPadding();
    static double sectionBottomPadding();

    // The page `pageWidth` wide with a safe-area top inset and the height kept
    // for window controls (none on this desktop).
    Q_INVOKABLE quelt::design::SkyStagePageLook page(double pageWidth, double topInset,
                                                     double windowControls) const;
    Q_INVOKABLE quelt::design::SkyStageColumnsLook columns(double stageWidth, double width,
                                                           double sideWidth, bool sideFirst,
                                                           double mainHeight,
                                                           double sideHeight) const;
    Q_INVOKABLE double titleWidth(double stageWidth, double trailingWidth, bool hasTrailing) const;
    // The sky a stage shows for the environment's stage state (its raw text;
    // an unknown text is night, the default).
    Q_INVOKABLE quelt::design::SkyCanvas::Sky backdropSky(
        quelt::design::SkyStateKind::State stageState) const;
};

}  // namespace quelt::design
