/*
 * Runs the program from launch to exit: it builds the connection, booster, panel, reminders and
 * updater through the factories in parts_, creates the two windows on demand, and carries requests
 * between them. Page events come in through cinemaEvent, links through open, and menu choices and
 * keys through perform, which asks validate first. Links and own commands depend on launched_, set
 * once didFinishLaunching has built what they use. Closed windows are dropped from queued calls,
 * then lastWindowClosed decides between quitting and staying in the background. Callbacks and
 * waits hold a QPointer to this object, because they can outlive it.
 */
#include "AppDelegate.h"

#include "UrlRouting.h"
#include "menu/MenuActions.h"
#include "menu/WindowCommands.h"
#include "reminders/Reminders.h"

#include "IdleTime.h"
#include "NotificationCenter.h"
#include "booster/BoosterModel.h"
#include "desktop/SettingsKeys.h"
#include "site/Site.h"

#include "base/Overloaded.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>

#include <utility>

using namespace Qt::StringLiterals;

namespace vesk {

namespace {

using MenuActions::editCommand;
using MenuActions::isOwnCommand;
using MenuActions::pageCommand;

}  // namespace

// The event is synthetic: the document's visibility stays as it is, but the page's
// visibilitychange listeners run as if the user had just come back to it.
const QString& AppDelegate::exitChangedScript() {
    static const QString script = u"document.dispatchEvent(new Event('visibilitychange'))"_s;
    return script;
}

// Nothing is built from the factories yet. Without a pasteboard clipboard_ stays null, and
// takeClipboardTask then ends at once; a missing sleeper is replaced here because the timers use
// it without a test.
AppDelegate::AppDelegate(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {
    if (!parts_.sleeper) parts_.sleeper = quelt::Sleeper::system();
    if (parts_.pasteboard)
        clipboard_ = std::make_unique<ClipboardSetup>(*parts_.pasteboard, parts_.setupDefaults);
}

AppDelegate::~AppDelegate() {
    // Ends the waits of the timer, the memory release and the delayed connect; a cancelled sleep
    // answers false and their coroutines return without touching this object.
    life_.cancel();
    // The windows go before the models they show.
    if (main_) main_->disconnect(this);
    // Goes before the window, so that no revision of the booster asks for a drawing while the
    // windows are being taken down.
    QObject::disconnect(boosterSink_);
    boosterWindow_.reset();
    main_.reset();
    connectionUI_.reset();
}

// ---- the application's life ----

void AppDelegate::willFinishLaunching() {
    // Every launch ends by showing the cinema window: what it needs starts
    // now, while the program builds its connection, tray and menus.
    if (parts_.prepareCinema) parts_.prepareCinema();
    // The keychain switch, the full-screen menu default and window tabbing
    // of the other platform have nothing to set on this desktop.
    menu_ = MainMenu::build();
    QPointer<AppDelegate> self(this);
    // The bar holds no rules of its own: it asks validate for a command's state and hands a choice
    // to choose. showCinema later gives this same bar to the cinema window.
    menuBar_ = std::make_unique<MainMenuBar>(
        menu_, MenuAnswerer{
                   .validate =
                       [self](const QString& action) {
                           // With the delegate gone a command reads as disabled and keeps its own
                           // title.
                           return self ? self->validate(action) : MenuState{false, std::nullopt};
                       },
                   .choose =
                       [self](const MainMenu::Item& item) {
                           if (self) self->choose(item);
                       },
               });
}

// The order matters: the booster is built on the connection, the panel on both, and the updater on
// the connection. launched_ is set only after all of them, since from then on links and commands
// reach them without null tests.
void AppDelegate::didFinishLaunching(const QStringList& arguments) {
    QPointer<AppDelegate> self(this);
    connection_ = parts_.connection();
    booster_ = parts_.booster(connection_->forBooster());
    // The connection holds the games' routes the booster last worked out
    // (a game's end may let a held region restart go ahead); every tunnel
    // start asks the booster for them, which looks again when its look is
    // old. Without the booster no game is routed.
    QObject::connect(booster_.get(), &BoosterModel::gameRoutesChanged, this,
                     [c = connection_.get()](const GameRoutes& r) { c->setGameRoutes(r); });
    connection_->routesForStart = [booster = QPointer<BoosterModel>(booster_.get())] {
        return booster ? booster->routesForStart() : AppConnection::ready({});
    };
    if (parts_.windowCommands)
        parts_.windowCommands([self](const QString& action, const QVariant& argument) {
            // Commands from this hook pass the same checks as a key press; whether they were
            // carried out is not reported back.
            if (self) self->perform(action, argument);
        });
    booster_->windowVisible = [self] { return self && self->boosterInView(); };
    booster_->panelVisible = [self] {
        // connectionUI_ is built a few lines further on, so the null test also covers a question
        // the booster asks before that.
        return self && self->connectionUI_ && self->connectionUI_->isShown();
    };
    // The main menu's connection commands follow the connection; a window
    // that draws the menu in another process is told at once.
    connection_->forBooster().watch(this, [self] {
        if (self) self->commandsChanged();
    });
    connectionUI_ = parts_.connectionUI(*connection_, *booster_);
    connectionUI_->openCinema = [self] {
        if (self) self->showCinema();
    };
    connectionUI_->openBooster = [self] {
        if (self) self->showBooster();
    };
    // A boost waiting for the connection's approval shows the panel, whose
    // card is where the approval is given.
    booster_->showApproval = [self] {
        // A panel already on screen is left alone, so a repeated request does not open it a second
        // time.
        if (self && self->connectionUI_ && !self->connectionUI_->isShown())
            self->connectionUI_->showFromMenuBar();
    };
    connectionUI_->onShow = [self] {
        if (!self) return;
        // The booster looks for running games more often while the panel shows.
        self->booster_->lookAgain();
        // A panel shown during the launch does not read the clipboard; the launch does that itself
        // as its last step.
        if (self->launched_ && self->connection_->needsSetup()) self->takeClipboard();
    };
    connection_->onExitChanged = [self] {
        if (self && self->main_) self->main_->runJavaScript(exitChangedScript(), {});
    };
    reminders_ = parts_.reminders();
    reminders_->onOpenTitle = [self](qint64 id) {
        if (self) self->showTitle(id);
    };
    reminders_->start();
    connection_->onForgotOurs = [self] {
        if (self) self->signOutCinema();
    };
    // Must come before the --updated branch below, which uses installer_, and before launched_
    // lets the update commands through.
    startUpdates();
    launched_ = true;

    if (arguments.contains(u"--updated"_s)) {
        installer_->tellUpdated(installer_->updater()->current());
        // Only the updater's relaunch connects by itself.
        if (arguments.contains(u"--connect"_s)) connectLater();
    }
    // With no page held back, showCinema picks the start page itself. Held links wait until here
    // because takeLink and showCinema need the connection and the panel.
    showCinema(pendingPage_);
    pendingPage_.reset();
    if (pendingSetup_) {
        // The exchange empties pendingSetup_ before the link is handled, so it is taken up once.
        const QString link = *std::exchange(pendingSetup_, std::nullopt);
        takeLink(link);
    }
    if (connection_->needsSetup()) takeClipboard();
}

void AppDelegate::didBecomeActive() {
    // Catches a link the user copied in another program before coming back. launched_ is tested
    // first because connection_ does not exist before the launch has built it.
    if (launched_ && connection_->needsSetup()) takeClipboard();
}

// Raises one window, the one last in front. With both shown and front_ at booster the booster
// comes up; with front_ at cinema the cinema does. With neither shown, the cinema opens only if
// the caller reports no visible window, so another visible one, such as the panel, is left as it
// is.
bool AppDelegate::shouldHandleReopen(bool hasVisibleWindows) {
    const bool cinemaShown = main_ && main_->isVisible();
    const bool boosterShown = boosterInView();
    if (boosterShown && (front_ == Front::booster || !cinemaShown))
        showBooster();
    else if (cinemaShown)
        showCinema();
    else if (!hasVisibleWindows)
        showCinema();
    return true;
}

void AppDelegate::openedAgain(const QStringList& urls, bool hasVisibleWindows) {
    if (urls.isEmpty())
        shouldHandleReopen(hasVisibleWindows);
    else
        open(urls);
}

void AppDelegate::commandsChanged() {
    // Without a window nothing is lost: a new one is given the menu bar in showCinema.
    if (main_) main_->commandsChanged();
}

void AppDelegate::open(const QStringList& urls) {
    // Before the launch is done there is one place for a setup link and one for a page, so a later
    // link replaces an earlier one of its kind: of pages A and B opened then, B is shown.
    // Afterwards each link is acted on in turn.
    for (const QString& text : urls) {
        const UrlRouting::Route route = UrlRouting::route(text);
        switch (route.kind) {
            case UrlRouting::Route::Kind::setup:
                if (launched_)
                    takeLink(route.link);
                else
                    pendingSetup_ = route.link;
                break;
            case UrlRouting::Route::Kind::page:
                if (launched_)
                    showCinema(route.page);
                else
                    pendingPage_ = route.page;
                break;
            case UrlRouting::Route::Kind::none:
                break;
        }
    }
}

// A setup link from outside (any program or page may open one) is only put
// in the panel's field: it is fetched and stored when the user presses the
// panel's button, with or without a setup already.
void AppDelegate::takeLink(const QString& link) {
    // While a setup is being added, or when the link is the stored one, there is nothing to offer,
    // so the connection is only shown.
    if (connection_->adding() || connection_->isCurrent(link))
        showConnection();
    else
        connectionUI_->offerSetup(link);
}

// Unlike takeLink, this stores the link without asking when no setup exists. With another setup
// stored, the first report of a link offers it and the second stops at offered_. A report dropped
// while a setup is being added is not put in offered_, so a later one can still lead to an offer.
void AppDelegate::pageSetupLink(const QString& link) {
    if (connection_->adding() || connection_->isCurrent(link)) return;
    if (connection_->needsSetup()) {
        connection_->remember(link);
        return;
    }
    // The page reports the link on its own pages again and again: ask once a run.
    if (offered_.contains(link)) return;
    offered_.insert(link);
    connectionUI_->offerSetup(link);
}

void AppDelegate::showTitle(qint64 id) {
    QUrl page = Site::home();
    // The id becomes the last part of the path: 42 opens /t/42 on the site.
    page.setPath(u"/t/"_s + QString::number(id));
    showCinema(page);
}

// ---- windows ----

void AppDelegate::setPolicy(Policy policy) {
    policy_ = policy;
    if (parts_.setPolicy) parts_.setPolicy(policy);
}

// Creates the window on first use and raises it afterwards. A new window starts at the given page,
// else the last page remembered, else the site's home. An existing one is moved only when a page
// is given, so a plain call leaves the user where they were.
void AppDelegate::showCinema(const std::optional<QUrl>& page) {
    setPolicy(Policy::regular);
    front_ = Front::cinema;
    if (!main_) {
        const QUrl start = page ? *page : Site::lastPage(*parts_.defaults).value_or(Site::home());
        main_ = parts_.cinema(start);
        if (menuBar_) main_->setMenu(menuBar_.get());
        bool ok = false;
        const double zoom = parts_.defaults->value(QString(SettingsKeys::pageZoom)).toDouble(&ok);
        // A missing or unreadable setting leaves ok false, and zero or less is refused as well;
        // the window then keeps its own zoom.
        if (ok && zoom > 0) main_->setPageZoom(zoom);
        QPointer<AppDelegate> self(this);
        main_->onEvent = [self](const HelperWire::CinemaEvent& event) {
            if (self) self->cinemaEvent(event);
        };
        main_->onFront = [self] {
            if (self) self->front_ = Front::cinema;
        };
        // Queued, because cinemaClosed gives up the window that sends this signal; the sender's
        // own code finishes first.
        connect(main_.get(), &CinemaHost::closed, this, &AppDelegate::cinemaClosed,
                Qt::QueuedConnection);
    } else if (page) {
        main_->open(*page);
    }
    main_->show();
}

// What the cinema's page tells the program; the program owns the settings
// the window's choices go to.
void AppDelegate::cinemaEvent(const HelperWire::CinemaEvent& event) {
    namespace Wire = HelperWire;
    std::visit(quelt::Overloaded{
                   [this](const Wire::ConnectionClick& m) {
                       // window() is null when the window lives in another process; the click's
                       // rectangle is then already in screen coordinates.
                       connectionUI_->showBeside(main_ ? main_->window() : nullptr, m.rect());
                   },
                   [this](const Wire::SetupLink& m) { pageSetupLink(m.link); },
                   [this](const Wire::FollowChanged&) { reminders_->followed(); },
                   [this](const Wire::Push& m) {
                       // The reply may come long after, once the user has answered a permission
                       // question. The window is therefore held weakly, and the id tells it which
                       // of the page's requests is answered.
                       pushTask(m.operation, [cinema = QPointer<CinemaHost>(main_.get()),
                                              id = m.id](const QString& reply) {
                           if (cinema) cinema->answerPush(id, reply);
                       });
                   },
                   [this](const Wire::AppLink& m) { open({m.url.toString(QUrl::FullyEncoded)}); },
                   [this](const Wire::ZoomChosen& m) {
                       // The value is read back by showCinema when it next creates a window.
                       parts_.defaults->setValue(QString(SettingsKeys::pageZoom), m.zoom);
                   },
                   [this](const Wire::PageSeen& m) { Site::remember(m.url, *parts_.defaults); },
               },
               event);
}

// Runs after the window has closed. main_ is emptied at once, so scene and lastWindowClosed
// already count the cinema as gone, while the object itself lives until the event loop deletes it.
void AppDelegate::cinemaClosed() {
    if (connectionUI_ && connectionUI_->isShown()) connectionUI_->close();
    // Dropped later: the window's own close is still running.
    if (main_) main_.release()->deleteLater();
    // An existing booster window keeps the program a regular one; its own close makes the same
    // test against main_.
    if (!boosterWindow_) setPolicy(Policy::accessory);
    releaseMemoryLater();
    lastWindowClosed();
}

void AppDelegate::lastWindowClosed() {
    // Any window that closed left memory behind, the booster's too.
    releaseMemoryLater();
    // Goes on only when no window is left and there is no tray icon to reach the program by. A
    // panel still shown is also a way in, so it holds off the quit below.
    if (main_ || boosterWindow_ || !connectionUI_ || connectionUI_->hasTray()) return;
    if (connectionUI_->isShown()) return;
    // A connection still starting or waiting for approval counts as a tunnel, so closing the last
    // window does not cut it off. With the phase off, not busy and no game in play, the program
    // quits; with the tunnel on it stays and says so.
    const bool tunnel = connection_ && (connection_->phase() == AppConnection::PhaseKind::on ||
                                        connection_->isBusy());
    if (!tunnel && !gameInPlay()) {
        // Nothing would be left running that the user could reach.
        if (parts_.quit) parts_.quit();
        return;
    }
    // The notice is given once a run, however often the last window closes.
    if (toldInBackground_) return;
    toldInBackground_ = true;
    tellInBackground(tunnel);
}

QCoro::Task<void> AppDelegate::tellInBackground(bool tunnel) {
    if (!parts_.notifications) co_return;
    QPointer<platform::NotificationCenter> center(parts_.notifications);
    platform::NotificationRequest notice;
    notice.identifier = u"vesk-background"_s;
    notice.title = u"Vesk работает в фоне"_s;
    notice.body = tunnel ? u"Связь остаётся включённой. Чтобы открыть Vesk, запусти его снова."_s
                         // Only the game keeps it running: without the tunnel
                         // nothing of it is sped up, but its play is watched.
                         : u"Vesk следит за игрой. Чтобы открыть Vesk, запусти его снова."_s;
    // The present moment as the time makes the notice due at once.
    notice.fireAt = QDateTime::currentDateTimeUtc();
    (void)co_await center->add(notice);
}

// The program lives on in the tray; what the window and its page held is
// free but stays with the process until it is handed back.
QCoro::Task<void> AppDelegate::releaseMemoryLater() {
    // One wait at a time: windows closing together are released together.
    if (releasing_) co_return;
    releasing_ = true;
    QPointer<AppDelegate> self(this);
    // self is tested after the wait and before any member is touched, because the delegate may
    // have gone meanwhile.
    if (!co_await parts_.sleeper->sleep(releaseDelay, life_) || !self) co_return;
    releasing_ = false;
    // A cinema window opened again during the delay is using that memory, so nothing is handed
    // back; its next close starts a new wait.
    if (!main_ && parts_.releaseMemory) parts_.releaseMemory();
}

void AppDelegate::showBooster() {
    setPolicy(Policy::regular);
    front_ = Front::booster;
    if (!boosterWindow_) {
        boosterWindow_ = parts_.boosterWindow(*booster_);
        QPointer<AppDelegate> self(this);
        boosterWindow_->onFront = [self] {
            if (self) self->front_ = Front::booster;
        };
        // The window is destroyed from a queued call, not from inside its own callback. The
        // delegate is the call's context, so Qt drops the call if the delegate is destroyed first.
        boosterWindow_->onClose = [self] {
            if (!self) return;
            // Dropped after the window's own close has run.
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (!self) return;
                    QObject::disconnect(self->boosterSink_);
                    self->boosterWindow_.reset();
                    if (!self->main_) self->setPolicy(Policy::accessory);
                    // Comes after the reset, since lastWindowClosed returns early while
                    // boosterWindow_ is set.
                    self->lastWindowClosed();
                },
                Qt::QueuedConnection);
        };
        // Clears an earlier window's connection, so that one revision does not draw twice.
        QObject::disconnect(boosterSink_);
        boosterSink_ = connect(
            booster_.get(), &BoosterModel::revisionChanged, this,
            [this] {
                // The call is queued, so the window may have closed since the revision changed.
                if (boosterWindow_) boosterWindow_->render();
            },
            Qt::QueuedConnection);
    }
    boosterWindow_->show();
}

