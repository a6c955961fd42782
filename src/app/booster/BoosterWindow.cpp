/*
 * Shows the booster page in a QML web view and carries text between that page and the model. Page
 * messages come in through the channel and go to the bridge; what the bridge sends leaves by the
 * same channel. Changes of focus, visibility and exposure are passed on to the bridge or the
 * model. show() builds the profile, channel and view together; closing saves the frame, then
 * detaches the channel and lets the view go.
 */
#include "BoosterWindow.h"

#include "BoosterModel.h"
#include "BoosterPage.h"
#include "BoosterPageChannel.h"
#include "desktop/WebPages.h"
#include "desktop/WindowFrame.h"

#include <QEvent>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

using namespace Qt::StringLiterals;

namespace vesk {

// The bridge's callbacks use channel_ and view_, which are declared after bridge_, so they may run
// only once construction is complete.
BoosterWindow::BoosterWindow(BoosterModel& model, QSettings* defaults, QString page,
                             QObject* parent)
    : QObject(parent),
      model_(model),
      defaults_(defaults),
      page_((page.isEmpty() ? BoosterPage::page() : page).toUtf8()),
      bridge_(
          model, defaults,
          [this](const QString& message) {
              if (onPush) onPush(message);
              if (channel_) emit channel_->push(message);
          },
          [this] { return focused(); }) {}

BoosterWindow::~BoosterWindow() {
    if (channel_) channel_->detach();
    // The view was made without a parent, so no owner frees it; view_ is null once a deferred
    // delete has run, and deleting null does nothing.
    delete view_;
}

bool BoosterWindow::isShown() const {
    // A minimised window can still count as visible to Qt, so its state and exposure are asked for
    // separately.
    return view_ && view_->isVisible() && view_->visibility() != QWindow::Minimized &&
           view_->isExposed();
}

bool BoosterWindow::focused() const {
    return isShown() && view_->isActive();
}

void BoosterWindow::show() {
    if (view_) {
        if (view_->visibility() == QWindow::Minimized) view_->showNormal();
        view_->show();
        view_->raise();
        view_->requestActivate();
        model_.tick(true);
        return;
    }
    auto* profile = WebPages::privateProfile(this);
    profile->installUrlSchemeHandler(BoosterPage::scheme,
                                     new BoosterPage::SchemeHandler(page_, profile));
    WebPages::addStartScript(profile, u"vesk-shim"_s, BoosterPage::shim());
    profile_ = profile;

    channel_ = new BoosterPageChannel(
        [this](const QString& text) {
            if (onPageMessage) onPageMessage(text);
            bridge_.receive(text);
        },
        this);

    auto* view = new QQuickView();
    view->setTitle(u"Vesk — Ускоритель"_s);
    view->setColor(QColor(8, 18, 48));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    // Initial properties are applied while the root object is created, so they must be set before
    // setSource().
    view->setInitialProperties({{u"host"_s, QVariant::fromValue<QObject*>(this)},
                                {u"pageProfile"_s, QVariant::fromValue(profile)},
                                {u"pageChannel"_s, QVariant::fromValue<QObject*>(channel_)},
                                {u"pageUrl"_s, BoosterPage::url()}});
    view->setSource(QUrl(u"qrc:/vesk/booster/BoosterPageView.qml"_s));
    view_ = view;
    // This engine gives a profile's scripts to no renderer started after a
    // crash: the view holds the shim too, so the reloaded page talks again
    // (the shim runs once per page).
    if (QObject* web =
            view->rootObject() ? view->rootObject()->findChild<QObject*>(u"web"_s) : nullptr)
        WebPages::addStartScript(web, u"vesk-shim"_s, BoosterPage::shim());
    // Needs view_ set, and comes before show() so that the window first appears in its restored
    // frame.
    restoreFrame();

    connect(view, &QWindow::activeChanged, this, [this] {
        bridge_.focusChanged();
        if (view_ && view_->isActive()) model_.tick(false);
    });
    connect(view, &QWindow::visibilityChanged, this, [this] {
        bridge_.focusChanged();
        model_.lookAgain();
    });
    view->installEventFilter(this);

    view->show();
    view->raise();
    view->requestActivate();
    model_.tick(true);
}

void BoosterWindow::render() {
    bridge_.render();
}

bool BoosterWindow::allows(const QUrl& url) {
    if (BoosterPage::allows(url)) return true;
    emit refused(url);
    return false;
}

void BoosterWindow::pageLoading() {
    bridge_.reset();
}

void BoosterWindow::pageCrashed() {
    bridge_.reset();
    // Queued, so the reload runs later from the event loop and not inside the call that reported
    // the crash.
    if (view_ && view_->rootObject())
        QMetaObject::invokeMethod(view_->rootObject(), "reloadPage", Qt::QueuedConnection);
}

bool BoosterWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::Close) closed();
    // Coming into view (or out of it) changes the model's pace.
    if (watched == view_ && event->type() == QEvent::Expose) model_.lookAgain();
    return QObject::eventFilter(watched, event);
}

void BoosterWindow::closed() {
    saveFrame();
    bridge_.reset();
    if (channel_) channel_->detach();
    // Deferred because this runs during delivery of the view's own close event, where deleting it
    // at once would destroy an object Qt is still using.
    if (view_) view_->deleteLater();
    if (onClose) onClose();
}

void BoosterWindow::saveFrame() {
    if (view_) WindowFrame::save(*view_, defaults_, frameKey);
}

void BoosterWindow::restoreFrame() {
    WindowFrame::restore(*view_, defaults_, frameKey, QSize(1180, 780), QSize(900, 620));
}

}  // namespace vesk
