// A status pill's look for QML (`statusPillLook`), made by StatusPillLookSource.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

namespace quelt::design {

// Carries what a pill needs for drawing in one value, with the colours converted and the font
// built beforehand. A default one has zero sizes and invalid colours until
// StatusPillLookSource::make() fills in the fields.
struct StatusPillLook {
    Q_GADGET
    QML_VALUE_TYPE(statusPillLook)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(QColor foreground MEMBER foreground)
    Q_PROPERTY(QString word MEMBER word)
    Q_PROPERTY(double wordSize MEMBER wordSize)
    Q_PROPERTY(QFont font MEMBER font)
    Q_PROPERTY(double tracking MEMBER tracking)
    Q_PROPERTY(double dotSize MEMBER dotSize)
    Q_PROPERTY(double spacing MEMBER spacing)
    Q_PROPERTY(double horizontalPadding MEMBER horizontalPadding)
    Q_PROPERTY(double verticalPadding MEMBER verticalPadding)
    Q_PROPERTY(double minimumHeight MEMBER minimumHeight)

public:
    QColor background;
    QColor foreground;
    QString word;  // upper-cased
    double wordSize = 0;
    // Built from the same numbers as wordSize and tracking, so a change to either of those must
    // reach the font too.
    QFont font;  // semibold at wordSize, tracked
    double tracking = 0;
    double dotSize = 0;
    double spacing = 0;
    double horizontalPadding = 0;
    double verticalPadding = 0;
    double minimumHeight = 0;

    // Takes in the font and the word, so a new text size or translation makes two looks differ.
    bool operator==(const StatusPillLook&) const = default;
};

}  // namespace quelt::design
