// A poster's look for QML (`posterLook`), made by PosterLookSource.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>

namespace quelt::design {

// Carries a poster's placeholder letter, colours, border, shadow and fade time to QML as one plain
// value. The properties have no change signals of their own, so QML sees a change when the
// source's `look` is replaced.
struct PosterLook {
    Q_GADGET
    QML_VALUE_TYPE(posterLook)
    Q_PROPERTY(QString initial MEMBER initial)
    Q_PROPERTY(double letterSize MEMBER letterSize)
    Q_PROPERTY(double letterMinimumScale MEMBER letterMinimumScale)
    Q_PROPERTY(QColor letterColor MEMBER letterColor)
    Q_PROPERTY(QColor ground MEMBER ground)
    Q_PROPERTY(QColor kindColor MEMBER kindColor)
    Q_PROPERTY(QColor line MEMBER line)
    Q_PROPERTY(double hairline MEMBER hairline)
    Q_PROPERTY(QColor veil MEMBER veil)
    Q_PROPERTY(QColor shadow MEMBER shadow)
    Q_PROPERTY(double shadowRadius MEMBER shadowRadius)
    Q_PROPERTY(double shadowY MEMBER shadowY)
    Q_PROPERTY(int fadeDuration MEMBER fadeDuration)

public:
    QString initial;  // the placeholder's letter
    double letterSize = 0;
    // The smallest share of `letterSize` the letter may shrink to; 1 allows no shrinking.
    double letterMinimumScale = 1;
    QColor letterColor;
    QColor ground;     // paper2
    QColor kindColor;  // the kind's colour at 0.35
    QColor line;
    double hairline = 0;  // the border's width
    QColor veil;
    QColor shadow;
    double shadowRadius = 0;
    double shadowY = 0;
    // Whole milliseconds, converted by the source from seconds.
    int fadeDuration = 0;

    // Compares every field exactly, with no tolerance for the doubles.
    bool operator==(const PosterLook&) const = default;
};

}  // namespace quelt::design