// What is stored locally goes at once, before the slower work in signOutTask. Without the
// last-page key, a cinema window created next falls back to the site's home.
void AppDelegate::signOutCinema() {
    reminders_->cancelPending();
    if (parts_.notifications) parts_.notifications->removeAllPending();
    parts_.defaults->remove(QString::fromLatin1(Site::lastPageKey));
    signOutTask();
}

QCoro::Task<void> AppDelegate::signOutTask() {
    QPointer<AppDelegate> self(this);
    if (main_) {
        QPointer<CinemaHost> cinema(main_.get());
        // The page's storage is cleared while its window still stands, before the site's sign-out
        // runs.
        co_await cinema->clearPageStorage();
        if (!self) co_return;
    }
    if (parts_.signOut) {
        co_await parts_.signOut();
        if (!self) co_return;
    }
    // main_ is looked at afresh: during the waits the window may have closed or been opened anew.
    // A closed one is not brought back just to show the home page.
    if (main_) main_->open(Site::home());
}

void AppDelegate::showConnection() {
    if (main_ && main_->isVisible()) {
        QPointer<AppDelegate> self(this);
        main_->show();
        // The page's own connection button is tried first; its click comes back to cinemaEvent,
        // which places the panel beside the button. If the page could not click it, the panel
        // opens from the menu bar instead.
        main_->showConnectionFromPage([self](bool clicked) {
            if (!clicked && self) self->connectionUI_->showFromMenuBar();
        });
        return;
    }
    connectionUI_->showFromMenuBar();
}

