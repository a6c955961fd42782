// The chip's look for QML (`glassChipLook`), made by GlassChipLookSource.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace quelt::design {

// A chip's measures and colours in one value; its numbers start at zero and its colours invalid
// until the source fills them in.
struct GlassChipLook {
    Q_GADGET
    QML_VALUE_TYPE(glassChipLook)
    Q_PROPERTY(double symbolSize MEMBER symbolSize)
    Q_PROPERTY(int weight MEMBER weight)
    Q_PROPERTY(double spacing MEMBER spacing)
    Q_PROPERTY(double horizontalPadding MEMBER horizontalPadding)
    Q_PROPERTY(double minimumHeight MEMBER minimumHeight)
    Q_PROPERTY(QColor ink MEMBER ink)
    Q_PROPERTY(bool material MEMBER material)
    Q_PROPERTY(QColor fill MEMBER fill)
    Q_PROPERTY(QColor border MEMBER border)
    Q_PROPERTY(double textSize MEMBER textSize)

public:
    double symbolSize = 0;
    int weight = 0;
    double spacing = 0;
    double horizontalPadding = 0;
    double minimumHeight = 0;
    QColor ink;
    // Comes with fill and border from one call that is given the selection and reduce
    // transparency, so the three belong together.
    bool material = false;
    QColor fill;
    QColor border;
    // Derived from the user's text size, unlike symbolSize, which is settled without it.
    double textSize = 0;

    bool operator==(const GlassChipLook&) const = default;
};

}  // namespace quelt::design
