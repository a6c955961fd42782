#include "BoosterWindow.h"

#include "BoosterModel.h"
#include "BoosterPage.h"
#include "BoosterPageChannel.h"
#include "web/WebPages.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSettings>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

using namespace Qt::StringLiterals;

namespace vesk {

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
    delete view_;
}

bool BoosterWindow::isShown() const {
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
    view->setMinimumSize(QSize(900, 620));
    view->resize(1180, 780);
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
    restoreFrame();

    connect(view, &QWindow::activeChanged, this, [this] {
        bridge_.focusChanged();
        if (view_ && view_->isActive()) model_.tick(false);
    });
    connect(view, &QWindow::visibilityChanged, this, [this] { bridge_.focusChanged(); });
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
    if (view_ && view_->rootObject())
        QMetaObject::invokeMethod(view_->rootObject(), "reloadPage", Qt::QueuedConnection);
}

bool BoosterWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::Close) closed();
    return QObject::eventFilter(watched, event);
}

void BoosterWindow::closed() {
    saveFrame();
    bridge_.reset();
    if (channel_) channel_->detach();
    if (view_) view_->deleteLater();
    if (onClose) onClose();
}

void BoosterWindow::saveFrame() {
    if (!defaults_ || !view_) return;
    const QRect r = view_->geometry();
    defaults_->setValue(
        QString::fromLatin1(frameKey),
        QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
}

void BoosterWindow::restoreFrame() {
    QRect frame;
    if (defaults_) {
        const QStringList parts =
            defaults_->value(QString::fromLatin1(frameKey)).toString().split(u' ');
        if (parts.size() == 4) {
            bool ok[4];
            frame = QRect(parts[0].toInt(&ok[0]), parts[1].toInt(&ok[1]), parts[2].toInt(&ok[2]),
                          parts[3].toInt(&ok[3]));
            if (!(ok[0] && ok[1] && ok[2] && ok[3])) frame = {};
        }
    }
    // A frame kept from a screen that is gone is not used.
    bool onScreen = false;
    for (const QScreen* s : QGuiApplication::screens())
        onScreen = onScreen || (frame.isValid() && s->availableGeometry().intersects(frame));
    if (onScreen) {
        view_->setGeometry(QRect(frame.topLeft(), frame.size().expandedTo(view_->minimumSize())));
        return;
    }
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(), view_->size());
        r.moveCenter(s->availableGeometry().center());
        view_->setPosition(r.topLeft());
    }
}

}  // namespace vesk
