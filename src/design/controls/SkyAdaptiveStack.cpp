#include "controls/SkyAdaptiveStack.h"

#include "environment/SkyEnvironment.h"

#include <algorithm>

namespace quelt::design {

SkyAdaptiveStack::Layout SkyAdaptiveStack::layout(const QList<QSizeF>& sizes,
                                                  DynamicTypeSize typeSize, Alignment alignment,
                                                  double spacing) {
    Layout result;
    if (isAccessibilitySize(typeSize)) {
        const double gap = spacing * 0.5;
        double y = 0, width = 0;
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            if (i > 0) y += gap;
            result.positions.append({0, y});
            y += sizes[i].height();
            width = std::max(width, sizes[i].width());
        }
        result.size = {width, y};
        return result;
    }
    double height = 0;
    for (const QSizeF& size : sizes) height = std::max(height, size.height());
    double x = 0;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        if (i > 0) x += spacing;
        const double free = height - sizes[i].height();
        const double y = alignment == Alignment::top      ? 0
                         : alignment == Alignment::bottom ? free
                                                          : free / 2;
        result.positions.append({x, y});
        x += sizes[i].width();
    }
    result.size = {x, height};
    return result;
}

SkyAdaptiveStack::SkyAdaptiveStack(QQuickItem* parent) : QQuickItem(parent) {}

QString SkyAdaptiveStack::alignment() const {
    switch (alignment_) {
        case Alignment::top:
            return QStringLiteral("top");
        case Alignment::bottom:
            return QStringLiteral("bottom");
        case Alignment::center:
            break;
    }
    return QStringLiteral("center");
}

void SkyAdaptiveStack::setAlignment(const QString& value) {
    const Alignment next = value == u"top"      ? Alignment::top
                           : value == u"bottom" ? Alignment::bottom
                                                : Alignment::center;
    if (next == alignment_) return;
    alignment_ = next;
    emit alignmentChanged();
    scheduleLayout();
}

void SkyAdaptiveStack::setSpacing(double value) {
    if (value == spacing_) return;
    spacing_ = value;
    emit spacingChanged();
    scheduleLayout();
}

void SkyAdaptiveStack::componentComplete() {
    QQuickItem::componentComplete();
    environment_ = SkyEnvironment::of(this);
    connect(environment_, &SkyEnvironment::textSizeChanged, this,
            &SkyAdaptiveStack::environmentChanged);
    for (QQuickItem* child : childItems()) watch(child);
    environmentChanged();
}

void SkyAdaptiveStack::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemChildAddedChange) {
        watch(data.item);
        scheduleLayout();
    } else if (change == ItemChildRemovedChange) {
        disconnect(data.item, nullptr, this, nullptr);
        scheduleLayout();
    }
}

void SkyAdaptiveStack::watch(QQuickItem* child) {
    connect(child, &QQuickItem::implicitWidthChanged, this, &SkyAdaptiveStack::scheduleLayout,
            Qt::UniqueConnection);
    connect(child, &QQuickItem::implicitHeightChanged, this, &SkyAdaptiveStack::scheduleLayout,
            Qt::UniqueConnection);
    connect(child, &QQuickItem::visibleChanged, this, &SkyAdaptiveStack::scheduleLayout,
            Qt::UniqueConnection);
}

void SkyAdaptiveStack::environmentChanged() {
    const bool column = environment_ && isAccessibilitySize(environment_->typeSize());
    if (column != isColumn_) {
        isColumn_ = column;
        emit isColumnChanged();
    }
    scheduleLayout();
}

void SkyAdaptiveStack::scheduleLayout() {
    // Without a window nothing polishes; lay out at once so sizes are right.
    if (window())
        polish();
    else if (isComponentComplete())
        relayout();
}

void SkyAdaptiveStack::updatePolish() {
    relayout();
}

void SkyAdaptiveStack::relayout() {
    QList<QQuickItem*> shown;
    QList<QSizeF> sizes;
    for (QQuickItem* child : childItems()) {
        if (!child->isVisible()) continue;
        shown.append(child);
        sizes.append({child->implicitWidth(), child->implicitHeight()});
    }
    const auto typeSize = environment_ ? environment_->typeSize() : DynamicTypeSize::large;
    const Layout placed = layout(sizes, typeSize, alignment_, spacing_);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        shown[i]->setPosition(placed.positions[i]);
        shown[i]->setSize(sizes[i]);
    }
    setImplicitSize(placed.size.width(), placed.size.height());
}

}  // namespace quelt::design
