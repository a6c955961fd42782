/*
 * Runs two web windows on orders that arrive over a local socket, and reports their state back
 * over the same socket. received() dispatches each incoming message, and the callbacks set on the
 * windows turn their events into outgoing messages through send(). Menu clicks and menu keys meet
 * in route(), which runs a command here or forwards it to the program. A closed window, a settled
 * download or a data wipe leads to finishIfIdle(), which uses read_ and toldIdle_ to tell the
 * program once per message count that nothing is left. The end itself comes only through
 * programGone(), once the channel has ended.
 */
#include "HelperOwner.h"

#include "boosterpage/BoosterPageWindow.h"
#include "cinema/CinemaProfile.h"
#include "cinema/Downloads.h"
#include "cinema/MainWindowController.h"
#include "desktop/UserDefaults.h"
#include "menu/MenuActions.h"
#include "menu/MenuKeys.h"
#include "menu/WindowCommands.h"
#include "site/Site.h"
#include "site/SiteCookies.h"
#include "wire/HelperLog.h"

#include "base/Overloaded.h"

#include "PeerCredentials.h"
#include "Workspace.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QQuickWindow>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace vesk {

namespace {

namespace Wire = HelperWire;

}  // namespace

HelperOwner::HelperOwner(QObject* parent) : QObject(parent) {
    menu_ = MainMenu::build();
    // A QPointer turns null when its QObject is destroyed, so a callback that runs later can
    // notice this instead of following a dangling pointer.
    QPointer<HelperOwner> self(this);
    downloads_ = std::make_unique<Downloads>(platform::Workspace::system());
    // An alert about a download belongs to the cinema window while it is
    // open, and stands alone after.
    downloads_->window = [self]() -> QWindow* {
        // Looked up on each call, because the cinema window can be made, closed and made again
        // while the same Downloads object lives on.
        return self && self->cinema_ ? self->cinema_->window() : nullptr;
    };
    // A download can outlast both windows. Its end may then be the last thing the helper was
    // waiting for, so idleness is checked again here.
    connect(downloads_.get(), &Downloads::settled, this, &HelperOwner::finishIfIdle);
    menuBar_ = std::make_unique<MainMenuBar>(
        menu_,
        MenuAnswerer{
            .validate =
                [self](const QString& action) {
                    return self ? self->validate(action) : MainMenu::State{false, std::nullopt};
                },
            .choose =
                [self](const MainMenu::Item& item) {
                    if (!self) return;
                    // An empty path becomes an invalid QVariant, which route() later sends as "no
                    // argument" rather than as an empty string.
                    self->route(item.action, item.path.isEmpty() ? QVariant() : QVariant(item.path),
                                false);
                },
        });
    // Answers whether the key was taken: false when no menu item has it, when its command is
    // disabled, and for editing keys, which route() declines.
    keys_ = std::make_unique<MenuKeys>([self](QKeyCombination key) {
        if (!self) return false;
        const std::optional<MainMenu::Item> item = MainMenu::forKey(self->menu_, key);
        if (!item) return false;
        return self->route(item->action, item->path.isEmpty() ? QVariant() : QVariant(item->path),
                           true);
    });
    qApp->installEventFilter(keys_.get());
}

HelperOwner::~HelperOwner() {
    // The channel is held only by a QPointer and does not go with the members. It is cut off
    // first, so that neither its end nor a late message can call into an owner that is being
    // destroyed.
    if (channel_) {
        channel_->disconnect(this);
        channel_->onReceived = nullptr;
    }
    // Dropped by hand because members are destroyed in reverse order of declaration: downloads_
    // would go before cinema_, which was given a raw pointer to it.
    booster_.reset();
    cinema_.reset();
}

bool HelperOwner::connectTo(const QString& path) {
    auto* socket = new QLocalSocket(this);
    socket->connectToServer(path);
    // Blocks for up to five seconds. main() calls this before the event loop runs, so no window is
    // held up by the wait.
    if (!socket->waitForConnected(5000)) {
        qCWarning(logHelper) << "the program's channel did not answer:" << socket->errorString();
        delete socket;
        return false;
    }
    // The channel's path came on the command line: only a socket of the
    // user's own is the program's.
    const std::optional<ucred> peer = quelt::peerCredentials(socket->socketDescriptor());
    // Credentials that cannot be read count as a refusal, just like a foreign user: a helper
    // running as uid 1000 turns down a peer with uid 1001.
    if (!peer || peer->uid != ::getuid()) {
        qCWarning(logHelper) << "the channel is not the user's own program's";
        delete socket;
        return false;
    }
    channel_ = new HelperSideChannel(socket, this);
    channel_->onReceived = [this](const HelperWire::ToHelper& message) { received(message); };
    connect(channel_, &HelperChannel::ended, this, [this] { programGone(); });
    // The site's cookies are the reminders' too, in the program.
    connect(&CinemaProfile::shared(), &CinemaProfile::cookiesChanged, this,
            &HelperOwner::tellCookies);
    // Tells the cookies the profile already holds; the signal connected above reports only later
    // changes.
    tellCookies();
    return true;
}