void AppDelegate::showConnectionUnlessShown() {
    if (!connectionUI_->isShown()) showConnection();
}

void AppDelegate::takeClipboard() {
    takeClipboardTask();
}

QCoro::Task<void> AppDelegate::takeClipboardTask() {
    if (!clipboard_) co_return;
    QPointer<AppDelegate> self(this);
    const std::optional<quelt::SubscriptionLink> link = co_await clipboard_->take();
    // needsSetup is asked again because a setup may have been added while the clipboard was being
    // read.
    if (!self || !link || !connection_->needsSetup()) co_return;
    if (connection_->adding()) {
        showConnectionUnlessShown();
        co_return;
    }
    // The true marks the link as found on the clipboard. The result is not looked at: the panel is
    // shown after success and failure alike.
    connection_->take(link->text(), true, [self](bool) {
        if (self) self->showConnectionUnlessShown();
    });
}

// Both parameters are taken by value, because the coroutine outlives the event they came from.
// Besides enable and disable, any other operation changes nothing and is answered with the present
// state.
QCoro::Task<void> AppDelegate::pushTask(QString operation,
                                        std::function<void(const QString&)> reply) {
    QPointer<AppDelegate> self(this);
    QPointer<Reminders> reminders(reminders_.get());
    if (operation == u"enable") {
        // The choice is stored before the permission question, so it is kept even if the program
        // ends while the question is open.
        parts_.defaults->setValue(QString::fromLatin1(Reminders::enabledKey), true);
        if (parts_.notifications) {
            QPointer<platform::NotificationCenter> center(parts_.notifications);
            const auto status = co_await center->authorization();
            // Permission is asked for only while the user has not decided; an earlier answer is
            // not questioned again.
            if (center && status == platform::NotificationCenter::Authorization::notDetermined)
                (void)co_await center->requestAuthorization();
        }
        // The page is still answered when the reminders went away during the wait.
        if (!self || !reminders) co_return reply(u"off"_s);
        reminders->schedule(0);
        const QString state = co_await reminders->state();
        co_return reply(state);
    }
    if (operation == u"disable") {
        const QString state = co_await reminders->disable();
        co_return reply(state);
    }
    const QString state = co_await reminders->state();
    reply(state);
}

