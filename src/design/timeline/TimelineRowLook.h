// A timeline row's look for QML (`timelineRowLook`), made by TimelineRowLookSource.
#pragma once

#include "cards/SkyToggleSource.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

namespace quelt::design {

// Carries one timeline row's finished state to QML: which parts show, the texts already split and
// joined, and the font, colour, line limits and measurements. TimelineRowLookSource::make() fills
// it in one pass, so QML need not repeat any size rule. Flags accompany the time and period
// because a plain string cannot tell an absent text from an empty one.
struct TimelineRowLook {
    Q_GADGET
    QML_VALUE_TYPE(timelineRowLook)
    Q_PROPERTY(bool showsTimeColumn MEMBER showsTimeColumn)
    Q_PROPERTY(bool showsPoster MEMBER showsPoster)
    Q_PROPERTY(bool hasTime MEMBER hasTime)
    Q_PROPERTY(QString clock MEMBER clock)
    Q_PROPERTY(QString period MEMBER period)
    Q_PROPERTY(bool hasPeriod MEMBER hasPeriod)
    Q_PROPERTY(QString allDay MEMBER allDay)
    Q_PROPERTY(QColor timeColor MEMBER timeColor)
    Q_PROPERTY(double timeWidth MEMBER timeWidth)
    Q_PROPERTY(double periodSize MEMBER periodSize)
    Q_PROPERTY(QFont periodFont MEMBER periodFont)
    Q_PROPERTY(double clockMinimumScale MEMBER clockMinimumScale)
    Q_PROPERTY(int titleLines MEMBER titleLines)
    Q_PROPERTY(int subtitleLines MEMBER subtitleLines)
    Q_PROPERTY(int allDayLines MEMBER allDayLines)
    Q_PROPERTY(QString subtitleLine MEMBER subtitleLine)
    Q_PROPERTY(QString spokenLabel MEMBER spokenLabel)
    Q_PROPERTY(QString openHint MEMBER openHint)
    Q_PROPERTY(QString kindSymbol MEMBER kindSymbol)
    Q_PROPERTY(int toggleKind MEMBER toggleKind)
    Q_PROPERTY(double verticalPadding MEMBER verticalPadding)
    Q_PROPERTY(double labelSpacing MEMBER labelSpacing)
    Q_PROPERTY(double textSpacing MEMBER textSpacing)
    Q_PROPERTY(double subtitleSpacing MEMBER subtitleSpacing)
    Q_PROPERTY(double kindSymbolSize MEMBER kindSymbolSize)
    Q_PROPERTY(double posterWidth MEMBER posterWidth)
    Q_PROPERTY(double posterHeight MEMBER posterHeight)

public:
    bool showsTimeColumn = true;
    bool showsPoster = true;
    // True even for a time of "", which then has an empty clock; false means the release runs all
    // day.
    bool hasTime = false;
    // "8:00 PM" is split into "8:00" and "PM"; "20:00" has no separator, so it stays whole and
    // hasPeriod is false.
    QString clock;   // the time's clock part
    QString period;  // its day period, when hasPeriod
    bool hasPeriod = false;
    // Filled whether or not there is a time, so check hasTime before showing it.
    QString allDay;  // the words shown without a time
    QColor timeColor;
    double timeWidth = 0;
    // Already scaled for the text size; periodFont is built from this same number.
    double periodSize = 0;
    QFont periodFont;  // semibold at periodSize
    double clockMinimumScale = 1;
    int titleLines = 2;  // a very large count when enlarged
    int subtitleLines = 2;
    // Unlike the two limits above, this stays 2 at every text size.
    int allDayLines = 2;
    // At the accessibility sizes this already includes the time, if there is one.
    QString subtitleLine;
    QString spokenLabel;
    QString openHint;
    QString kindSymbol;
    // Holds a SkyToggleKind::Kind value, not a TimelineAccessory::Accessory one; make() translates
    // between them.
    int toggleKind = int(SkyToggleKind::Kind::Bookmark);  // for SkyIconToggle.kind
    double verticalPadding = 0;
    double labelSpacing = 0;
    double textSpacing = 0;
    double subtitleSpacing = 0;
    double kindSymbolSize = 0;
    double posterWidth = 0;
    double posterHeight = 0;

    bool operator==(const TimelineRowLook&) const = default;
};

}  // namespace quelt::design
