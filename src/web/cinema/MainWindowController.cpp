#include "MainWindowController.h"

#include "BridgeMessage.h"
#include "CinemaBridge.h"
#include "CinemaProfile.h"
#include "Downloads.h"
#include "ErrorPage.h"
#include "PageZoom.h"
#include "desktop/Alerts.h"
#include "desktop/UserDefaults.h"
#include "menu/MainMenuBar.h"
#include "site/Site.h"
#include "windows/WebPages.h"
#include "windows/WindowFrame.h"

#include "Workspace.h"
#include "service/OurSites.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QNetworkInformation>
#include <QPromise>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlWebChannel>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QWebEngineDownloadRequest>
#include <QWebEngineNavigationRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(cinemaLog, "app.quelt.mac.cinema")

namespace vesk {

namespace {

// The web engine's script worlds: the page's own, and one of the
// application's that the page cannot see.
constexpr int mainWorld = 0;
constexpr int applicationWorld = 1;

// How long the user's click or key counts as asking for what the page does
// next: as long as the engine's own user activation lasts.
constexpr qint64 userHandMs = 5000;
// How long an action waits to learn where the user's click went.
constexpr int userHandWaitMs = 1500;
// How long a page load the user asked for may take to become a download.
constexpr qint64 handLoadMs = 60'000;

// Answers, in the application's world of the page, whether the point (in
// CSS pixels of the viewport) or the focused element lies in the page
// itself rather than in an embedded frame; the page's scripts cannot change
// what this world's DOM functions do.
const QString framesPattern = u"/^(IFRAME|FRAME|OBJECT|EMBED|PORTAL|FENCEDFRAME)$/"_s;

QString pointScript(double x, double y) {
    return u"(function(x,y){var e=document.elementFromPoint(x,y);"
           "while(e&&e.shadowRoot){var i=e.shadowRoot.elementFromPoint(x,y);if(!i||i===e)break;"
           "e=i}return !!e&&!"_s +
           framesPattern + u".test(e.tagName)})("_s + QString::number(x, 'f', 2) + u","_s +
           QString::number(y, 'f', 2) + u")"_s;
}

QString focusScript() {
    return u"(function(){var e=document.activeElement;"
           "while(e&&e.shadowRoot&&e.shadowRoot.activeElement)e=e.shadowRoot.activeElement;"
           "return !(e&&"_s +
           framesPattern + u".test(e.tagName))})()"_s;
}

bool isModifier(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta ||
           key == Qt::Key_Alt || key == Qt::Key_AltGr || key == Qt::Key_CapsLock ||
           key == Qt::Key_NumLock || key == Qt::Key_ScrollLock || key == Qt::Key_Super_L ||
           key == Qt::Key_Super_R;
}

// QWebEngineLoadingInfo::LoadStatus
enum LoadStatus { loadStarted = 0, loadStopped = 1, loadSucceeded = 2, loadFailed = 3 };

// The page scripts ship as resources beside the window's QML, so they read
// and lint as scripts; each is read once, by the script that holds it.
QString pageScript(const QString& name) {
    QFile file(u":/vesk/cinema/scripts/"_s + name + u".js"_s);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

QString wrapped(const QString& body) {
    return u"(function(){if(!("_s + quelt::OurSites::cinemaHostJS() + u"))return;try{"_s + body +
           u"}catch(e){}})();"_s;
}

}  // namespace

// ---- scripts ---------------------------------------------------------------

const QString& MainWindowController::sidebarCSS() {
    static const QString script = wrapped(pageScript(u"sidebar"_s));
    return script;
}

const QString& MainWindowController::bridgeJS() {
    static const QString script =
        u"(function(){if(window.__veskMac||!("_s + quelt::OurSites::cinemaHostJS() +
        u"))return;window.__veskMac=1;try{"_s + pageScript(u"bridge"_s) + u"}catch(e){}})();"_s;
    return script;
}

const QString& MainWindowController::pushShimJS() {
    static const QString script = wrapped(pageScript(u"push-shim"_s));
    return script;
}

const QString& MainWindowController::handlersJS() {
    // Only the main frame's document of a cinema page has the relay.
    static const QString script = wrapped(pageScript(u"handlers"_s));
    return script;
}

const QString& MainWindowController::channelJS() {
    static const QString script = u"(function(){if(window.top!==window||!("_s +
                                  quelt::OurSites::cinemaHostJS() + u"))return;try{"_s +
                                  WebPages::webChannelScript() + u";"_s + pageScript(u"channel"_s) +
                                  u"}catch(e){}})();"_s;
    return script;
}

QString MainWindowController::safeTopLine(double barHeight) {
    const long px = std::lround(barHeight);
    return u"document.documentElement.style.setProperty('--safe-t','%1px','important');"_s.arg(px);
}

QString MainWindowController::userScript(double barHeight) {
    // At document start this engine has no root element yet: the line runs
    // once there is one, and a failure never stops the scripts after it.
    const QString safeTop =
        u"(function(){function f(){"_s + safeTopLine(barHeight) +
        u"}try{if(document.documentElement)f();else new MutationObserver(function(m,o){"
        "if(document.documentElement){o.disconnect();try{f()}catch(e){}}})"
        ".observe(document,{childList:true})}catch(e){}})();"_s;
    return safeTop + handlersJS() + sidebarCSS() + bridgeJS() + pushShimJS();
}

QString MainWindowController::jsString(const QString& text) {
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    if (json.size() < 2) return u"\"\""_s;
    QString literal = QString::fromUtf8(json.mid(1, json.size() - 2));
    // JSON allows these two line separators inside strings; older script
    // engines do not.
    literal.replace(QChar(0x2028), u"\\u2028"_s).replace(QChar(0x2029), u"\\u2029"_s);
    return literal;
}

QColor MainWindowController::preDawn() {
    return QColor::fromRgb(24, 43, 82);
}

QString MainWindowController::windowTitle(const QString& pageTitle) {
    return pageTitle.isEmpty() ? u"Vesk"_s : pageTitle;
}

QString MainWindowController::dialogTitle(const QUrl& origin) {
    // The host as the network knows it: punycode shows a look-alike name
    // for what it is.
    const QString host = origin.host(QUrl::FullyEncoded);
    if (host.isEmpty()) return u"Сообщение страницы без адреса"_s;
    return u"Сообщение страницы "_s + host;
}

// ---- construction ----------------------------------------------------------

MainWindowController::MainWindowController(const QUrl& start, QObject* parent)
    : MainWindowController(start, Options{}, parent) {}

MainWindowController::MainWindowController(const QUrl& start, Options options, QObject* parent)
    : QObject(parent), options_(options), background_(preDawn()), title_(u"Vesk"_s) {
    WebPages::registerQmlTypes();
    profile_ = options_.profile ? options_.profile : &CinemaProfile::shared();
    workspace_ = options_.workspace ? options_.workspace : &platform::Workspace::system();
    defaults_ = options_.defaults ? options_.defaults : &UserDefaults::store();

    clock_.start();
    waitLimit_.setSingleShot(true);
    waitLimit_.setInterval(userHandWaitMs);
    connect(&waitLimit_, &QTimer::timeout, this, [this] { flushWaiting(false); });
    watchdog_.setSingleShot(true);
    watchdog_.setInterval(options_.watchdog);
    connect(&watchdog_, &QTimer::timeout, this, [this] {
        QMetaObject::invokeMethod(view_, "stop");
        failed(watchedUrl_, NavigationPolicy::ErrorDomain::connection,
               NavigationPolicy::timedOutCode);
    });

    QPointer<MainWindowController> self(this);
    bridge_ = new CinemaBridge(
        [self](const QString& origin, const QJsonValue& body) {
            if (self) self->handleMessage(origin, body);
        },
        [self](const QString& origin, const QJsonValue& body,
               std::function<void(const QString&)> reply) {
            if (!self) return reply(u"off"_s);
            self->handlePush(origin, body, std::move(reply));
        },
        this);
    if (options_.downloads) {
        downloads_ = options_.downloads;
    } else {
        downloads_ = new Downloads(*workspace_, options_.downloadsFolder, this);
        downloads_->window = [self] { return self ? self->window_.data() : nullptr; };
    }
    channel_ = new QQmlWebChannel(this);
    channel_->registerObject(u"vesk"_s, bridge_);
    connect(bridge_, &CinemaBridge::pageThemeChanged, this, &MainWindowController::themeTold);

    engine_ = std::make_unique<QQmlEngine>();
    // Qt 6.4 does not yet look in the modules' resource prefix by itself.
    engine_->addImportPath(u"qrc:/qt/qml"_s);
    QQmlComponent component(engine_.get(), QUrl(u"qrc:/qt/qml/VeskWeb/CinemaWindow.qml"_s));
    QObject* made = component.createWithInitialProperties({
        {u"controller"_s, QVariant::fromValue(static_cast<QObject*>(this))},
        {u"profile"_s, QVariant::fromValue(static_cast<QObject*>(profile_->forView()))},
        {u"channel"_s, QVariant::fromValue(static_cast<QObject*>(channel_))},
    });
    if (!made) qFatal("cinema window: %s", qPrintable(component.errorString()));
    window_ = qobject_cast<QQuickWindow*>(made);
    view_ = window_->findChild<QObject*>(u"webView"_s);
    window_->setTitle(title_);
    window_->installEventFilter(this);
    WindowFrame::restore(*window_, defaults_, frameKey, QSize(1280, 820), QSize(760, 540));

    barChanged();
    open(start);
    watchNetwork();
}

MainWindowController::~MainWindowController() {
    bridge_->detach();
    // Waiting callers are released with no result.
    const auto pending = std::exchange(scripts_, {});
    for (const auto& done : pending)
        if (done) done(QVariant());
    delete window_.data();
}

QUrl MainWindowController::url() const {
    return view_ ? view_->property("url").toUrl() : QUrl();
}

void MainWindowController::show() {
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void MainWindowController::setMenu(MainMenuBar* menu) {
    window_->setProperty("mainMenu", QVariant::fromValue(menu));
}

// ---- title bar -------------------------------------------------------------

void MainWindowController::barChanged() {
    // The desktop draws its own title bar above the content: nothing of the
    // page lies under it, so the safe area at the top is always 0.
    const double height = 0;
    QMetaObject::invokeMethod(window_, "install", Q_ARG(QString, userScript(height)),
                              Q_ARG(QString, channelJS()));
    if (!url().isEmpty()) runScript(safeTopLine(height), mainWorld, nullptr);
}

// ---- opening and in-page navigation ------------------------------------------

void MainWindowController::open(const QUrl& url) {
    failedPage_.reset();
    view_->setProperty("url", url);
}

void MainWindowController::go(const QString& path) {
    if (!failedPage_ && Site::isOurs(url())) {
        // The path goes in as a string literal; the script compares link
        // addresses as text, so no path can change what it does.
        runScript(
            u"(function(p){var l=null,a=document.querySelectorAll('.side a[href], .tabbar "
            u"a[href]');"
            "for(var i=0;i<a.length;i++){if(a[i].getAttribute('href')===p){l=a[i];break}}"
            "if(l&&l.offsetParent){l.click();return}if(location.pathname===p)return;"
            "history.pushState(null,'',p);dispatchEvent(new PopStateEvent('popstate'))})("_s +
                jsString(path) + u")"_s,
            mainWorld, nullptr);
        return;
    }
    open(Site::home().resolved(QUrl(path)));
}

void MainWindowController::search() {
    if (failedPage_) {
        open(Site::home().resolved(QUrl(u"/search"_s)));
        return;
    }
    runScript(
        u"document.activeElement&&document.activeElement.blur&&document.activeElement.blur();"
        "dispatchEvent(new KeyboardEvent('keydown',{key:'/',bubbles:true}))"_s,
        mainWorld, nullptr);
}

QCoro::Task<void> MainWindowController::clearPageStorage() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const QFuture<void> finished = promise->future();
    // A script error only means there was nothing to clear.
    runScript(u"try{localStorage.clear();sessionStorage.clear()}catch(e){};0"_s, mainWorld,
              [promise](const QVariant&) { promise->finish(); });
    co_await finished;
}

void MainWindowController::showConnectionFromPage(std::function<void(bool)> done) {
    runScript(
        u"(function(){var a=document.querySelector('.side-conn');if(!a||!a.offsetParent)return "
        u"false;"
        "a.click();return true;})()"_s,
        mainWorld, [done](const QVariant& result) {
            if (done) done(result.typeId() == QMetaType::Bool && result.toBool());
        });
}

void MainWindowController::runJavaScript(const QString& script,
                                         std::function<void(const QVariant&)> done) {
    runScript(script, mainWorld, std::move(done));
}

void MainWindowController::runScript(const QString& script, int world,
                                     std::function<void(const QVariant&)> done) {
    const int id = ++nextScript_;
    if (done) scripts_.insert(id, std::move(done));
    QMetaObject::invokeMethod(window_, "run", Q_ARG(QString, script), Q_ARG(int, id),
                              Q_ARG(int, world));
}

void MainWindowController::scriptDone(int id, const QVariant& result) {
    const auto done = scripts_.take(id);
    if (done) done(result);
}

// ---- menu commands -----------------------------------------------------------

double MainWindowController::pageZoom() const {
    return view_->property("zoomFactor").toDouble();
}

void MainWindowController::setPageZoom(double zoom) {
    if (!std::isfinite(zoom) || zoom <= 0) return;
    view_->setProperty("zoomFactor",
                       std::clamp(zoom, PageZoom::steps.front(), PageZoom::steps.back()));
}

void MainWindowController::perform(Command command, const QVariant& argument) {
    auto zoomTo = [this](double zoom) {
        setPageZoom(zoom);
        if (onZoomChosen) onZoomChosen(zoom);
    };
    switch (command) {
        case Command::reload:
            if (failedPage_)
                open(*failedPage_);
            else
                QMetaObject::invokeMethod(view_, "reload");
            return;
        case Command::back:
            QMetaObject::invokeMethod(view_, "goBack");
            return;
        case Command::forward:
            QMetaObject::invokeMethod(view_, "goForward");
            return;
        case Command::search:
            search();
            return;
        case Command::go:
            if (argument.typeId() == QMetaType::QString) go(argument.toString());
            return;
        case Command::zoomIn:
            zoomTo(PageZoom::in(pageZoom()));
            return;
        case Command::zoomOut:
            zoomTo(PageZoom::out(pageZoom()));
            return;
        case Command::zoomReset:
            zoomTo(1.0);
            return;
        case Command::undo:
            return editPage(QWebEnginePage::Undo);
        case Command::redo:
            return editPage(QWebEnginePage::Redo);
        case Command::cut:
            return editPage(QWebEnginePage::Cut);
        case Command::copy:
            return editPage(QWebEnginePage::Copy);
        case Command::paste:
            return editPage(QWebEnginePage::Paste);
        case Command::selectAll:
            return editPage(QWebEnginePage::SelectAll);
    }
}

void MainWindowController::editPage(int action) {
    // The view's own editing actions, numbered as the page's.
    QMetaObject::invokeMethod(window_, "edit", Q_ARG(int, action));
}

bool MainWindowController::validate(Command command) const {
    switch (command) {
        case Command::back:
            return view_->property("canGoBack").toBool();
        case Command::forward:
            return view_->property("canGoForward").toBool();
        case Command::zoomReset:
            return PageZoom::canReset(pageZoom());
        case Command::zoomIn:
            return PageZoom::canZoomIn(pageZoom());
        case Command::zoomOut:
            return PageZoom::canZoomOut(pageZoom());
        default:
            return true;
    }
}

// ---- navigation --------------------------------------------------------------

void MainWindowController::navigationRequested(QObject* object) {
    auto* request = qobject_cast<QWebEngineNavigationRequest*>(object);
    if (!request) return;
    const QUrl address = request->url();
    const bool mainFrame = request->isMainFrame();
    QPointer<MainWindowController> self(this);
    using NavigationPolicy::Decision;
    switch (NavigationPolicy::forAction(address, mainFrame)) {
        case Decision::allow:
            // A page the user's own act loads may turn out to be a file;
            // where that act went may be learnt only later.
            if (mainFrame && input_.at >= 0 && clock_.elapsed() - input_.at <= userHandMs)
                handLoads_.insert(address, {clock_.elapsed(), input_.serial});
            forgetOldLoads();
            request->accept();
            return;
        case Decision::cancel:
            request->reject();
            return;
        case Decision::openOutside:
            request->reject();
            // Another application is started only for the page itself, never
            // for an embedded frame, and only on the user's own act (the
            // engine passes other schemes on only after a click or key).
            if (!mainFrame) return refuse("another application for an embedded frame");
            withUserHand([self, address](bool asked) {
                if (!self) return;
                if (!asked) return self->refuse("another application without the user's act");
                self->openOutside(address);
            });
            return;
        case Decision::openWithSystem:
            request->reject();
            withUserHand([self, address](bool asked) {
                if (!self) return;
                if (!asked) return self->refuse("the browser without the user's act");
                self->workspace_->open(address);
            });
            return;
    }
}

void MainWindowController::newWindowRequested(QObject* object) {
    auto* request = qobject_cast<QWebEngineNewWindowRequest*>(object);
    if (!request) return;
    const QUrl address = request->requestedUrl();
    // The engine knows whether a click or key led to the request, not which
    // frame asked; the user's act tells that: it went to the page itself or
    // to a frame in it.
    if (!request->isUserInitiated()) return refuse("a new window without the user's act");
    QPointer<MainWindowController> self(this);
    withUserHand([self, address](bool asked) {
        if (!self) return;
        if (!asked) return self->refuse("a new window from an embedded frame");
        using NavigationPolicy::WindowDecision;
        switch (NavigationPolicy::forNewWindow(address)) {
            case WindowDecision::nothing:
                return;
            case WindowDecision::loadInside:
                self->view_->setProperty("url", address);
                return;
            case WindowDecision::openWithSystem:
                self->workspace_->open(address);
                return;
            case WindowDecision::openOutside:
                self->openOutside(address);
                return;
        }
    });
}

void MainWindowController::downloadRequested(QObject* request) {
    // The profile is shared: only this window's own downloads are taken.
    auto* download = qobject_cast<QWebEngineDownloadRequest*>(request);
    if (!download) return;
    const QVariant from = download->property("view");
    if (from.isValid() && from.value<QObject*>() != view_) return;
    // The engine names no frame for a download, and its answer is wanted
    // at once: a file of the cinema site is taken when the user has just
    // acted in the page itself, or when the page itself loaded its address
    // on such an act. A frame of another site may start one just after a
    // click in the page: its own files are still refused.
    forgetOldLoads();
    const auto load = handLoads_.constFind(download->url());
    const bool loadAsked = load != handLoads_.constEnd() && placed_.value(load->serial, false);
    if (!NavigationPolicy::isSiteFile(download->url())) {
        download->cancel();
        return refuse("a download from another site");
    }
    if (!userHandNow() && !loadAsked) {
        download->cancel();
        return refuse("a download without the user's act in the page");
    }
    downloads_->take(download);
}

// ---- the user's hand ---------------------------------------------------------

bool MainWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.data()) {
        if (event->type() == QEvent::MouseButtonPress) {
            noteInput(static_cast<QMouseEvent*>(event)->scenePosition());
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const auto* view = qobject_cast<const QQuickItem*>(view_.data());
            if (!key->isAutoRepeat() && !isModifier(key->key()) && view && view->hasActiveFocus())
                noteInput(std::nullopt);
        }
    }
    return QObject::eventFilter(watched, event);
}

