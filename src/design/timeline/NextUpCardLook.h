// A next-up card's look for QML (`nextUpCardLook`), made by NextUpCardLookSource.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>

namespace quelt::design {

// Carries what a next-up card shows as one plain value: colours, texts, line limits and
// measurements. NextUpCardLookSource::make() assigns every field, and QML reads each through a
// property bound straight to its member. Nothing here computes or checks, so the initial values
// count only in a look that make() has not filled.
struct NextUpCardLook {
    Q_GADGET
    QML_VALUE_TYPE(nextUpCardLook)
    Q_PROPERTY(QColor leadColor MEMBER leadColor)
    Q_PROPERTY(bool showsPoster MEMBER showsPoster)
    Q_PROPERTY(QString spokenLabel MEMBER spokenLabel)
    Q_PROPERTY(QString openHint MEMBER openHint)
    Q_PROPERTY(double valueMinimumScale MEMBER valueMinimumScale)
    Q_PROPERTY(int valueLines MEMBER valueLines)
    Q_PROPERTY(int titleLines MEMBER titleLines)
    Q_PROPERTY(int subtitleLines MEMBER subtitleLines)
    Q_PROPERTY(double textSpacing MEMBER textSpacing)
    Q_PROPERTY(double titleTopSpace MEMBER titleTopSpace)
    Q_PROPERTY(double posterWidth MEMBER posterWidth)
    Q_PROPERTY(double posterHeight MEMBER posterHeight)
    Q_PROPERTY(QColor posterShadow MEMBER posterShadow)
    Q_PROPERTY(double posterShadowRadius MEMBER posterShadowRadius)
    Q_PROPERTY(double posterShadowY MEMBER posterShadowY)
    Q_PROPERTY(double openSpacing MEMBER openSpacing)
    Q_PROPERTY(double bookmarkPull MEMBER bookmarkPull)
    Q_PROPERTY(double padding MEMBER padding)
    Q_PROPERTY(double cornerRadius MEMBER cornerRadius)
    Q_PROPERTY(double outerPadding MEMBER outerPadding)

public:
    QColor leadColor;
    bool showsPoster = true;
    QString spokenLabel;
    QString openHint;
    double valueMinimumScale = 1;
    int valueLines = 1;  // a very large count when enlarged
    // Like valueLines, holds the largest int when there is no limit, because an int property
    // cannot be left empty.
    int titleLines = 2;
    int subtitleLines = 1;
    double textSpacing = 0;
    double titleTopSpace = 0;
    double posterWidth = 0;
    double posterHeight = 0;
    // The shadow's opacity is already in the alpha channel.
    QColor posterShadow;
    double posterShadowRadius = 0;
    double posterShadowY = 0;
    double openSpacing = 0;
    double bookmarkPull = 0;
    double padding = 0;
    double cornerRadius = 0;
    double outerPadding = 0;

    // Compares all the fields, so a new member joins the comparison by itself; it still needs its
    // own Q_PROPERTY and an assignment in make().
    bool operator==(const NextUpCardLook&) const = default;
};

}  // namespace quelt::design