void HelperOwner::send(const HelperWire::ToTray& message) {
    if (channel_) channel_->send(message);
}

void HelperOwner::received(const HelperWire::ToHelper& message) {
    // Counted before the dispatch, so that an "idle" sent while a message is being handled already
    // includes it. If the third message is a wipe and nothing is open, Idle carries 3, and the
    // check at the end of this method then finds 3 already told and sends nothing more.
    ++read_;
    std::visit(quelt::Overloaded{
                   [this](const Wire::ShowCinema& m) { showCinema(m); },
                   [this](const Wire::OpenPage& m) {
                       if (cinema_) cinema_->open(m.url);
                   },
                   [this](const Wire::PageZoom& m) {
                       if (cinema_) cinema_->setPageZoom(m.zoom);
                   },
                   [this](const Wire::RunScript& m) { runScript(m); },
                   [this](const Wire::ShowConnection& m) {
                       // Without a window the request is still answered under its id, so the
                       // program is not left waiting for a reply.
                       if (!cinema_) return send(Wire::ConnectionShown{m.id, false});
                       QPointer<HelperOwner> self(this);
                       cinema_->showConnectionFromPage([self, id = m.id](bool shown) {
                           if (self) self->send(Wire::ConnectionShown{id, shown});
                       });
                   },
                   [this](const Wire::ClearStorage& m) {
                       if (!cinema_) return send(Wire::StorageCleared{m.id});
                       // The coroutine takes its values as parameters, not captures: parameters
                       // are copied into its frame, while captures would die with this temporary
                       // lambda at the first suspension. The owner may be gone when the clearing
                       // is done, hence the check before the reply.
                       [](QPointer<HelperOwner> self, QPointer<MainWindowController> cinema,
                          int id) -> QCoro::Task<void> {
                           co_await cinema->clearPageStorage();
                           if (self) self->send(Wire::StorageCleared{id});
                       }(this, cinema_.get(), m.id);
                   },
                   [this](const Wire::Perform& m) {
                       // The window is asked again at the moment of running, since its state may
                       // have changed after the program sent the command. A refused command gets
                       // no reply.
                       if (!cinema_ || !cinema_->validate(m.command)) return;
                       cinema_->perform(m.command, m.argument ? QVariant(*m.argument) : QVariant());
                   },
                   [this](const Wire::MenuState& m) {
                       // The new list replaces the old one completely. A command it leaves out
                       // falls back to the default in validate(), which is enabled.
                       ownStates_.clear();
                       for (const Wire::MenuEntry& entry : m.actions)
                           if (MenuActions::isOwnCommand(entry.action))
                               ownStates_.insert(entry.action,
                                                 MainMenu::State{entry.enabled, entry.title});
                   },
                   [this](const Wire::PushReply& m) {
                       if (cinema_) cinema_->answerPush(m.id, m.reply);
                   },
                   [this](const Wire::ShowBooster&) { showBooster(); },
                   [this](const Wire::BoosterPush& m) {
                       if (booster_) booster_->push(m.message);
                   },
                   [this](const Wire::SendCookies&) { tellCookies(); },
                   [this](const Wire::WipeSiteData& m) { wipeSiteData(m.id); },
               },
               message);
    // Read after "idle" was told and still nothing open: the program waits
    // for the count it sent before it lets the helper end.
    if (toldIdle_) finishIfIdle();
}

void HelperOwner::runScript(const HelperWire::RunScript& request) {
    // Nothing ran, so the reply carries no value. A script whose result is an invalid QVariant is
    // reported the same way below.
    if (!cinema_) return send(Wire::ScriptDone{request.id, std::nullopt});
    QPointer<HelperOwner> self(this);
    cinema_->runJavaScript(request.script, [self, id = request.id](const QVariant& result) {
        if (!self) return;
        self->send(Wire::ScriptDone{
            id, result.isValid() ? std::optional(QJsonValue::fromVariant(result)) : std::nullopt});
    });
}

