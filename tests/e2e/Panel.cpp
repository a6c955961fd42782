#include "Panel.h"

#include "DrawnFrames.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace vesk::e2e::Panel {

namespace {

QQuickItem* find(QQuickItem* root, const std::function<bool(QQuickItem*)>& wanted) {
    if (!root) return nullptr;
    if (wanted(root)) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = find(child, wanted)) return found;
    return nullptr;
}

bool named(QQuickItem* item, const QString& name) {
    return item->objectName() == name && item->isVisible() && item->width() > 0 &&
           item->height() > 0;
}

}  // namespace

QQuickWindow* window() {
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(w);
        if (!quick || !quick->isVisible()) continue;
        const auto isPanel = [](QQuickItem* i) {
            return i->objectName() == u"setupScreen"_s || i->objectName() == u"controls"_s;
        };
        if (find(quick->contentItem(), isPanel)) return quick;
    }
    return nullptr;
}

QQuickItem* item(const QString& name) {
    QQuickWindow* w = window();
    return w ? find(w->contentItem(), [&](QQuickItem* i) { return named(i, name); }) : nullptr;
}

QQuickItem* itemWhere(const QString& name, const char* key, const QVariant& value) {
    QQuickWindow* w = window();
    if (!w) return nullptr;
    return find(w->contentItem(),
                [&](QQuickItem* i) { return named(i, name) && i->property(key) == value; });
}

bool isShown(const QString& name) {
    return item(name) != nullptr;
}

QString text(const QString& name) {
    QQuickItem* found = item(name);
    return found ? found->property("text").toString() : QString();
}

bool click(QQuickItem* target) {
    if (!target || !target->window()) return false;
    // A person's click goes to the window in front, which has the focus.
    if (!target->window()->isActive()) {
        target->window()->requestActivate();
        // Where the display never activates it, the click still goes to it.
        static_cast<void>(QTest::qWaitForWindowActive(target->window(), 2000));
    }
    const QPointF middle = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(target->window(), Qt::LeftButton, Qt::NoModifier, middle.toPoint());
    return true;
}

bool click(const QString& name) {
    return click(item(name));
}

namespace {

// The item's middle lies inside every ancestor that clips it: a click there
// reaches the item, not what lies under a list still opening.
bool middleUncovered(QQuickItem* target) {
    const QPointF middle = target->mapToScene(target->boundingRect().center());
    for (QQuickItem* a = target->parentItem(); a; a = a->parentItem())
        if (a->clip() && !a->mapRectToScene(a->boundingRect()).contains(middle)) return false;
    return true;
}

}  // namespace

bool waitUntilClickable(QQuickItem* target, int timeoutMs) {
    // The same place, uncovered, over a few frames' time, however slowly a
    // busy machine draws them.
    const QPointer<QQuickItem> watched(target);
    QElapsedTimer clock;
    clock.start();
    QRectF last;
    int same = 0;
    while (watched && clock.elapsed() < timeoutMs) {
        QTest::qWait(50);
        if (!watched) break;
        const QRectF now = watched->mapRectToScene(watched->boundingRect());
        if (now != last || !middleUncovered(watched)) {
            last = now;
            same = 0;
        } else if (++same == 3) {
            return true;
        }
    }
    return false;
}

void paste() {
    if (QQuickWindow* w = window()) QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
}

void shot(const QString& name) {
    const QString folder = qEnvironmentVariable("VESK_E2E_SHOTS");
    QQuickWindow* w = window();
    if (folder.isEmpty() || !w) return;
    // Let the last changes reach the screen first.
    quelt::test::drawFrames(*w);
    QDir().mkpath(folder);
    w->grabWindow().save(QDir(folder).filePath(name + u".png"_s));
}

}  // namespace vesk::e2e::Panel
