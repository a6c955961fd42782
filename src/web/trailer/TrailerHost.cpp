/*
 * Plays a video in a window of its own by feeding a state machine and carrying out what it
 * answers. Page messages, expired timers, window changes and outside calls go into playback_,
 * which returns commands; run() turns these into scripts, page loads and timer starts, then emits
 * changed(). The window is built by open() and dropped at its Close event, while the profile and
 * the playback state stay with the host for the next window. Navigation is judged separately,
 * against the address and the text of the page that loadPage() last handed over.
 */
#include "TrailerHost.h"

#include "TrailerBridge.h"
#include "desktop/AppIdentity.h"
#include "releases/YouTubeID.h"
#include "windows/WebPages.h"

#include <QEvent>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

using namespace Qt::StringLiterals;
using quelt::TrailerPlayback;
namespace Page = quelt::YouTubePlayerPage;

namespace vesk {

namespace {

const QString& shim() {
    // Built on first use and then kept. If the resource cannot be opened, the text is the web
    // channel script alone.
    static const QString text = [] {
        QFile file(u":/vesk/trailer/shim.js"_s);
        return WebPages::webChannelScript() +
               (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
    }();
    return text;
}

}  // namespace

TrailerHost::TrailerHost(QObject* parent) : TrailerHost(Options{}, parent) {}

TrailerHost::TrailerHost(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    // The module has to be registered before open() loads a view from it.
    WebPages::registerQmlTypes();
    QUrl origin = options_.pageOrigin;
    if (origin.isEmpty())
        origin = Page::origin(QString::fromLatin1(bundleIdentifier)).value_or(QUrl());
    // The address is brought to one form, with "/" as its path, because allows() compares whole
    // URLs and QUrl treats an empty path and "/" as different.
    pageUrl_ = origin.adjusted(QUrl::StripTrailingSlash);
    pageUrl_.setPath(u"/"_s);
    playback_.begin(options_.withSound, false);
    // Its own profile: nothing of the cinema's sign-in reaches the video
    // site, and nothing of the video site stays behind.
    profile_ = WebPages::privateProfile(this);

    // Both timers are started and stopped only by commands in run(). Whether the window is on
    // screen is asked when they expire, not when they are armed.
    readyTimer_.setSingleShot(true);
    readyTimer_.setInterval(options_.readyWait);
    connect(&readyTimer_, &QTimer::timeout, this,
            [this] { run(playback_.readyTimedOut(hosted())); });
    playTimer_.setSingleShot(true);
    playTimer_.setInterval(options_.playWait);
    connect(&playTimer_, &QTimer::timeout, this, [this] { run(playback_.playTimedOut(hosted())); });
}

TrailerHost::~TrailerHost() {
    // A message that arrives while the view is being torn down is dropped. The view was made
    // without a parent, so it is deleted by hand, and while the profile its page uses still
    // exists.
    if (bridge_) bridge_->detach();
    delete view_;
}

bool TrailerHost::hosted() const {
    // A minimized window counts as no window for the state machine.
    return view_ && view_->isVisible() && view_->visibility() != QWindow::Minimized;
}

void TrailerHost::open() {
    if (view_) {
        WebPages::bringForward(view_);
        return;
    }
    // The Close event clears bridge_, so each new window gets a fresh, attached bridge.
    if (!bridge_) {
        QPointer<TrailerHost> self(this);
        bridge_ = new TrailerBridge(
            [self](const QJsonValue& message) {
                if (self) self->received(message);
            },
            this);
    }
    auto* view = new QQuickView();
    view->setTitle(u"Vesk — Трейлер"_s);
    view->setColor(Qt::black);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setMinimumSize(QSize(480, 270));
    view->resize(960, 540);
    // Set before setSource(), which creates the root object and hands it these values.
    view->setInitialProperties({{u"host"_s, QVariant::fromValue<QObject*>(this)},
                                {u"pageProfile"_s, QVariant::fromValue<QObject*>(profile_)},
                                {u"pageBridge"_s, QVariant::fromValue<QObject*>(bridge_)}});
    // Qt 6.4 does not yet look in the modules' resource prefix by itself.
    view->engine()->addImportPath(u"qrc:/qt/qml"_s);
    view->setSource(QUrl(u"qrc:/qt/qml/VeskWeb/TrailerView.qml"_s));
    // A failed load is only logged. The window still opens, but root() stays null, so scripts and
    // page loads do nothing.
    if (!view->rootObject())
        qWarning("trailer window: %s", qPrintable(view->errors().value(0).toString()));
    view_ = view;
    // On the view rather than the profile, so that a page reloaded after its
    // renderer died gets its message handler again.
    if (QObject* web =
            view->rootObject() ? view->rootObject()->findChild<QObject*>(u"web"_s) : nullptr)
        WebPages::addStartScript(web, u"vesk-trailer-shim"_s, shim());
    view->installEventFilter(this);
    // Only leaving the screen is reported here; when the window comes back, this handler does
    // nothing.
    connect(view, &QWindow::visibilityChanged, this, [this] {
        if (!hosted()) run(playback_.unhosted());
    });
    view->show();
    view->raise();
    view->requestActivate();
}

void TrailerHost::show(const QString& videoID) {
    // Checked before open(), so an invalid ID neither opens a window nor disturbs the video being
    // shown.
    if (!quelt::YouTubeID::isValid(videoID)) return;
    open();
    // A request of the user is a new attempt, whatever happened before.
    deathsFor_ = videoID;
    deaths_ = 0;
    run(playback_.show(videoID));
}

void TrailerHost::pause() {
    run(playback_.pause());
}

void TrailerHost::resume() {
    run(playback_.resume());
}

void TrailerHost::setSound(bool on) {
    run(playback_.setSound(on, now()));
}

void TrailerHost::close() {
    // Ended while the view still exists, so that the resulting commands reach the page. Closing
    // the view then leads to eventFilter(), which ends the playback again and drops the view.
    run(playback_.end());
    if (view_) view_->close();
}

TrailerHost::Shown TrailerHost::shown() const {
    // Comes before the phase: an unreachable site is shown as failed whatever the phase says, and
    // failureText() keeps the same order.
    if (playback_.isUnreachable) return Shown::Failed;
    switch (playback_.phase.kind()) {
        case TrailerPlayback::Phase::Kind::idle:
            return Shown::Nothing;
        case TrailerPlayback::Phase::Kind::loading:
            return Shown::Loading;
        case TrailerPlayback::Phase::Kind::showing:
            return Shown::Showing;
        case TrailerPlayback::Phase::Kind::ended:
            return Shown::Ended;
        case TrailerPlayback::Phase::Kind::failed:
            return Shown::Failed;
    }
    return Shown::Nothing;
}

QString TrailerHost::failureText() const {
    if (playback_.isUnreachable) return u"Сайт с трейлерами сейчас не отвечает. Попробуй позже."_s;
    if (playback_.phase.kind() != TrailerPlayback::Phase::Kind::failed) return {};
    return playback_.phase.failure() == Page::Failure::embedBlocked
               ? u"Владелец видео не разрешает показывать его вне сайта с видео."_s
               : u"Этот трейлер сейчас недоступен."_s;
}

void TrailerHost::evaluate(const QString& script) {
    if (QObject* r = root()) QMetaObject::invokeMethod(r, "evaluate", Q_ARG(QString, script));
}

bool TrailerHost::allows(const QUrl& url, bool mainFrame, const QUrl& page, const QString& pageText,
                         const QString& siteOrigin) {
    if (url.toString() == u"about:blank"_s) return true;
    if (mainFrame) {
        // Page text handed to the engine comes back as a data URL, so it is recognised by content.
        // What follows the first comma is percent-decoded and must equal the stored text byte for
        // byte: "a%20b" matches a page text of "a b". A base64 body is not decoded and so does not
        // match.
        if (url.scheme() == u"data"_s) {
            const QByteArray encoded = url.toEncoded();
            const qsizetype comma = encoded.indexOf(',');
            return !pageText.isEmpty() && comma > 0 &&
                   encoded.left(comma).toLower().startsWith("data:text/html") &&
                   QByteArray::fromPercentEncoding(encoded.mid(comma + 1)) == pageText.toUtf8();
        }
        // The fragment is ignored, so a jump within the page is allowed, while another path or
        // query is refused.
        return !page.isEmpty() && url.adjusted(QUrl::RemoveFragment) == page;
    }
    // Other frames may go to any path of the player's site, but scheme, host and port must match.
    // port() is -1 when none is written, so a default port spelled out differs from one left out.
    const QUrl site(siteOrigin);
    return site.isValid() && !site.host().isEmpty() && url.scheme() == site.scheme() &&
           url.host() == site.host() && url.port() == site.port() && url.userInfo().isEmpty();
}

bool TrailerHost::allowsNavigation(const QUrl& url, bool mainFrame) {
    if (allows(url, mainFrame, pageUrl_, pageText_, options_.site.origin)) return true;
    emit refused(url);
    return false;
}

void TrailerHost::renderProcessEnded() {
    // Set before any run() below, because the tearDown command checks it to leave a dead page
    // alone.
    rendererGone_ = true;
    const std::optional<QString> id = playback_.videoID;
    // Deaths are counted per video: a different ID starts again from zero.
    if (id && *id != deathsFor_) {
        deathsFor_ = *id;
        deaths_ = 0;
    }
    if (id && ++deaths_ >= deathsToGiveUp) {
        // The page keeps taking its renderer down with it: tear it down
        // without the reload and say so, rather than loop.
        run(playback_.processDied(false));
        playback_.fail(*id, Page::Failure::unavailable);
        // fail() changes the state without going through run(), so the change has to be announced
        // here.
        emit changed();
        return;
    }
    run(playback_.processDied(hosted()));
}

bool TrailerHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::Close) {
        // Ending comes first, while view_ still leads to the page, so that its teardown can be
        // invoked. The view is deleted later because it is still handling this event, and clearing
        // view_ makes the next open() build a new window.
        run(playback_.end());
        if (bridge_) bridge_->detach();
        bridge_ = nullptr;
        view_->deleteLater();
        view_ = nullptr;
        rendererGone_ = false;
    }
    return QObject::eventFilter(watched, event);
}

