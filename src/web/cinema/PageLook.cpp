/*
 * Zoom lives only in the view's zoomFactor property, while the background is a cached copy of the
 * page's theme colour, refreshed by asynchronous script reads.
 */
#include "PageLook.h"

#include "PageScripts.h"
#include "PageZoom.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vesk {

PageLook::PageLook(std::function<QObject*()> view, AskPage ask, QObject* parent)
    : QObject(parent), view_(std::move(view)), ask_(std::move(ask)), background_(preDawn()) {}

QColor PageLook::preDawn() {
    return QColor::fromRgb(24, 43, 82);
}

double PageLook::zoom() const {
    return view_()->property("zoomFactor").toDouble();
}

void PageLook::setZoom(double zoom) {
    // NaN must stop here, since std::clamp would hand it on unchanged.
    if (!std::isfinite(zoom) || zoom <= 0) return;
    // A request for 5.0 becomes 3.0, and 0.1 becomes 0.5.
    view_()->setProperty("zoomFactor",
                         std::clamp(zoom, PageZoom::steps.front(), PageZoom::steps.back()));
}

void PageLook::themeTold() {
    if (readingTheme_) {
        themeChangedSince_ = true;
        return;
    }
    readThemeColour();
}

void PageLook::readThemeColour() {
    readingTheme_ = true;
    QPointer<PageLook> self(this);
    ask_(PageScripts::themeColour(), [self](const QVariant& result) {
        if (!self) return;
        // Cleared before the follow-up read, which sets it again; clearing it afterwards would
        // hide that read from themeTold().
        self->readingTheme_ = false;
        // A read released by the window's end is no answer.
        if (std::exchange(self->themeChangedSince_, false) && result.isValid())
            self->readThemeColour();
        // Empty or unparsable text gives an invalid colour, so the background returns to
        // preDawn().
        const QColor colour = QColor::fromString(result.toString());
        const QColor next = colour.isValid() ? colour.toRgb() : preDawn();
        if (next == self->background_) return;
        self->background_ = next;
        emit self->backgroundChanged();
    });
}

}  // namespace vesk