// ---- updates ----

void AppDelegate::startUpdates() {
    QPointer<AppDelegate> self(this);
    // The scene is passed as a function, so the installer reads the windows and connection as they
    // are when it asks. connection_ must exist by now, as it is taken by reference.
    installer_ = std::make_unique<UpdateInstaller>(
        parts_.updater(), *connection_,
        UpdateInstaller::Parts{
            .idle = parts_.idle,
            .notifications = parts_.notifications,
            .alert = parts_.alert,
            .downloadPage = parts_.downloadPage,
            .scene = [self] { return self ? self->scene() : UpdatePolicy::Scene{}; },
        });
    // A booster window on screen holds back reconnects just as a game in play does.
    connection_->gamesBusy = [self] {
        return self && (self->gameInPlay() || self->boosterInView());
    };
    applicationTimer();
}

QCoro::Task<void> AppDelegate::applicationTimer() {
    QPointer<AppDelegate> self(this);
    // The sleeper and the token are copied into the coroutine, because it resumes once more after
    // the delegate's end, when the members are gone.
    const std::shared_ptr<quelt::Sleeper> sleeper = parts_.sleeper;
    const quelt::CancelToken life = life_;
    // The wait comes first, so the first update and freshness checks run one full period after the
    // launch.
    while (co_await sleeper->sleep(timerPeriod, life)) {
        if (!self) co_return;
        self->installer_->maybeUpdate();
        // The freshness check runs beside the timer, which keeps its pace.
        [](QPointer<AppDelegate> self) -> QCoro::Task<void> {
            // self comes in as a parameter, not a capture: captures belong to the temporary
            // lambda, which is gone before the awaited check finishes.
            if (self && self->connection_) co_await self->connection_->keepFresh();
        }(self);
    }
}