void MainWindowController::noteInput(const std::optional<QPointF>& scenePosition) {
    auto* view = qobject_cast<QQuickItem*>(view_.data());
    if (!view) return;
    QString script;
    if (scenePosition) {
        const QPointF local = view->mapFromScene(*scenePosition);
        // The menu bar is the application's, not the page's.
        if (!view->contains(local)) return;
        const double zoom = pageZoom() > 0 ? pageZoom() : 1.0;
        script = pointScript(local.x() / zoom, local.y() / zoom);
    } else {
        script = focusScript();
    }
    const int serial = ++input_.serial;
    input_.at = clock_.elapsed();
    input_.inPage.reset();
    QPointer<MainWindowController> self(this);
    runScript(script, applicationWorld, [self, serial](const QVariant& result) {
        if (self) self->inputPlaced(serial, result.typeId() == QMetaType::Bool && result.toBool());
    });
}

void MainWindowController::inputPlaced(int serial, bool inPage) {
    placed_.insert(serial, inPage);
    placed_.removeIf([serial](QHash<int, bool>::iterator it) { return it.key() < serial - 32; });
    // A later act has been asked about already; its answer counts.
    if (serial != input_.serial) return;
    input_.inPage = inPage;
    flushWaiting(inPage);
}

void MainWindowController::withUserHand(std::function<void(bool)> done) {
    if (input_.at < 0 || clock_.elapsed() - input_.at > userHandMs) return done(false);
    if (input_.inPage) return done(*input_.inPage);
    waiting_.append(std::move(done));
    if (!waitLimit_.isActive()) waitLimit_.start();
}