void TrailerHost::received(const QJsonValue& message) {
    // The observer gets every message raw, including those that are not recognised as an event and
    // go no further below.
    if (onPageMessage) onPageMessage(message);
    const std::optional<Page::Event> event = Page::event(message.toVariant());
    if (!event) return;
    // A page that reports ready has a working renderer, so only deaths without a ready page in
    // between add up to the limit.
    if (std::holds_alternative<Page::Event::Ready>(event->value())) deaths_ = 0;
    run(playback_.receive(*event, hosted(), now()));
}

void TrailerHost::run(const TrailerPlayback::Commands& commands) {
    using Kind = TrailerPlayback::Command::Kind;
    // Carried out in the order given. changed() follows even an empty list, since the call that
    // produced it may have altered the state without needing any action.
    for (const TrailerPlayback::Command& command : commands) {
        switch (command.kind()) {
            case Kind::script:
                evaluate(command.text());
                break;
            case Kind::loadPage:
                loadPage();
                break;
            case Kind::armReadyTimer:
                readyTimer_.start();
                break;
            case Kind::cancelReadyTimer:
                readyTimer_.stop();
                break;
            case Kind::armPlayTimer:
                playTimer_.start();
                break;
            case Kind::cancelPlayTimer:
                playTimer_.stop();
                break;
            case Kind::tearDown:
                // A dead page plays nothing: there is nothing to discard.
                if (rendererGone_) break;
                if (QObject* r = root()) QMetaObject::invokeMethod(r, "tearDown");
                break;
        }
    }
    emit changed();
}