// ---- the cinema window ----

void HelperOwner::showCinema(const HelperWire::ShowCinema& request) {
    // The window is built, wired and zoomed only when there is none. For an open window the
    // request's zoom is not applied, and the page changes only if the request names one.
    if (!cinema_) {
        // A missing page becomes an empty QUrl, which is invalid, so a missing and a malformed
        // address both end at the site's home page.
        const QUrl start = request.page.value_or(QUrl());
        MainWindowController::Options options;
        options.downloads = downloads_.get();
        cinema_ =
            std::make_unique<MainWindowController>(start.isValid() ? start : Site::home(), options);
        cinema_->setMenu(menuBar_.get());
        if (request.zoom) cinema_->setPageZoom(*request.zoom);
        QPointer<HelperOwner> self(this);
        QPointer<MainWindowController> cinema(cinema_.get());
        // The page's events go to the program as they are, the connection
        // button placed on the screen, where the program's panel opens.
        cinema_->onEvent = [self, cinema](Wire::CinemaEvent event) {
            if (!self || !cinema) return;
            // The click's rectangle is relative to the window and is moved by the window's place
            // on the screen: a button at (20, 10) in a window whose corner is at (100, 50) is
            // reported at (120, 60).
            if (auto* click = std::get_if<Wire::ConnectionClick>(&event)) {
                const QQuickWindow* window = cinema->window();
                const QPointF origin =
                    window ? QPointF(window->mapToGlobal(QPoint(0, 0))) : QPointF();
                *click = Wire::ConnectionClick::of(click->rect().translated(origin));
            }
            self->send(Wire::as<Wire::ToTray>(event));
        };
        // Queued, because cinemaClosed() gives up the very controller that emits this signal; it
        // must not run inside the controller's own call.
        connect(cinema_.get(), &MainWindowController::closed, this, &HelperOwner::cinemaClosed,
                Qt::QueuedConnection);
        if (QQuickWindow* window = cinema_->window()) {
            connect(window, &QWindow::activeChanged, this, &HelperOwner::tellCinemaState);
            connect(window, &QWindow::visibilityChanged, this, &HelperOwner::tellCinemaState);
        }
    } else if (request.page) {
        cinema_->open(*request.page);
    }
    cinema_->show();
    tellCinemaState();
}

void HelperOwner::tellCinemaState() {
    const QQuickWindow* window = cinema_ ? cinema_->window() : nullptr;
    // A minimized window can still count as visible for Qt, so it is ruled out separately.
    const bool visible =
        window && window->isVisible() && window->visibility() != QWindow::Minimized;
    send(Wire::CinemaState{visible, cinemaFocused()});
}

bool HelperOwner::cinemaFocused() const {
    const QQuickWindow* window = cinema_ ? cinema_->window() : nullptr;
    if (!window) return false;
    if (window->isActive()) return true;
    // A session without a window manager activates no window: the visible
    // cinema window, the only one with a menu bar, is then the one its menu
    // and keys are meant for.
    return window->isVisible() && !QGuiApplication::focusWindow();
}

void HelperOwner::cinemaClosed() {
    if (cinema_) {
        // Disconnecting first keeps further signals of the dying controller away from this owner.
        // release() empties cinema_ at once while the object itself is deleted later by the event
        // loop, so finishIfIdle() below already sees no cinema window.
        cinema_->disconnect(this);
        cinema_.release()->deleteLater();
    }
    send(Wire::CinemaClosed{});
    finishIfIdle();
}

// ---- the booster window ----

void HelperOwner::showBooster() {
    // The callbacks are set once, when the window is made; a repeated request only shows the
    // existing window and tells its state again.
    if (!booster_) {
        booster_ = std::make_unique<BoosterPageWindow>(&UserDefaults::store());
        BoosterPageWindow* window = booster_.get();
        QPointer<HelperOwner> self(this);
        window->onShown = [self] {
            if (self) self->send(Wire::BoosterShown{});
        };
        window->onFocusChanged = [self](std::optional<bool>) {
            if (self) self->tellBoosterState();
        };
        window->onSeenChanged = [self] {
            if (self) self->tellBoosterState();
        };
        window->onMessage = [self](const QString& text) {
            if (self) self->send(Wire::BoosterMessage{text});
        };
        window->onLoading = [self] {
            if (self) self->send(Wire::BoosterLoading{});
        };
        window->onClose = [self] {
            if (!self) return;
            self->send(Wire::BoosterClosed{});
            // Dropped after the window's own close has run.
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (!self) return;
                    self->booster_.reset();
                    // Must follow the reset, since a booster_ that is still set counts as an open
                    // window.
                    self->finishIfIdle();
                },
                Qt::QueuedConnection);
        };
    }
    booster_->show();
    tellBoosterState();
}