void MainWindowController::forgetOldLoads() {
    const qint64 now = clock_.elapsed();
    handLoads_.removeIf(
        [now](QHash<QUrl, HandLoad>::iterator it) { return now - it->at > handLoadMs; });
}

bool MainWindowController::userHandNow() const {
    return input_.at >= 0 && clock_.elapsed() - input_.at <= userHandMs &&
           input_.inPage.value_or(false);
}

void MainWindowController::flushWaiting(bool inPage) {
    waitLimit_.stop();
    const auto waiting = std::exchange(waiting_, {});
    for (const auto& done : waiting) done(inPage);
}

void MainWindowController::refuse(const char* what) {
    // The address stays out of the log: it may carry a setup link or a
    // token.
    qCInfo(cinemaLog, "refused %s", what);
    emit refused();
}

void MainWindowController::openOutside(const QUrl& address) {
    const QString scheme = address.scheme().toLower();
    if (scheme == u"vesk-retry") {
        retried_ = true;
        if (failedPage_)
            open(*failedPage_);
        else
            QMetaObject::invokeMethod(view_, "reload");
        return;
    }
    if (scheme == u"vesk") {
        if (const auto page = Site::page(address)) open(*page);
        return;
    }
    if (scheme == u"quelt") {
        if (onAppLink) onAppLink(address);
        return;
    }
    if (!NavigationPolicy::mayOpenOutside(address)) return;
    if (workspace_->hasApplicationFor(address)) {
        workspace_->open(address);
        return;
    }
    if (scheme == u"magnet")
        Alerts::show(window_, u"Нет торрент-клиента"_s,
                     u"Magnet-ссылку открывает торрент-клиент, а на этом компьютере его нет. "
                     u"Поставь, например, "
                     "Transmission — и нажми ещё раз."_s,
                     {u"Хорошо"_s});
}

