/*
 * Hosts a web page in a QQuickView and relays between it and the owner's callbacks. The first
 * show() builds profile, channel and view in that order; while the view exists, further calls only
 * bring it forward. Page messages travel through the channel to onMessage, and push() sends the
 * other way by signal. Closing saves the frame, detaches the channel and deletes the view later;
 * view_ then becomes null by itself, so a later show() builds a new set.
 */
#include "BoosterPageWindow.h"

#include "BoosterPage.h"
#include "BoosterPageChannel.h"
#include "windows/WebPages.h"
#include "windows/WindowFrame.h"

#include <QEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

using namespace Qt::StringLiterals;

namespace vesk {

BoosterPageWindow::BoosterPageWindow(QSettings* defaults, QString page, QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      page_((page.isEmpty() ? BoosterPage::page() : page).toUtf8()) {}

// The channel is detached first, so a message arriving during teardown reaches no callback. The
// view was created without a parent, so nothing else deletes it here.
BoosterPageWindow::~BoosterPageWindow() {
    if (channel_) channel_->detach();
    delete view_;
}

bool BoosterPageWindow::isShown() const {
    return view_ && view_->isVisible() && view_->visibility() != QWindow::Minimized &&
           view_->isExposed();
}

bool BoosterPageWindow::focused() const {
    return isShown() && view_->isActive();
}

// Before the first show() there is no channel, and the message is dropped rather than queued.
void BoosterPageWindow::push(const QString& message) {
    if (channel_) emit channel_->push(message);
}

void BoosterPageWindow::show() {
    if (view_) {
        WebPages::bringForward(view_);
        if (onShown) onShown();
        return;
    }
    auto* profile = WebPages::privateProfile(this);
    // Handler and start script go in before setSource() below, because loading the QML may already
    // request the page.
    profile->installUrlSchemeHandler(BoosterPage::scheme,
                                     new BoosterPage::SchemeHandler(page_, profile));
    WebPages::addStartScript(profile, u"vesk-shim"_s, BoosterPage::shim());
    profile_ = profile;

    channel_ = new BoosterPageChannel(
        [this](const QString& text) {
            if (onMessage) onMessage(text);
        },
        this);

    auto* view = new QQuickView();
    view->setTitle(u"Vesk — Ускоритель"_s);
    view->setColor(QColor(8, 18, 48));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    // Initial properties are applied when setSource() creates the root object, so they must be set
    // before it.
    view->setInitialProperties({{u"host"_s, QVariant::fromValue<QObject*>(this)},
                                {u"pageProfile"_s, QVariant::fromValue(profile)},
                                {u"pageChannel"_s, QVariant::fromValue<QObject*>(channel_)},
                                {u"pageUrl"_s, BoosterPage::url()}});
    WebPages::registerQmlTypes();
    // Qt 6.4 does not yet look in the modules' resource prefix by itself.
    view->engine()->addImportPath(u"qrc:/qt/qml"_s);
    view->setSource(QUrl(u"qrc:/qt/qml/VeskWeb/BoosterPageView.qml"_s));
    view_ = view;
    // This engine gives a profile's scripts to no renderer started after a
    // crash: the view holds the shim too, so the reloaded page talks again
    // (the shim runs once per page).
    if (QObject* web =
            view->rootObject() ? view->rootObject()->findChild<QObject*>(u"web"_s) : nullptr)
        WebPages::addStartScript(web, u"vesk-shim"_s, BoosterPage::shim());
    restoreFrame();

    // Connected before view->show(), so the changes that showing the window causes are reported
    // too.
    connect(view, &QWindow::activeChanged, this, [this] {
        if (onFocusChanged) onFocusChanged(view_ && view_->isActive());
    });
    connect(view, &QWindow::visibilityChanged, this, [this] {
        if (onFocusChanged) onFocusChanged(std::nullopt);
        if (onSeenChanged) onSeenChanged();
    });
    view->installEventFilter(this);

    view->show();
    view->raise();
    view->requestActivate();
    if (onShown) onShown();
}

bool BoosterPageWindow::allows(const QUrl& url) {
    if (BoosterPage::allows(url)) return true;
    emit refused(url);
    return false;
}

void BoosterPageWindow::pageLoading() {
    if (onLoading) onLoading();
}

// onLoading runs first, so the owner hears of the restart before the reload begins. The reload is
// queued and runs from the event loop, not inside the call that reports the crash.
void BoosterPageWindow::pageCrashed() {
    if (onLoading) onLoading();
    if (view_ && view_->rootObject())
        QMetaObject::invokeMethod(view_->rootObject(), "reloadPage", Qt::QueuedConnection);
}

// The filter only observes: the base class returns false, so the view still handles its own Close
// and Expose events.
bool BoosterPageWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::Close) closed();
    if (watched == view_ && event->type() == QEvent::Expose && onSeenChanged) onSeenChanged();
    return QObject::eventFilter(watched, event);
}

// Runs while the view is still being sent its Close event, hence deleteLater() instead of an
// immediate delete. The frame is saved while the view exists, and the channel is silenced before
// onClose runs.
void BoosterPageWindow::closed() {
    if (view_) WindowFrame::save(*view_, defaults_, frameKey);
    if (channel_) channel_->detach();
    if (view_) view_->deleteLater();
    if (onClose) onClose();
}

void BoosterPageWindow::restoreFrame() {
    WindowFrame::restore(*view_, defaults_, frameKey, QSize(1180, 780), QSize(900, 620));
}

}  // namespace vesk