void HelperOwner::tellBoosterState() {
    if (booster_) send(Wire::BoosterState{booster_->isShown(), booster_->focused()});
}

// ---- the site's data ----

void HelperOwner::tellCookies() {
    // The whole list goes out each time, not just what changed, so the receiver can replace what
    // it had. Each cookie is sent in its raw header form, with its attributes.
    QStringList cookies;
    for (const QNetworkCookie& cookie :
         SiteCookies::forHost(CinemaProfile::shared().cookies(), Site::home().host()))
        cookies.append(QString::fromUtf8(cookie.toRawForm()));
    send(Wire::Cookies{cookies});
}

// The program has asked the site to end the session already (with the
// cookies told it); what the site left here goes.
void HelperOwner::wipeSiteData(int request) {
    CinemaProfile::shared().wipe();
    // The reply goes out before any "idle", so the program hears that the wipe is done before it
    // may close the channel.
    send(Wire::SiteDataWiped{request});
    finishIfIdle();
}

void HelperOwner::finishIfIdle() {
    // An "idle" is told at most once for a given count: after Idle{7}, nothing more is sent until
    // message 8 has been read. An empty toldIdle_ equals no number, so even a count of 0 can be
    // told.
    if (ending_ || cinema_ || booster_ || downloads_->isBusy() || toldIdle_ == read_) return;
    toldIdle_ = read_;
    send(Wire::Idle{read_});
}

// The program closed the channel: in answer to "idle", or because it went
// away (the user quit it, or it ended otherwise), when nobody can reach
// these windows any more and the downloads end with it.
QCoro::Task<void> HelperOwner::programGone() {
    // The coroutine may be suspended below while the owner is destroyed, so members must not be
    // touched after the wait until this pointer has been checked.
    QPointer<HelperOwner> self(this);
    booster_.reset();
    cinema_.reset();
    if (downloads_->isBusy()) {
        downloads_->cancelAll();
        // The engine removes a cancelled download's file once it has
        // stopped; the wait is short, since the program waits on this one.
        co_await qCoro(downloads_.get(), &Downloads::settled, std::chrono::milliseconds(2000));
        if (!self) co_return;
    }
    // exchange() sets the flag and returns its old value, so done() is emitted once even if this
    // method is entered twice. The flag also silences finishIfIdle() from here on.
    if (std::exchange(ending_, true)) co_return;
    emit done();
}

// ---- the main menu ----

MainMenu::State HelperOwner::validate(const QString& action) const {
    // The kinds of command are tried in a fixed order. Page commands need a focused cinema window
    // that accepts them, editing commands only the focus. The program's own commands use the state
    // it last told and are enabled until it says otherwise. Whatever remains is enabled only if
    // WindowCommands handles it.
    if (const auto command = MenuActions::pageCommand(action))
        return {cinema_ && cinemaFocused() && cinema_->validate(*command), std::nullopt};
    if (MenuActions::editCommand(action)) return {cinema_ && cinemaFocused(), std::nullopt};
    if (MenuActions::isOwnCommand(action))
        return ownStates_.value(action, MainMenu::State{true, std::nullopt});
    return {WindowCommands::handles(action), std::nullopt};
}

bool HelperOwner::route(const QString& action, const QVariant& argument, bool fromKey) {
    if (const auto command = MenuActions::pageCommand(action)) {
        // validate() is enabled for a page command only when cinema_ is set, so this check also
        // guards the dereference below.
        if (!validate(action).enabled) return false;
        cinema_->perform(*command, argument);
        return true;
    }
    if (const auto command = MenuActions::editCommand(action)) {
        // An editing key reaches the page as typed.
        if (fromKey || !validate(action).enabled) return false;
        cinema_->perform(*command, {});
        return true;
    }
    // Tried before the program's own commands, and its result is passed on as it is.
    if (WindowCommands::handles(action)) return WindowCommands::perform(action);
    if (!MenuActions::isOwnCommand(action) || !validate(action).enabled) return false;
    send(Wire::Command{action,
                       argument.isValid() ? std::optional(argument.toString()) : std::nullopt});
    // True means the command was handed over, not that the program has carried it out.
    return true;
}

}  // namespace vesk