void MainWindowController::loadingChanged(const QUrl& address, int status, int domain, int code) {
    switch (status) {
        case loadStarted:
            armWatchdog(address);
            return;
        case loadSucceeded:
            committed();
            readThemeColour();
            return;
        case loadFailed:
            failed(address, static_cast<NavigationPolicy::ErrorDomain>(domain), code);
            return;
        default:
            return;
    }
}

void MainWindowController::urlChanged() {
    const QUrl current = url();
    if (current.isEmpty()) return;
    // The first address comes while the controller is being made, before
    // its owner has set the callback: the owner hears of each one after.
    QMetaObject::invokeMethod(
        this,
        [this, current] {
            if (onPageSeen) onPageSeen(current);
        },
        Qt::QueuedConnection);
}

void MainWindowController::committed() {
    pageShown_ = Site::isOurs(url());
    if (pageShown_) {
        watchdog_.stop();
        retried_ = false;
    }
}

void MainWindowController::armWatchdog(const QUrl& address) {
    watchdog_.stop();
    if (pageShown_ || !Site::isOurs(address)) return;
    watchedUrl_ = address;
    watchdog_.start();
}

void MainWindowController::failed(const QUrl& failing, NavigationPolicy::ErrorDomain domain,
                                  int code) {
    watchdog_.stop();
    const NavigationPolicy::Failure kind = NavigationPolicy::classify(domain, code);
    if (kind == NavigationPolicy::Failure::ignored) return;
    const bool offline = kind == NavigationPolicy::Failure::offline;
    if (pageShown_) {
        Alerts::show(window_, offline ? u"Нет интернета"_s : u"Кинозал не ответил"_s,
                     u"Проверь интернет и попробуй ещё раз."_s, {u"Хорошо"_s});
        return;
    }
    failedPage_ = NavigationPolicy::standIn(failing, failedPage_, url());
    showError(offline);
}