void TrailerHost::loadPage() {
    // The player starts without a video: the machine loads the pending one
    // once the page says it is ready.
    const std::optional<QString> page =
        Page::html(std::nullopt, pageUrl_, options_.language, options_.site);
    if (!page) {
        // Only a broken setting of this build gets here: nothing can be shown.
        if (const auto id = playback_.videoID) {
            // This run() is nested in the one that asked for the page, so its commands finish
            // before the rest of the outer list. The failure is set after the restart so that it
            // remains the final state, and the outer run() announces it.
            run(playback_.restart());
            playback_.fail(*id, Page::Failure::unavailable);
        }
        return;
    }
    // Stored before the load is invoked, because allowsNavigation() compares the resulting
    // navigation with this text.
    pageText_ = *page;
    // The new load brings a live page again, so later tearDown commands must reach it.
    rendererGone_ = false;
    if (QObject* r = root())
        QMetaObject::invokeMethod(r, "loadPage", Q_ARG(QString, *page), Q_ARG(QUrl, pageUrl_));
}

QObject* TrailerHost::root() const {
    return view_ ? view_->rootObject() : nullptr;
}

QDateTime TrailerHost::now() const {
    // A clock from the options takes the place of the system time, which is otherwise read in UTC.
    return options_.clock ? options_.clock->now() : QDateTime::currentDateTimeUtc();
}

}  // namespace vesk
