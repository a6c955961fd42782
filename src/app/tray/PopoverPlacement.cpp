#include "PopoverPlacement.h"

#include <algorithm>

namespace vesk::PopoverPlacement {

QRect clamped(QRect popover, QRect screen) {
    // QRect's right() and bottom() are one short of the edge; count with the
    // edges themselves.
    const int screenRight = screen.x() + screen.width();
    const int screenBottom = screen.y() + screen.height();
    int x = std::min(popover.x(), screenRight - popover.width());
    int y = std::min(popover.y(), screenBottom - popover.height());
    x = std::max(x, screen.x());
    y = std::max(y, screen.y());
    return {QPoint(x, y), popover.size()};
}

QRect underItem(QSize popover, QRect item, QRect screen) {
    const int x = item.x() + (item.width() - popover.width()) / 2;
    const int itemMiddle = item.y() + item.height() / 2;
    const int screenMiddle = screen.y() + screen.height() / 2;
    const int y = itemMiddle <= screenMiddle ? item.y() + item.height() + gap
                                             : item.y() - gap - popover.height();
    return clamped({QPoint(x, y), popover}, screen);
}

QRect atCursor(QSize popover, QPoint cursor, QRect screen) {
    return underItem(popover, QRect(cursor, QSize(1, 1)), screen);
}

QRect beside(QSize popover, QRect anchor, QRect screen) {
    const int right = anchor.x() + anchor.width() + gap;
    const int left = anchor.x() - gap - popover.width();
    const bool roomRight = right + popover.width() <= screen.x() + screen.width();
    const bool roomLeft = left >= screen.x();
    const int x = !roomRight && roomLeft ? left : right;
    const int y = anchor.y() + (anchor.height() - popover.height()) / 2;
    return clamped({QPoint(x, y), popover}, screen);
}

}  // namespace vesk::PopoverPlacement