void MainWindowController::showError(bool offline) {
    const std::optional<QTime> retried =
        std::exchange(retried_, false) ? std::optional(QTime::currentTime()) : std::nullopt;
    QMetaObject::invokeMethod(view_, "loadHtml", Q_ARG(QString, ErrorPage::html(offline, retried)),
                              Q_ARG(QUrl, QUrl()));
}

void MainWindowController::renderProcessEnded() {
    pageShown_ = false;
    if (failedPage_)
        open(*failedPage_);
    else
        QMetaObject::invokeMethod(view_, "reload");
}

void MainWindowController::watchNetwork() {
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    if (auto* info = QNetworkInformation::instance())
        connect(info, &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability reachability) {
                    networkChanged(reachability == QNetworkInformation::Reachability::Online);
                });
}

void MainWindowController::networkChanged(bool online) {
    if (online && failedPage_) open(*failedPage_);
}

// ---- page title and colour ---------------------------------------------------

void MainWindowController::pageTitleChanged(const QString& pageTitle) {
    const QString next = windowTitle(pageTitle);
    if (next == title_) return;
    title_ = next;
    window_->setTitle(title_);
    emit titleChanged();
}

void MainWindowController::themeTold() {
    if (readingTheme_) {
        themeChangedSince_ = true;
        return;
    }
    readThemeColour();
}

