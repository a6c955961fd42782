#include "WindowFrame.h"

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

std::optional<QRect> fromText(const QString& text) {
    const QStringList parts = text.split(u' ');
    if (parts.size() != 4) return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok) return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

QSize minimumFor(QSize wanted, const QRect& available) {
    if (available.isEmpty()) return wanted;
    return wanted.boundedTo(available.size());
}

QRect first(QSize wanted, const QRect& available) {
    if (available.isEmpty()) return QRect(QPoint(0, 0), wanted);
    QRect frame(QPoint(0, 0), wanted.boundedTo(available.size()));
    frame.moveCenter(available.center());
    return frame;
}

std::optional<QRect> restored(const QRect& kept, QSize minimum, const QList<QRect>& screens) {
    const QRect* best = nullptr;
    qint64 bestArea = 0;
    for (const QRect& screen : screens) {
        const QRect common = screen.intersected(kept);
        const qint64 area = qint64(common.width()) * common.height();
        if (!common.isEmpty() && area > bestArea) {
            best = &screen;
            bestArea = area;
        }
    }
    if (!best) return std::nullopt;
    QRect frame(kept.topLeft(),
                kept.size().expandedTo(minimumFor(minimum, *best)).boundedTo(best->size()));
    frame.moveLeft(std::clamp(frame.left(), best->left(), best->right() + 1 - frame.width()));
    frame.moveTop(std::clamp(frame.top(), best->top(), best->bottom() + 1 - frame.height()));
    return frame;
}

QList<QRect> screens() {
    QList<QRect> out;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        out.append(primary->availableGeometry());
    for (const QScreen* s : QGuiApplication::screens())
        if (s != QGuiApplication::primaryScreen()) out.append(s->availableGeometry());
    return out;
}

void restore(QWindow& window, QSettings* defaults, const char* key, QSize wanted, QSize minimum) {
    const QList<QRect> areas = screens();
    const QRect primary = areas.isEmpty() ? QRect() : areas.first();
    std::optional<QRect> frame;
    if (defaults)
        if (const std::optional<QRect> kept =
                fromText(defaults->value(QString::fromLatin1(key)).toString()))
            frame = restored(*kept, minimum, areas);
    if (!frame) frame = first(wanted, primary);
    // The minimum of the screen the window opens on: a small laptop screen
    // still holds the whole window.
    QRect on = primary;
    for (const QRect& area : areas)
        if (area.intersects(*frame)) {
            on = area;
            break;
        }
    window.setMinimumSize(minimumFor(minimum, on));
    window.setGeometry(*frame);
}

void save(const QWindow& window, QSettings* defaults, const char* key) {
    if (!defaults || !window.isVisible() || window.visibility() != QWindow::Windowed) return;
    defaults->setValue(QString::fromLatin1(key), text(window.geometry()));
}

}  // namespace vesk::WindowFrame
