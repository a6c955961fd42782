/*
 * Lays out the visible children as a row or a column, chosen by the text size. layout() is pure
 * arithmetic on sizes; relayout() feeds it the shown children, applies the positions and takes the
 * total as the implicit size. A change of text size first updates isColumn and then schedules a
 * new layout.
 */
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
            // The gap goes before each child but the first, so none trails at the end. With
            // spacing 8, children 30 and 20 high land at y 0 and 34, and the column is 54 high.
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
        // The room left over in the tallest child's height: a child 20 high in a row of 40 sits at
        // 0, 10 or 20 for top, center or bottom.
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

SkyAdaptiveStack::SkyAdaptiveStack(QQuickItem* parent) : SkyChildLayout(parent) {}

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
    // Unknown text counts as center, and the comparison is made after this mapping, so it signals
    // nothing if center was already set.
    const Alignment next = value == u"top"      ? Alignment::top
                           : value == u"bottom" ? Alignment::bottom
                                                : Alignment::center;
    if (next == alignment_) return;
    alignment_ = next;
    emit alignmentChanged();
    scheduleLayout();
}

void SkyAdaptiveStack::componentComplete() {
    // The text size picks the form, so it is followed before the first layout.
    environment_ = SkyEnvironment::of(this);
    connect(environment_, &SkyEnvironment::textSizeChanged, this,
            &SkyAdaptiveStack::environmentChanged);
    followForm();
    // Comes last because without a window the base lays out at once, and relayout() needs
    // environment_ by then.
    SkyChildLayout::componentComplete();
}

void SkyAdaptiveStack::environmentChanged() {
    followForm();
    scheduleLayout();
}

void SkyAdaptiveStack::followForm() {
    const bool column = environment_ && isAccessibilitySize(environment_->typeSize());
    if (column != isColumn_) {
        isColumn_ = column;
        emit isColumnChanged();
    }
}

void SkyAdaptiveStack::relayout() {
    const Shown shown = shownChildren();
    // Large stands in until componentComplete() has found the environment.
    const auto typeSize = environment_ ? environment_->typeSize() : DynamicTypeSize::large;
    const Layout placed = layout(shown.sizes, typeSize, alignment_, spacing());
    put(shown, placed.positions);
    setImplicitSize(placed.size.width(), placed.size.height());
}

}  // namespace quelt::design
