// The pixel sizes of the connection panel's five text styles at one text
// size of the user's, worked out once for the panel and handed to each of
// its parts, which read a style by name (`fonts.callout`).
#pragma once

#include "tokens/SkyTextSizeKind.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace vesk {

class PanelFonts {
    Q_GADGET
    QML_VALUE_TYPE(panelFonts)
    Q_PROPERTY(double title3 MEMBER title3 CONSTANT FINAL)
    Q_PROPERTY(double headline MEMBER headline CONSTANT FINAL)
    Q_PROPERTY(double body MEMBER body CONSTANT FINAL)
    Q_PROPERTY(double callout MEMBER callout CONSTANT FINAL)
    Q_PROPERTY(double caption MEMBER caption CONSTANT FINAL)

public:
    // Each style keeps the platform style's size at `textSize`.
    static PanelFonts at(quelt::design::SkyTextSizeKind::Size textSize);

    double title3 = 0;
    double headline = 0;
    double body = 0;
    double callout = 0;
    double caption = 0;

    bool operator==(const PanelFonts&) const = default;
};

}  // namespace vesk
