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

SkyFlowLayout::SkyFlowLayout(QQuickItem* parent) : QQuickItem(parent) {}

void SkyFlowLayout::setSpacing(double value) {
    if (value == spacing_) return;
    spacing_ = value;
    emit spacingChanged();
    scheduleLayout();
}

void SkyFlowLayout::componentComplete() {
    QQuickItem::componentComplete();
    for (QQuickItem* child : childItems()) watch(child);
    scheduleLayout();
}

void SkyFlowLayout::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemChildAddedChange) {
        watch(data.item);
        scheduleLayout();
    } else if (change == ItemChildRemovedChange) {
        disconnect(data.item, nullptr, this, nullptr);
        scheduleLayout();
    }
}

void SkyFlowLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width()) scheduleLayout();
}

void SkyFlowLayout::watch(QQuickItem* child) {
    connect(child, &QQuickItem::implicitWidthChanged, this, &SkyFlowLayout::scheduleLayout,
            Qt::UniqueConnection);
    connect(child, &QQuickItem::implicitHeightChanged, this, &SkyFlowLayout::scheduleLayout,
            Qt::UniqueConnection);
    connect(child, &QQuickItem::visibleChanged, this, &SkyFlowLayout::scheduleLayout,
            Qt::UniqueConnection);
}

void SkyFlowLayout::scheduleLayout() {
    // Without a window nothing polishes; lay out at once so sizes are right.
    if (window())
        polish();
    else if (isComponentComplete())
        relayout();
}

void SkyFlowLayout::updatePolish() {
    relayout();
}

void SkyFlowLayout::relayout() {
    // Setting the implicit width of a layout without a width of its own
    // changes its width, which would lay it out again from inside.
    if (laying_) return;
    laying_ = true;
    QList<QQuickItem*> shown;
    QList<QSizeF> sizes;
    for (QQuickItem* child : childItems()) {
        if (!child->isVisible()) continue;
        shown.append(child);
        sizes.append({child->implicitWidth(), child->implicitHeight()});
    }
    // A width set from outside is the proposal; without one the row is unbounded.
    const std::optional<double> available =
        widthValid() ? std::optional<double>(width()) : std::nullopt;
    const QSizeF size = sizeThatFits(available, sizes, spacing_);
    setImplicitSize(size.width(), size.height());
    const QList<QPointF> placed = place(available ? width() : size.width(), sizes, spacing_);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        shown[i]->setPosition(placed[i]);
        shown[i]->setSize(sizes[i]);
    }
    const int count = int(rows(available, sizes, spacing_).size());
    if (count != rowCount_) {
        rowCount_ = count;
        emit rowCountChanged();
    }
    laying_ = false;
}

}  // namespace quelt::design
