// The notice card's look for QML (`glassNoticeLook`): the same for every notice.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace quelt::design {

// The fields match GlassControls::NoticeLook by name, with QColor in place of SkyColor so that QML
// can read them. The zeros here are only a blank start; the real figures, such as a padding of 18,
// are in NoticeLook.
struct GlassNoticeLook {
    Q_GADGET
    QML_VALUE_TYPE(glassNoticeLook)
    Q_PROPERTY(double spacing MEMBER spacing)
    Q_PROPERTY(double headerSpacing MEMBER headerSpacing)
    Q_PROPERTY(double symbolSize MEMBER symbolSize)
    Q_PROPERTY(int symbolWeight MEMBER symbolWeight)
    Q_PROPERTY(QColor symbolInk MEMBER symbolInk)
    Q_PROPERTY(QColor titleInk MEMBER titleInk)
    Q_PROPERTY(QColor textInk MEMBER textInk)
    Q_PROPERTY(double padding MEMBER padding)
    Q_PROPERTY(double cornerRadius MEMBER cornerRadius)
    Q_PROPERTY(bool isRaised MEMBER isRaised)

public:
    double spacing = 0;
    double headerSpacing = 0;
    double symbolSize = 0;
    int symbolWeight = 0;
    QColor symbolInk;
    QColor titleInk;
    QColor textInk;
    double padding = 0;
    double cornerRadius = 0;
    bool isRaised = true;

    // A new field joins this comparison by itself, but reaches QML only with its own Q_PROPERTY.
    bool operator==(const GlassNoticeLook&) const = default;
};

}  // namespace quelt::design
