// A paper row's look for QML (`paperRowLook`), made by PaperRowLookSource.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>

namespace quelt::design {

struct PaperRowLook {
    Q_GADGET
    QML_VALUE_TYPE(paperRowLook)
    Q_PROPERTY(QString shownTitle MEMBER shownTitle)
    Q_PROPERTY(double titleSize MEMBER titleSize)
    Q_PROPERTY(double valueSize MEMBER valueSize)
    Q_PROPERTY(int titleLines MEMBER titleLines)
    Q_PROPERTY(bool isColumn MEMBER isColumn)
    Q_PROPERTY(double lineGap MEMBER lineGap)
    Q_PROPERTY(double columnSpacing MEMBER columnSpacing)
    Q_PROPERTY(double hairline MEMBER hairline)
    Q_PROPERTY(double padding MEMBER padding)

public:
    QString shownTitle;     // the verbatim title when there is one, else the looked-up title
    double titleSize = 0;   // subheadline, medium
    double valueSize = 0;   // subheadline, regular, tabular digits
    int titleLines = 1;     // a very large count when enlarged
    bool isColumn = false;  // title over value
    double lineGap = 0;     // least gap between title and value on one line
    double columnSpacing = 0;
    double hairline = 0;  // 0 on the first row
    double padding = 0;

    bool operator==(const PaperRowLook&) const = default;
};

}  // namespace quelt::design
