// An entrance row's look for QML (`entranceRowLook`), made by
// EntranceRowLookSource.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>

namespace quelt::design {

// Carries what an entrance row needs for drawing as one plain value, so QML gets sizes, text and
// colours together and not one by one. The properties read the fields directly and have no change
// signals of their own; a change reaches QML as a whole new look from the source's `look`
// property. Until the source fills it, a look holds the defaults given beside the fields.
struct EntranceRowLook {
    Q_GADGET
    QML_VALUE_TYPE(entranceRowLook)
    Q_PROPERTY(double titleSize MEMBER titleSize)
    Q_PROPERTY(double subtitleSize MEMBER subtitleSize)
    Q_PROPERTY(double pingSize MEMBER pingSize)
    Q_PROPERTY(double silentSize MEMBER silentSize)
    Q_PROPERTY(int titleLines MEMBER titleLines)
    Q_PROPERTY(int subtitleLines MEMBER subtitleLines)
    Q_PROPERTY(QString pingText MEMBER pingText)
    Q_PROPERTY(QColor pingColor MEMBER pingColor)
    Q_PROPERTY(bool showsProgress MEMBER showsProgress)
    Q_PROPERTY(double spacing MEMBER spacing)
    Q_PROPERTY(double leadingSize MEMBER leadingSize)
    Q_PROPERTY(double leadingFrame MEMBER leadingFrame)
    Q_PROPERTY(double textSpacing MEMBER textSpacing)
    Q_PROPERTY(double spacerMinimum MEMBER spacerMinimum)
    Q_PROPERTY(double checkSize MEMBER checkSize)
    Q_PROPERTY(double checkFrame MEMBER checkFrame)
    Q_PROPERTY(double verticalPadding MEMBER verticalPadding)
    Q_PROPERTY(double dimmedOpacity MEMBER dimmedOpacity)
    Q_PROPERTY(double progressSize MEMBER progressSize)
    Q_PROPERTY(int progressDuration MEMBER progressDuration)

public:
    double titleSize = 0;     // callout, semibold
    double subtitleSize = 0;  // footnote
    double pingSize = 0;      // subheadline, rounded, semibold, tabular digits
    double silentSize = 0;    // footnote
    // A plain int with no value for "unlimited": the source stores the largest int when the text
    // size sets no limit.
    int titleLines = 1;       // a very large count when enlarged
    int subtitleLines = 2;
    QString pingText;
    // A default QColor is invalid, which is not the same as black.
    QColor pingColor;
    bool showsProgress = false;  // a measurement under way
    double spacing = 0;
    double leadingSize = 0;
    double leadingFrame = 0;
    double textSpacing = 0;
    double spacerMinimum = 0;
    double checkSize = 0;
    double checkFrame = 0;
    double verticalPadding = 0;
    // Starts at 1, fully opaque, unlike the sizes, which start at 0.
    double dimmedOpacity = 1;
    double progressSize = 0;
    // Whole milliseconds, converted by the source from a length in seconds.
    int progressDuration = 0;

    // Compares member by member, so a field added later joins the comparison by itself.
    bool operator==(const EntranceRowLook&) const = default;
};

}  // namespace quelt::design
