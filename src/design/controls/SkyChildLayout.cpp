/*
 * Watches the children and funnels each relevant change into scheduleLayout(), which leads to the
 * subclass's relayout(). A subclass collects the children with shownChildren(), works out one
 * position for each and hands both to put().
 */
#include "controls/SkyChildLayout.h"

namespace quelt::design {

SkyChildLayout::SkyChildLayout(QQuickItem* parent) : QQuickItem(parent) {}

SkyChildLayout::~SkyChildLayout() {
    // The item's own destructor lets the children go, and they change as they
    // leave; by then there is no layout left to answer them.
    for (QQuickItem* child : childItems()) disconnect(child, nullptr, this, nullptr);
}

void SkyChildLayout::setSpacing(double value) {
    if (value == spacing_) return;
    spacing_ = value;
    emit spacingChanged();
    scheduleLayout();
}

SkyChildLayout::Shown SkyChildLayout::shownChildren() const {
    Shown shown;
    for (QQuickItem* child : childItems()) {
        // isVisible() is also false while a parent is hidden, so a hidden layout finds no children
        // to place.
        if (!child->isVisible()) continue;
        shown.items.append(child);
        shown.sizes.append({child->implicitWidth(), child->implicitHeight()});
    }
    return shown;
}

// Needs at least as many positions as shown items, in the same order, since both lists are read by
// one index.
void SkyChildLayout::put(const Shown& shown, const QList<QPointF>& positions) {
    for (qsizetype i = 0; i < shown.items.size(); ++i) {
        shown.items[i]->setPosition(positions[i]);
        shown.items[i]->setSize(shown.sizes[i]);
    }
}

void SkyChildLayout::componentComplete() {
    QQuickItem::componentComplete();
    // Children added earlier may be watched already; the unique connections keep them from being
    // connected twice.
    for (QQuickItem* child : childItems()) watch(child);
    scheduleLayout();
}

void SkyChildLayout::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemChildAddedChange) {
        watch(data.item);
        scheduleLayout();
    } else if (change == ItemChildRemovedChange) {
        disconnect(data.item, nullptr, this, nullptr);
        scheduleLayout();
    }
}

void SkyChildLayout::watch(QQuickItem* child) {
    connect(child, &QQuickItem::implicitWidthChanged, this, &SkyChildLayout::scheduleLayout,
            Qt::UniqueConnection);
    connect(child, &QQuickItem::implicitHeightChanged, this, &SkyChildLayout::scheduleLayout,
            Qt::UniqueConnection);
    connect(child, &QQuickItem::visibleChanged, this, &SkyChildLayout::scheduleLayout,
            Qt::UniqueConnection);
}

void SkyChildLayout::scheduleLayout() {
    // Several polish() calls before a frame end in one layout, so a burst of changes costs little.
    if (window())
        polish();
    else if (isComponentComplete())
        relayout();
}

void SkyChildLayout::updatePolish() {
    relayout();
}

}  // namespace quelt::design