bool AppDelegate::gameInPlay() const {
    return booster_ && booster_->inPlay();
}

bool AppDelegate::boosterInView() const {
    return boosterWindow_ && boosterWindow_->isShown();
}

UpdatePolicy::Scene AppDelegate::scene() const {
    const auto phase = connection_ ? connection_->phase() : AppConnection::PhaseKind::off;
    // Parts not built yet read as absent or off. A booster window that exists but is hidden sets
    // boosterWindow and leaves boosterInView false.
    return UpdatePolicy::Scene{
        .cinemaOpen = main_ != nullptr,
        .boosterWindow = boosterWindow_ != nullptr,
        .boosterInView = boosterInView(),
        .panelShown = connectionUI_ && connectionUI_->isShown(),
        .connectionBusy = connection_ && connection_->isBusy(),
        .gameInPlay = gameInPlay(),
        .connected = phase == AppConnection::PhaseKind::on,
    };
}

QCoro::Task<void> AppDelegate::connectLater() {
    QPointer<AppDelegate> self(this);
    if (!co_await parts_.sleeper->sleep(connectDelay, life_) || !self) co_return;
    connection_->connect();
}

// ---- the main menu ----

AppDelegate::MenuState AppDelegate::validate(const QString& action) const {
    // The same answers draw the menu and guard perform, so a command shown as disabled is refused
    // from a key as well. The connection's commands are disabled until connection_ exists.
    if (action == u"veskOpenCabinet:")
        return MenuState{connection_ && connection_->hasCabinet(), std::nullopt};
    if (action == u"veskToggleConnection:") {
        if (!connection_) return MenuState{false, std::nullopt};
        const auto phase = connection_->phase();
        // A connection being started already offers to disconnect, so the menu can stop it.
        // Without a setup the title offers to connect, but the command is disabled.
        const bool on = phase == AppConnection::PhaseKind::on || connection_->isBusy();
        return MenuState{phase != AppConnection::PhaseKind::noSetup,
                         QCoreApplication::translate("MainMenu", on ? "Отключить" : "Подключить")};
    }
    // Page commands need the window's focus and its consent to the command; the editing commands
    // below need only the focus.
    if (const auto command = pageCommand(action))
        return MenuState{main_ && main_->isFocused() && main_->validate(*command), std::nullopt};
    if (editCommand(action)) return MenuState{main_ && main_->isFocused(), std::nullopt};
    // What nobody here answers (hiding other programs) is disabled.
    return MenuState{isOwnCommand(action) || WindowCommands::handles(action), std::nullopt};
}

