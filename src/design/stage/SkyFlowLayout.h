// Wraps its children into rows: each child at its implicit (ideal) size, left
// to right with `spacing` between neighbours, a new row when the next child
// would pass the available width, rows `spacing` apart, every row starting at
// the leading edge and its children centred vertically in it. (Qt's Flow
// aligns children to the row's top.)
//
// Without a width of its own (none set, no anchors) every child shares one
// row and the layout is as wide as that row; with one, it wraps at it and its
// implicit height is the rows' height. A child wider than the width alone
// still gets a row, so the layout may be wider than given.
#pragma once

#include "controls/SkyChildLayout.h"

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QPointF>
#include <QSizeF>

#include <optional>

namespace quelt::design {

class SkyFlowLayout : public quelt::design::SkyChildLayout {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int rowCount READ rowCount NOTIFY rowCountChanged)

public:
    struct Row {
        QList<int> items;   // child indexes in child order
        double width = 0;   // the items' widths plus `spacing` between neighbours
        double height = 0;  // the tallest item
        bool operator==(const Row&) const = default;
    };
    // The rows of children of `sizes` in an available width (none: unbounded).
    static QList<Row> rows(std::optional<double> width, const QList<QSizeF>& sizes, double spacing);
    // The size the rows take: the widest row, and the rows' heights with
    // `spacing` between them; 0 x 0 without children.
    static QSizeF sizeThatFits(std::optional<double> width, const QList<QSizeF>& sizes,
                               double spacing);
    // The top-leading corner of each child inside bounds `width` wide, the
    // rows built again at that width.
    static QList<QPointF> place(double width, const QList<QSizeF>& sizes, double spacing);

    explicit SkyFlowLayout(QQuickItem* parent = nullptr);

    int rowCount() const { return rowCount_; }
    Q_INVOKABLE void relayout() override;

signals:
    void rowCountChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    int rowCount_ = 0;
    bool laying_ = false;
};

}  // namespace quelt::design