void MainWindowController::readThemeColour() {
    readingTheme_ = true;
    QPointer<MainWindowController> self(this);
    runScript(
        u"(function(){var m=document.querySelector('meta[name=\"theme-color\"]');"
        "return m&&m.content?String(m.content):''})()"_s,
        applicationWorld, [self](const QVariant& result) {
            if (!self) return;
            self->readingTheme_ = false;
            // A read released by the window's end is no answer.
            if (std::exchange(self->themeChangedSince_, false) && result.isValid())
                self->readThemeColour();
            const QColor colour = QColor::fromString(result.toString());
            const QColor next = colour.isValid() ? colour.toRgb() : preDawn();
            if (next == self->background_) return;
            self->background_ = next;
            emit self->backgroundChanged();
        });
}

// ---- the page's dialogs ------------------------------------------------------

void MainWindowController::dialogRequested(QObject* request) {
    QPointer<QObject> held(request);
    const int type = request->property("type").toInt();
    const QString message = request->property("message").toString();
    // The page's words go in the text, under a title that names the page:
    // never in the title, where the application's own alerts speak.
    const QString title = dialogTitle(request->property("securityOrigin").toUrl());
    // JavaScriptDialogRequest::DialogType: alert, confirm, prompt, before-unload.
    enum { alert = 0, confirm = 1, prompt = 2 };
    auto accept = [held](const QString& text) {
        if (held) QMetaObject::invokeMethod(held, "dialogAccept", Q_ARG(QString, text));
    };
    auto reject = [held] {
        if (held) QMetaObject::invokeMethod(held, "dialogReject");
    };
    if (type == alert) {
        Alerts::show(window_, title, message, {u"Хорошо"_s}, std::nullopt,
                     [accept](Alerts::Answer) { accept({}); });
    } else if (type == prompt) {
        Alerts::show(window_, title, message, {u"Готово"_s, u"Отмена"_s},
                     request->property("defaultText").toString(),
                     [accept, reject](Alerts::Answer answer) {
                         if (answer.button == 0)
                             accept(answer.field);
                         else
                             reject();
                     });
    } else {
        Alerts::show(window_, title, message, {u"Да"_s, u"Отмена"_s}, std::nullopt,
                     [accept, reject](Alerts::Answer answer) {
                         if (answer.button == 0)
                             accept({});
                         else
                             reject();
                     });
    }
}

