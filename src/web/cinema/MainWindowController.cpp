/*
 * Assembles the cinema window and connects its parts: the loads, requests, commands, look, bridge
 * and hand objects get the window, the view or a few callbacks, and many methods here just pass a
 * call on to one of them. Events leave through tell() and the owner's onEvent hook. Scripts enter
 * the page through runScript(), which numbers them so that scriptDone() can find the waiting
 * callback; pushes from the page wait under numbers in the same way until answerPush() or
 * closing(). The order of construction matters, since later parts take pointers to earlier ones.
 */
#include "MainWindowController.h"

#include "CinemaProfile.h"
#include "Downloads.h"
#include "PageBridge.h"
#include "PageCommands.h"
#include "PageDialogs.h"
#include "PageLoads.h"
#include "PageLook.h"
#include "PageRequests.h"
#include "PageScripts.h"
#include "UserHand.h"
#include "desktop/UserDefaults.h"
#include "menu/MainMenuBar.h"
#include "windows/WebPages.h"
#include "windows/WindowFrame.h"

#include "Workspace.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlWebChannel>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

#include <utility>

using namespace Qt::StringLiterals;

namespace vesk {

QString MainWindowController::windowTitle(const QString& pageTitle) {
    return pageTitle.isEmpty() ? u"Vesk"_s : pageTitle;
}

// ---- construction ----------------------------------------------------------

MainWindowController::MainWindowController(const QUrl& start, QObject* parent)
    : MainWindowController(start, Options{}, parent) {}

MainWindowController::MainWindowController(const QUrl& start, Options options, QObject* parent)
    : QObject(parent), options_(options), title_(u"Vesk"_s) {
    WebPages::registerQmlTypes();
    // The profile, the workspace and the defaults come from the options when given, else from the
    // process-wide ones. They are borrowed: nothing here deletes them.
    profile_ = options_.profile ? options_.profile : &CinemaProfile::shared();
    workspace_ = options_.workspace ? options_.workspace : &platform::Workspace::system();
    defaults_ = options_.defaults ? options_.defaults : &UserDefaults::store();

    QPointer<MainWindowController> self(this);
    if (options_.downloads) {
        downloads_ = options_.downloads;
    } else {
        downloads_ = new Downloads(*workspace_, options_.downloadsFolder, this);
        // A Downloads object passed in keeps its own window hook. The one made here is a child of
        // this controller and is deleted after the controller's own members, so the hook checks
        // `self` before it reads window_.
        downloads_->window = [self] { return self ? self->window_.data() : nullptr; };
    }
    // The owner sets its hook after the window is made: it is looked up
    // when the page speaks.
    bridge_ = std::make_unique<PageBridge>(PageBridge::Parts{
        .view = [this] { return qobject_cast<QQuickItem*>(view_.data()); },
        .zoom = [this] { return pageZoom(); },
        .setupLink = [this](const QString& link) { tell(HelperWire::SetupLink{link}); },
        .followChanged = [this](bool on) { tell(HelperWire::FollowChanged{on}); },
        .connectionClick =
            [this](const QRectF& rect) { tell(HelperWire::ConnectionClick::of(rect)); },
        .push =
            [this](const QString& operation, std::function<void(const QString&)> reply) {
                // With no owner listening the push is turned down with false, and its reply is not
                // stored.
                if (!onEvent) return false;
                const int id = ++nextPush_;
                // Stored before the owner is told, because the owner may call answerPush() from
                // inside onEvent and the reply must be found then.
                pushes_.insert(id, std::move(reply));
                onEvent(HelperWire::Push{id, operation});
                return true;
            },
    });

    auto askApplicationWorld = [this](const QString& script,
                                      std::function<void(const QVariant&)> done) {
        runScript(script, PageScripts::applicationWorld, std::move(done));
    };
    // The look gets a function instead of a pointer because view_ is still null here; it is set
    // once the QML window has been made. The bridge must exist already, as its channel is one of
    // that window's initial properties.
    look_ = std::make_unique<PageLook>([this] { return view_.data(); }, askApplicationWorld);
    connect(look_.get(), &PageLook::backgroundChanged, this,
            &MainWindowController::backgroundChanged);
    connect(bridge_.get(), &PageBridge::themeTold, look_.get(), &PageLook::themeTold);

    engine_ = std::make_unique<QQmlEngine>();
    // Qt 6.4 does not yet look in the modules' resource prefix by itself.
    engine_->addImportPath(u"qrc:/qt/qml"_s);
    QQmlComponent component(engine_.get(), QUrl(u"qrc:/qt/qml/VeskWeb/CinemaWindow.qml"_s));
    QObject* made = component.createWithInitialProperties({
        {u"controller"_s, QVariant::fromValue(static_cast<QObject*>(this))},
        {u"profile"_s, QVariant::fromValue(static_cast<QObject*>(profile_->forView()))},
        {u"channel"_s, QVariant::fromValue(static_cast<QObject*>(bridge_->channel()))},
    });
    // Everything below needs the window, so a QML file that cannot be made ends the process with
    // the component's own error text.
    if (!made) qFatal("cinema window: %s", qPrintable(component.errorString()));
    window_ = qobject_cast<QQuickWindow*>(made);
    view_ = window_->findChild<QObject*>(u"webView"_s);
    window_->setTitle(title_);

    hand_ = std::make_unique<UserHand>(
        window_, qobject_cast<QQuickItem*>(view_.data()), [this] { return pageZoom(); },
        askApplicationWorld);
    loads_ = std::make_unique<PageLoads>(window_, view_, options_.watchdog);
    // The look has two sources for the theme: what the page tells through the bridge, and a fresh
    // reading after each load that succeeds.
    connect(loads_.get(), &PageLoads::succeeded, look_.get(), &PageLook::readThemeColour);
    // Made after the hand and the loads, whose raw pointers it takes; the commands below depend on
    // the loads and the look in the same way.
    requests_ = std::make_unique<PageRequests>(PageRequests::Parts{
        .window = window_,
        .view = view_,
        .hand = hand_.get(),
        .loads = loads_.get(),
        .workspace = workspace_,
        .downloads = downloads_,
        .appLink = [this](const QUrl& url) { tell(HelperWire::AppLink{url}); },
    });
    connect(requests_.get(), &PageRequests::refused, this, &MainWindowController::refused);
    commands_ = std::make_unique<PageCommands>(PageCommands::Parts{
        .window = window_,
        .view = view_,
        .loads = loads_.get(),
        .look = look_.get(),
        .runInPage =
            [this](const QString& script) { runScript(script, PageScripts::mainWorld, nullptr); },
        .zoomChosen = [this](double zoom) { tell(HelperWire::ZoomChosen{zoom}); },
    });
    // closing() saves the frame under the same key; the two must stay in step for the window to
    // come back where it was.
    WindowFrame::restore(*window_, defaults_, frameKey, QSize(1280, 820), QSize(760, 540));

    // The scripts are installed before the first address is opened, so that the first page already
    // starts with them.
    barChanged();
    open(start);
}

MainWindowController::~MainWindowController() {
    bridge_->detach();
    // Waiting callers are released with no result.
    const auto pending = std::exchange(scripts_, {});
    // The map was emptied before this loop, so a callback that asks for another script does not
    // change the list being walked.
    for (const auto& done : pending)
        if (done) done(QVariant());
    // The window was created without a parent, so it is deleted by hand. Doing it here, before the
    // members go, lets the QML engine outlive the objects it made.
    delete window_.data();
}

// Empty while the window is still being made, when view_ is not set yet: the view can report an
// address that early, and urlChanged() then stops at its empty check.
QUrl MainWindowController::url() const {
    return view_ ? view_->property("url").toUrl() : QUrl();
}

std::optional<QUrl> MainWindowController::failedPage() const {
    return loads_->failedPage();
}

bool MainWindowController::pageShown() const {
    return loads_->pageShown();
}

QColor MainWindowController::background() const {
    return look_->background();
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
    QMetaObject::invokeMethod(window_, "install", Q_ARG(QString, PageScripts::userScript(height)),
                              Q_ARG(QString, PageScripts::channelJS()));
    // An installed script takes effect from the next page load on; a page already open gets the
    // new value by running the line in it directly.
    if (!url().isEmpty())
        runScript(PageScripts::safeTopLine(height), PageScripts::mainWorld, nullptr);
}

// ---- the page --------------------------------------------------------------

void MainWindowController::open(const QUrl& url) {
    loads_->open(url);
}

void MainWindowController::go(const QString& path) {
    commands_->go(path);
}

void MainWindowController::search() {
    commands_->search();
}

QCoro::Task<void> MainWindowController::clearPageStorage() {
    // Shared, because a QPromise can only be moved while a std::function needs a callable it can
    // copy. The promise is finished by the script's answer or by the destructor's empty one, so
    // the waiting caller is released in both cases, and nothing of this object is touched after
    // the wait.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const QFuture<void> finished = promise->future();
    runScript(PageScripts::clearStorage(), PageScripts::mainWorld,
              [promise](const QVariant&) { promise->finish(); });
    co_await finished;
}

void MainWindowController::showConnectionFromPage(std::function<void(bool)> done) {
    runScript(PageScripts::clickConnectionButton(), PageScripts::mainWorld,
              [done](const QVariant& result) {
                  // Just a real boolean true counts. The empty value the destructor hands out
                  // gives false, and so does the text "true", which toBool() alone would accept.
                  if (done) done(result.typeId() == QMetaType::Bool && result.toBool());
              });
}

void MainWindowController::runJavaScript(const QString& script,
                                         std::function<void(const QVariant&)> done) {
    runScript(script, PageScripts::mainWorld, std::move(done));
}

void MainWindowController::runScript(const QString& script, int world,
                                     std::function<void(const QVariant&)> done) {
    const int id = ++nextScript_;
    // Registered before the script is started, so an answer that comes at once finds its callback.
    // A script with no callback still gets a number, but no entry.
    if (done) scripts_.insert(id, std::move(done));
    QMetaObject::invokeMethod(window_, "run", Q_ARG(QString, script), Q_ARG(int, id),
                              Q_ARG(int, world));
}

void MainWindowController::scriptDone(int id, const QVariant& result) {
    // Taken out before it is called: a second answer for the same number, or one for a script with
    // no callback, yields an empty function and does nothing.
    const auto done = scripts_.take(id);
    if (done) done(result);
}

void MainWindowController::perform(Command command, const QVariant& argument) {
    commands_->perform(command, argument);
}

bool MainWindowController::validate(Command command) const {
    return commands_->validate(command);
}

double MainWindowController::pageZoom() const {
    return look_->zoom();
}

void MainWindowController::setPageZoom(double zoom) {
    look_->setZoom(zoom);
}

// ---- the view's events -------------------------------------------------------

void MainWindowController::navigationRequested(QObject* request) {
    requests_->navigationRequested(request);
}

void MainWindowController::newWindowRequested(QObject* request) {
    requests_->newWindowRequested(request);
}

void MainWindowController::downloadRequested(QObject* request) {
    requests_->downloadRequested(request);
}

void MainWindowController::openOutside(const QUrl& address) {
    requests_->openOutside(address);
}

void MainWindowController::loadingChanged(const QUrl& address, int status, int domain, int code) {
    loads_->loadingChanged(address, status, domain, code);
}

void MainWindowController::failed(const QUrl& failing, NavigationPolicy::ErrorDomain domain,
                                  int code) {
    loads_->failed(failing, domain, code);
}

void MainWindowController::networkChanged(bool online) {
    loads_->networkChanged(online);
}

void MainWindowController::renderProcessEnded() {
    loads_->renderProcessEnded();
}

void MainWindowController::urlChanged() {
    // Read now and copied into the queued call: after two quick changes, A then B, the owner hears
    // of A and B, not of B twice. A call still queued when the controller is destroyed is dropped,
    // as `this` is its context.
    const QUrl current = url();
    if (current.isEmpty()) return;
    // The first address comes while the controller is being made, before
    // its owner has set its hook: the owner hears of each one after.
    QMetaObject::invokeMethod(
        this, [this, current] { tell(HelperWire::PageSeen{current}); }, Qt::QueuedConnection);
}

void MainWindowController::pageTitleChanged(const QString& pageTitle) {
    const QString next = windowTitle(pageTitle);
    // Compared after the fallback is applied: an empty page title at the start becomes "Vesk",
    // equals the title already set, and no signal is sent.
    if (next == title_) return;
    title_ = next;
    window_->setTitle(title_);
    emit titleChanged();
}

void MainWindowController::dialogRequested(QObject* request) {
    PageDialogs::show(request, window_);
}

void MainWindowController::fileDialogRequested(QObject* request) {
    PageDialogs::chooseFiles(request, window_);
}

// ---- the page bridge ---------------------------------------------------------

void MainWindowController::handleMessage(const QString& origin, const QJsonValue& body) {
    bridge_->handleMessage(origin, body);
}

void MainWindowController::handlePush(const QString& origin, const QJsonValue& body,
                                      std::function<void(const QString&)> reply) {
    bridge_->handlePush(origin, body, std::move(reply));
}

void MainWindowController::tell(const HelperWire::CinemaEvent& event) {
    // An event with no hook set is dropped, not kept for later, which is why urlChanged() defers
    // its own.
    if (onEvent) onEvent(event);
}

void MainWindowController::answerPush(int id, const QString& reply) {
    // Each push is answered at most once: an unknown number, a repeated answer or one that comes
    // after closing() finds no entry and is ignored.
    if (auto answer = pushes_.take(id)) answer(reply);
}

void MainWindowController::closing() {
    WindowFrame::save(*window_, defaults_, frameKey);
    // The window object lives on until the destructor, so the page's media is paused here and not
    // left to end with the view.
    runScript(PageScripts::pauseMedia(), PageScripts::applicationWorld, nullptr);
    // Every push still waiting is answered as a closed page would.
    for (auto& reply : std::exchange(pushes_, {}))
        if (reply) reply(u"off"_s);
    // Sent last, so that listeners find the frame saved and the waiting pushes already answered.
    emit closed();
}

}  // namespace vesk
