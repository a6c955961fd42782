#include "stage/SkyFlowLayout.h"

#include <algorithm>

namespace quelt::design {

QList<SkyFlowLayout::Row> SkyFlowLayout::rows(std::optional<double> width,
                                              const QList<QSizeF>& sizes, double spacing) {
    QList<Row> made;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const double w = sizes[i].width();
        const double h = sizes[i].height();
        // A row whose width comes out exactly at the limit keeps the item; an
        // item wider than the limit alone still gets a row.
        if (!made.isEmpty() && width && made.last().width + spacing + w > *width) {
            made.append({{int(i)}, w, h});
            continue;
        }
        if (made.isEmpty()) {
            made.append({{int(i)}, w, h});
            continue;
        }
        Row& row = made.last();
        row.items.append(int(i));
        row.width += spacing + w;
        row.height = std::max(row.height, h);
    }
    return made;
}

QSizeF SkyFlowLayout::sizeThatFits(std::optional<double> width, const QList<QSizeF>& sizes,
                                   double spacing) {
    const QList<Row> built = rows(width, sizes, spacing);
    double widest = 0, height = 0;
    for (const Row& row : built) {
        widest = std::max(widest, row.width);
        height += row.height;
    }
    height += spacing * double(std::max<qsizetype>(built.size(), 1) - 1);
    return {widest, height};
}

QList<QPointF> SkyFlowLayout::place(double width, const QList<QSizeF>& sizes, double spacing) {
    QList<QPointF> placed(sizes.size());
    double y = 0;
    for (const Row& row : rows(width, sizes, spacing)) {
        double x = 0;
        for (const int i : row.items) {
            placed[i] = {x, y + (row.height - sizes[i].height()) * 0.5};
            x += sizes[i].width() + spacing;
        }
        y += row.height + spacing;
    }
    return placed;
}

SkyFlowLayout::SkyFlowLayout(QQuickItem* parent) : SkyChildLayout(parent) {}

void SkyFlowLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    SkyChildLayout::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width()) scheduleLayout();
}

void SkyFlowLayout::relayout() {
    // Setting the implicit width of a layout without a width of its own
    // changes its width, which would lay it out again from inside.
    if (laying_) return;
    laying_ = true;
    const Shown shown = shownChildren();
    // A width set from outside is the proposal; without one the row is unbounded.
    const std::optional<double> available =
        widthValid() ? std::optional<double>(width()) : std::nullopt;
    const QSizeF size = sizeThatFits(available, shown.sizes, spacing());
    setImplicitSize(size.width(), size.height());
    put(shown, place(available ? width() : size.width(), shown.sizes, spacing()));
    const int count = int(rows(available, shown.sizes, spacing()).size());
    if (count != rowCount_) {
        rowCount_ = count;
        emit rowCountChanged();
    }
    laying_ = false;
}

}  // namespace quelt::design