// Answers whether the command was taken, which handleKey passes on to its caller. Window commands
// work before the launch is done; own commands wait for launched_, which is what lets the branches
// below use installer_ and connection_ untested.
bool AppDelegate::perform(const QString& action, const QVariant& argument) {
    if (const auto command = pageCommand(action)) {
        // The page commands belong to the cinema window while it has the focus.
        if (!validate(action).enabled) return false;
        main_->perform(*command, argument);
        return true;
    }
    if (WindowCommands::handles(action)) return WindowCommands::perform(action);
    if (!isOwnCommand(action) || !launched_ || !validate(action).enabled) return false;
    if (action == u"veskToggleConnection:")
        connection_->toggle();
    else if (action == u"veskShowConnection:")
        showConnection();
    else if (action == u"veskShowBooster:")
        showBooster();
    else if (action == u"veskOpenCabinet:")
        connection_->openCabinet();
    else if (action == u"veskCheckUpdates:")
        installer_->checkUpdates();
    else if (action == u"orderFrontStandardAboutPanel:" && parts_.alert)
        // The desktop has no standard about panel: the name and version.
        parts_.alert(UpdatePolicy::Alert{u"Vesk"_s,
                                         QCoreApplication::translate("MainMenu", "Версия ") +
                                             installer_->updater()->current(),
                                         {}},
                     [](int) {});
    else if (action == u"terminate:" && parts_.quit)
        parts_.quit();
    return true;
}

void AppDelegate::choose(const MainMenu::Item& item) {
    if (const auto command = editCommand(item.action)) {
        // perform has no branch for editing commands, so they go straight to the window. An
        // enabled answer from validate means main_ is there.
        if (validate(item.action).enabled) main_->perform(*command, {});
        return;
    }
    // An empty path becomes an invalid QVariant, which stands for no argument.
    perform(item.action, item.path.isEmpty() ? QVariant() : QVariant(item.path));
}

bool AppDelegate::handleKey(QKeyCombination key) {
    const std::optional<MainMenu::Item> item = MainMenu::forKey(menu_, key);
    // A key that belongs to no menu item is reported as not taken.
    if (!item) return false;
    return perform(item->action, item->path.isEmpty() ? QVariant() : QVariant(item->path));
}

}  // namespace vesk
