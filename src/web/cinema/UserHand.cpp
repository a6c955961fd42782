#include "UserHand.h"

#include "PageScripts.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <utility>

namespace vesk {

namespace {

// How long the user's click or key counts as asking for what the page does
// next: as long as the engine's own user activation lasts.
constexpr qint64 userHandMs = 5000;
// How long an action waits to learn where the user's click went.
constexpr int userHandWaitMs = 1500;
// How long a page load the user asked for may take to become a download.
constexpr qint64 handLoadMs = 60'000;

bool isModifier(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta ||
           key == Qt::Key_Alt || key == Qt::Key_AltGr || key == Qt::Key_CapsLock ||
           key == Qt::Key_NumLock || key == Qt::Key_ScrollLock || key == Qt::Key_Super_L ||
           key == Qt::Key_Super_R;
}

}  // namespace

UserHand::UserHand(QQuickWindow* window, QQuickItem* view, std::function<double()> zoom,
                   AskPage ask, QObject* parent)
    : QObject(parent), window_(window), view_(view), zoom_(std::move(zoom)), ask_(std::move(ask)) {
    clock_.start();
    waitLimit_.setSingleShot(true);
    waitLimit_.setInterval(userHandWaitMs);
    connect(&waitLimit_, &QTimer::timeout, this, [this] { flushWaiting(false); });
    window_->installEventFilter(this);
}

bool UserHand::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.data()) {
        if (event->type() == QEvent::MouseButtonPress) {
            noteInput(static_cast<QMouseEvent*>(event)->scenePosition());
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat() && !isModifier(key->key()) && view_ && view_->hasActiveFocus())
                noteInput(std::nullopt);
        }
    }
    return QObject::eventFilter(watched, event);
}

void UserHand::noteInput(const std::optional<QPointF>& scenePosition) {
    if (!view_) return;
    QString script;
    if (scenePosition) {
        const QPointF local = view_->mapFromScene(*scenePosition);
        // The menu bar is the application's, not the page's.
        if (!view_->contains(local)) return;
        const double zoom = zoom_() > 0 ? zoom_() : 1.0;
        script = PageScripts::pointInPage(local.x() / zoom, local.y() / zoom);
    } else {
        script = PageScripts::focusInPage();
    }
    const int serial = ++serial_;
    const qint64 at = clock_.elapsed();
    acts_.removeIf([at](const Act& act) { return at - act.at > userHandMs; });
    acts_.append({at, serial, std::nullopt});
    QPointer<UserHand> self(this);
    ask_(script, [self, serial](const QVariant& result) {
        if (self) self->inputPlaced(serial, result.typeId() == QMetaType::Bool && result.toBool());
    });
}

void UserHand::inputPlaced(int serial, bool inPage) {
    placed_.insert(serial, inPage);
    placed_.removeIf([serial](QHash<int, bool>::iterator it) { return it.key() < serial - 32; });
    for (Act& act : acts_) {
        if (act.serial == serial) act.inPage = inPage;
    }
    if (waiting_.isEmpty()) return;
    if (const auto known = verdict()) flushWaiting(*known);
}

std::optional<bool> UserHand::verdict() const {
    const qint64 now = clock_.elapsed();
    bool open = false;
    bool any = false;
    for (const Act& act : acts_) {
        if (now - act.at > userHandMs) continue;
        any = true;
        // A frame the user acted in may ask in that act's name until it
        // lapses, also after a later act in the page itself.
        if (act.inPage == false) return false;
        if (!act.inPage) open = true;
    }
    if (!any) return false;
    if (open) return std::nullopt;
    return true;
}

bool UserHand::recent() const {
    return !acts_.isEmpty() && clock_.elapsed() - acts_.last().at <= userHandMs;
}

void UserHand::ask(std::function<void(bool)> done) {
    if (const auto known = verdict()) return done(*known);
    waiting_.append(std::move(done));
    if (!waitLimit_.isActive()) waitLimit_.start();
}

bool UserHand::now() const {
    return verdict().value_or(false);
}

void UserHand::noteLoad(const QUrl& address) {
    // A page the user's own act loads may turn out to be a file; where that
    // act went may be learnt only later.
    if (recent()) handLoads_.insert(address, {clock_.elapsed(), acts_.last().serial});
    forgetOldLoads();
}

bool UserHand::loadAsked(const QUrl& address) {
    forgetOldLoads();
    const auto load = handLoads_.constFind(address);
    return load != handLoads_.constEnd() && placed_.value(load->serial, false);
}

void UserHand::forgetOldLoads() {
    const qint64 now = clock_.elapsed();
    handLoads_.removeIf(
        [now](QHash<QUrl, HandLoad>::iterator it) { return now - it->at > handLoadMs; });
}

void UserHand::flushWaiting(bool inPage) {
    waitLimit_.stop();
    const auto waiting = std::exchange(waiting_, {});
    for (const auto& done : waiting) done(inPage);
}

}  // namespace vesk
