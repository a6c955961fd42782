#include "PopoverPlacement.h"

#include <algorithm>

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

}  // namespace

QRect clamped(QRect popover, QRect screen) {
    const int height = std::min(popover.height(), screen.height());
    int x = std::min(popover.x(), rightEdge(screen) - popover.width());
    int y = std::min(popover.y(), bottomEdge(screen) - height);
    x = std::max(x, screen.x());
    y = std::max(y, screen.y());
    return {x, y, popover.width(), height};
}

QRect underItem(QSize popover, QRect item, QRect screen) {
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
    return underItem(popover, QRect(cursor, QSize(1, 1)), screen);
}

QRect beside(QSize popover, QRect anchor, QRect screen) {
    const int height = std::min(popover.height(), screen.height());
    const int right = rightEdge(anchor) + gap;
    const int left = anchor.x() - gap - popover.width();
    const bool roomRight = right + popover.width() <= rightEdge(screen);
    const bool roomLeft = left >= screen.x();
    const int x = !roomRight && roomLeft ? left : right;
    const int y = anchor.y() + (anchor.height() - height) / 2;
    return clamped({x, y, popover.width(), height}, screen);
}

QRect asWindow(QSize popover, std::optional<QPoint> position, QRect screen, QMargins frame) {
    const int room = screen.height() - frame.top() - frame.bottom();
    const QSize size(popover.width(), std::max(1, std::min(popover.height(), room)));
    const QPoint at =
        position.value_or(screen.center() - QPoint(size.width() / 2, size.height() / 2));
    return clamped(QRect(at, size).marginsAdded(frame), screen).marginsRemoved(frame);
}

}  // namespace vesk::PopoverPlacement
