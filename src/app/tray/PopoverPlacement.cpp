#include "PopoverPlacement.h"

#include <algorithm>
#include <utility>

namespace vesk::PopoverPlacement {

namespace {

// QRect's right() and bottom() are one short of the edge; count with the
// edges themselves.
int rightEdge(QRect r) {
    return r.x() + r.width();
}
int bottomEdge(QRect r) {
    return r.y() + r.height();
}

// Points and rectangles from outside (a tray's click, sway's rooms, may say
// anything, up to the integers' ends) held within this many pixels of the
// origin, sizes within as many: beyond any desktop, and far enough inside
// int that no sum below overflows.
constexpr int farthest = 1 << 24;
int held(int n, int lowest) {
    return std::clamp(n, lowest, farthest);
}
QPoint bounded(QPoint point) {
    return {held(point.x(), -farthest), held(point.y(), -farthest)};
}
QSize bounded(QSize size) {
    return {held(size.width(), 0), held(size.height(), 0)};
}
// QRect's width() overflows for a rectangle across the integers' range.
QRect bounded(QRect rect) {
    const auto length = [](int from, int to) {
        return int(std::clamp<qint64>(qint64(to) - from + 1, 0, farthest));
    };
    return {bounded(rect.topLeft()),
            QSize(length(rect.left(), rect.right()), length(rect.top(), rect.bottom()))};
}

}  // namespace

QRect clamped(QRect original, QRect area) {
    const QRect popover = bounded(original);
    const QRect screen = bounded(area);
    const int height = std::min(popover.height(), screen.height());
    int x = std::min(popover.x(), rightEdge(screen) - popover.width());
    int y = std::min(popover.y(), bottomEdge(screen) - height);
    x = std::max(x, screen.x());
    y = std::max(y, screen.y());
    return {x, y, popover.width(), height};
}

QRect underItem(QSize size, QRect anchor, QRect area) {
    const QSize popover = bounded(size);
    const QRect item = bounded(anchor);
    const QRect screen = bounded(area);
    const int x = item.x() + (item.width() - popover.width()) / 2;
    const int itemMiddle = item.y() + item.height() / 2;
    const int screenMiddle = screen.y() + screen.height() / 2;
    const bool below = itemMiddle <= screenMiddle;
    const int room =
        below ? bottomEdge(screen) - (bottomEdge(item) + gap) : item.y() - gap - screen.y();
    // An item off the screen leaves no room on either side: the screen's
    // height is the limit then.
    const int height = room > 0 ? std::min(popover.height(), room) : popover.height();
    const int y = below ? bottomEdge(item) + gap : item.y() - gap - height;
    return clamped({x, y, popover.width(), height}, screen);
}

QRect atCursor(QSize popover, QPoint cursor, QRect screen) {
    return underItem(popover, QRect(bounded(cursor), QSize(1, 1)), screen);
}

QRect beside(QSize size, QRect rect, QRect area) {
    const QSize popover = bounded(size);
    const QRect anchor = bounded(rect);
    const QRect screen = bounded(area);
    const int height = std::min(popover.height(), screen.height());
    const int right = rightEdge(anchor) + gap;
    const int left = anchor.x() - gap - popover.width();
    const bool roomRight = right + popover.width() <= rightEdge(screen);
    const bool roomLeft = left >= screen.x();
    const int x = !roomRight && roomLeft ? left : right;
    const int y = anchor.y() + (anchor.height() - height) / 2;
    return clamped({x, y, popover.width(), height}, screen);
}

QRect asWindow(QSize panel, std::optional<QPoint> shownAt, QRect area, QMargins frame) {
    const QSize popover = bounded(panel);
    const QRect screen = bounded(area);
    const std::optional<QPoint> position =
        shownAt ? std::optional(bounded(*shownAt)) : std::nullopt;
    const int room = screen.height() - frame.top() - frame.bottom();
    const QSize size(popover.width(), std::max(1, std::min(popover.height(), room)));
    const QPoint at =
        position.value_or(screen.center() - QPoint(size.width() / 2, size.height() / 2));
    return clamped(QRect(at, size).marginsAdded(frame), screen).marginsRemoved(frame);
}

platform::LayerSurface::Placement onLayer(QSize panel, QPoint at, QRect area) {
    const QSize popover = bounded(panel);
    const QRect screen = bounded(area);
    const QPoint click = bounded(at);
    const QSize size(std::min(popover.width(), screen.width()),
                     std::min(popover.height(), screen.height()));
    const int toLeft = click.x() - screen.x();
    const int toRight = rightEdge(screen) - click.x();
    const int toTop = click.y() - screen.y();
    const int toBottom = bottomEdge(screen) - click.y();
    const bool horizontal = std::min(toTop, toBottom) <= std::min(toLeft, toRight);
    platform::LayerSurface::Placement layer{.edges = {}, .margins = {}, .size = size};
    // Along the edge: centred on the click, kept on the screen; at either
    // end, against the corner.
    const auto along = [](int click, int from, int length, int size, Qt::Edge start,
                          Qt::Edge end) -> std::pair<Qt::Edge, int> {
        const int offset = std::clamp(click - size / 2 - from, 0, std::max(0, length - size));
        if (offset == 0) return {start, 0};
        if (offset == length - size) return {end, 0};
        return {start, offset};
    };
    if (horizontal) {
        layer.edges = toTop < toBottom ? Qt::TopEdge : Qt::BottomEdge;
        const auto [edge, offset] =
            along(click.x(), screen.x(), screen.width(), size.width(), Qt::LeftEdge, Qt::RightEdge);
        layer.edges |= edge;
        if (edge == Qt::LeftEdge) layer.margins.setLeft(offset);
    } else {
        layer.edges = toLeft < toRight ? Qt::LeftEdge : Qt::RightEdge;
        const auto [edge, offset] = along(click.y(), screen.y(), screen.height(), size.height(),
                                          Qt::TopEdge, Qt::BottomEdge);
        layer.edges |= edge;
        if (edge == Qt::TopEdge) layer.margins.setTop(offset);
    }
    return layer;
}

}  // namespace vesk::PopoverPlacement
