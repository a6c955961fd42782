/*
 * Computes where a window opens and keeps that place between runs. restore() reads the stored
 * text, matches it to today's screens or falls back to a centred first frame, then sets the
 * minimum size and the geometry. The arithmetic works on the outer rectangle, content plus
 * margins, and takes the margins off again at the end. When the real margins are not known yet, a
 * helper object waits for the shown window and fits it again. save() writes the text that the next
 * restore() reads.
 */
#include "WindowFrame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWindow>

#include <algorithm>

namespace vesk::WindowFrame {

QString text(const QRect& frame) {
    return QStringLiteral("%1 %2 %3 %4")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height());
}

// An absent setting arrives as empty text, which splits into one part and gives none. A doubled
// space makes an extra empty part and is refused too.
std::optional<QRect> fromText(const QString& text) {
    const QStringList parts = text.split(u' ');
    if (parts.size() != 4) return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok) return std::nullopt;
    }
    // Only the size must be positive: x and y may be negative, as on a screen left of the primary
    // one.
    if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

QSize minimumFor(QSize wanted, const QRect& available, const QMargins& margins) {
    if (available.isEmpty()) return wanted;
    const QSize room = available.marginsRemoved(margins).size();
    // Margins larger than the area would leave no room or a negative one, so at least 1x1 remains.
    // With margins 4, 38, 4, 4 on 1024x768 the room is 1016x726, and a wanted 1200x800 becomes
    // just that.
    return wanted.boundedTo(room.expandedTo(QSize(1, 1)));
}

QRect first(QSize wanted, const QRect& available, const QMargins& margins) {
    if (available.isEmpty()) return QRect(QPoint(0, 0), wanted);
    // The outer rectangle is centred, not the content. For 800x600 on 1920x1080 with margins 4,
    // 38, 4, 4 it is 808x642 at 556,219, so the content lands at 560,257.
    QRect outer(QPoint(0, 0), minimumFor(wanted, available, margins).grownBy(margins));
    outer.moveCenter(available.center());
    return fitted(outer.marginsRemoved(margins), available, margins);
}

QRect fitted(const QRect& frame, const QRect& available, const QMargins& margins) {
    if (available.isEmpty()) return frame;
    QRect outer(frame.marginsAdded(margins).topLeft(),
                minimumFor(frame.size(), available, margins).grownBy(margins));
    // QRect::right() is left + width - 1, hence the + 1: an outer width of 808 on a 1920 wide
    // screen at 0 may start at 1112 at most. The max keeps the upper bound from falling below the
    // lower one, which std::clamp does not allow; a frame too large is then pinned to the left and
    // top edges.
    outer.moveLeft(std::clamp(outer.left(), available.left(),
                              std::max(available.left(), available.right() + 1 - outer.width())));
    outer.moveTop(std::clamp(outer.top(), available.top(),
                             std::max(available.top(), available.bottom() + 1 - outer.height())));
    return outer.marginsRemoved(margins);
}

std::optional<QRect> restored(const QRect& kept, QSize minimum, const QList<QRect>& screens,
                              const QMargins& margins) {
    const QRect* best = nullptr;
    qint64 bestArea = 0;
    for (const QRect& screen : screens) {
        const QRect common = screen.intersected(kept);
        const qint64 area = qint64(common.width()) * common.height();
        // The comparison is strict, so on equal shares the earlier screen in the list wins.
        if (!common.isEmpty() && area > bestArea) {
            best = &screen;
            bestArea = area;
        }
    }
    if (!best) return std::nullopt;
    // The minimum is cut to the chosen screen before the kept size grows to it, and the top left
    // corner stays put until fitted() moves it.
    const QRect grown(kept.topLeft(), kept.size().expandedTo(minimumFor(minimum, *best, margins)));
    return fitted(grown, *best, margins);
}

QList<QRect> screens() {
    QList<QRect> out;
    // restore() takes the first entry as the primary screen, so the order matters.
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        out.append(primary->availableGeometry());
    for (const QScreen* s : QGuiApplication::screens())
        if (s != QGuiApplication::primaryScreen()) out.append(s->availableGeometry());
    return out;
}

namespace {

// The desktop tells a window's title bar and borders only once it has
// framed the shown window: then the frame is fitted again with them, once.
class FrameFit final : public QObject {
public:
    // The window is the parent, so the helper goes with it if the fit never happens.
    FrameFit(QWindow& window, QSize minimum)
        : QObject(&window), window_(window), minimum_(minimum) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The check is queued to run after the expose event has been handled, and the event itself
        // still goes on to the window.
        if (watched == &window_ && event->type() == QEvent::Expose && window_.isExposed())
            QMetaObject::invokeMethod(this, &FrameFit::check, Qt::QueuedConnection);
        return false;
    }

private:
    void check() {
        const QMargins margins = window_.frameMargins();
        // Returning here leaves the filter installed, so a later expose tries again, for instance
        // once a maximized window is back to normal.
        if (margins.isNull() || window_.visibility() != QWindow::Windowed) return;
        const QScreen* screen = window_.screen();
        const QRect available = screen ? screen->availableGeometry() : QRect();
        // The minimum goes first: the one set from estimated margins could be larger than the
        // frame that now fits.
        window_.setMinimumSize(minimumFor(minimum_, available, margins));
        const QRect frame = fitted(window_.geometry(), available, margins);
        if (frame != window_.geometry()) window_.setGeometry(frame);
        deleteLater();
    }

    QWindow& window_;
    QSize minimum_;
};

}  // namespace

void restore(QWindow& window, QSettings* defaults, const char* key, QSize wanted, QSize minimum) {
    const QList<QRect> areas = screens();
    const QRect primary = areas.isEmpty() ? QRect() : areas.first();
    const QMargins told = window.frameMargins();
    const QMargins margins = told.isNull() ? estimatedMargins : told;
    std::optional<QRect> frame;
    if (defaults)
        if (const std::optional<QRect> kept =
                fromText(defaults->value(QString::fromLatin1(key)).toString()))
            frame = restored(*kept, minimum, areas, margins);
    if (!frame) frame = first(wanted, primary, margins);
    // The minimum of the screen the window opens on: a small laptop screen
    // still holds the whole window.
    QRect on = primary;
    for (const QRect& area : areas)
        if (area.intersects(*frame)) {
            on = area;
            break;
        }
    window.setMinimumSize(minimumFor(minimum, on, margins));
    window.setGeometry(*frame);
    // Needed only when the estimate was used; margins already told were counted above.
    if (told.isNull()) new FrameFit(window, minimum);
}

void save(const QWindow& window, QSettings* defaults, const char* key) {
    // Call this while the window is still shown. A hidden, minimized, maximized or full screen
    // window leaves the last normal frame stored.
    if (!defaults || !window.isVisible() || window.visibility() != QWindow::Windowed) return;
    defaults->setValue(QString::fromLatin1(key), text(window.geometry()));
}

}  // namespace vesk::WindowFrame