void MainWindowController::fileDialogRequested(QObject* request) {
    QPointer<QObject> held(request);
    // FileDialogRequest::FileMode: open, open multiple, upload folder, save.
    const int mode = request->property("mode").toInt();
    auto* dialog = new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(mode == 1   ? QFileDialog::ExistingFiles
                        : mode == 2 ? QFileDialog::Directory
                                    : QFileDialog::ExistingFile);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->winId();
    if (dialog->windowHandle()) dialog->windowHandle()->setTransientParent(window_);
    connect(dialog, &QFileDialog::finished, dialog, [dialog, held](int result) {
        if (!held) return;
        if (result == QDialog::Accepted) {
            QStringList files;
            for (const QUrl& chosen : dialog->selectedUrls()) files.append(chosen.toString());
            QMetaObject::invokeMethod(held, "dialogAccept", Q_ARG(QStringList, files));
        } else {
            QMetaObject::invokeMethod(held, "dialogReject");
        }
    });
    dialog->open();
}

// ---- the page bridge ---------------------------------------------------------

namespace {

// An origin as the page's document names it ("https://host"), of the cinema
// site. "null" (an opaque origin) and any other site are not.
bool cinemaOrigin(const QString& origin) {
    const QUrl url(origin, QUrl::StrictMode);
    return url.path().isEmpty() && !url.hasQuery() && !url.hasFragment() &&
           url.userInfo().isEmpty() && Site::isOurs(url);
}

}  // namespace

void MainWindowController::handleMessage(const QString& origin, const QJsonValue& body) {
    // Only the cinema site's own page, in the main frame, may speak to the
    // application: the relay runs only there and names its document's
    // origin; the address the view shows now may already be another's.
    if (!cinemaOrigin(origin)) return;
    const auto message = BridgeMessage::read(body);
    if (!message) return;
    if (const auto* link = std::get_if<BridgeMessage::Link>(&message->value)) {
        if (onSetupLink) onSetupLink(link->text);
    } else if (const auto* follow = std::get_if<BridgeMessage::Follow>(&message->value)) {
        if (onFollowChanged) onFollowChanged(follow->on);
    } else if (const auto* conn = std::get_if<BridgeMessage::Connection>(&message->value)) {
        // The web engine has no magnification of its own beyond the zoom;
        // the owner gets the rectangle in the window, below the menu bar.
        const QRectF inView = BridgeMessage::inView(conn->rect, pageZoom(), 1.0);
        const auto* view = qobject_cast<const QQuickItem*>(view_.data());
        if (onConnectionClick) onConnectionClick(view ? view->mapRectToScene(inView) : inView);
    }
}

void MainWindowController::handlePush(const QString& origin, const QJsonValue& body,
                                      std::function<void(const QString&)> reply) {
    const auto operation = BridgeMessage::pushOperation(body);
    if (!cinemaOrigin(origin) || !operation || !onPush) return reply(u"off"_s);
    onPush(*operation, std::move(reply));
}

void MainWindowController::closing() {
    WindowFrame::save(*window_, defaults_, frameKey);
    runScript(
        u"document.querySelectorAll('video,audio').forEach(function(m){try{m.pause()}catch(e){}})"_s,
        applicationWorld, nullptr);
    emit closed();
}

}  // namespace vesk
