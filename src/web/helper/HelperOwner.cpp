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

#include "PeerCredentials.h"
#include "Workspace.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace vesk {

namespace {

Q_LOGGING_CATEGORY(logHelper, "app.quelt.mac.helper")

using HelperWire::Kind;

QJsonObject idBody(int id) {
    return {{u"id"_s, id}};
}

}  // namespace

HelperOwner::HelperOwner(QObject* parent) : QObject(parent) {
    menu_ = MainMenu::build();
    QPointer<HelperOwner> self(this);
    downloads_ = std::make_unique<Downloads>(platform::Workspace::system());
    // An alert about a download belongs to the cinema window while it is
    // open, and stands alone after.
    downloads_->window = [self]() -> QWindow* {
        return self && self->cinema_ ? self->cinema_->window() : nullptr;
    };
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
                    self->route(item.action, item.path.isEmpty() ? QVariant() : QVariant(item.path),
                                false);
                },
        });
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
    if (channel_) channel_->disconnect(this);
    booster_.reset();
    cinema_.reset();
}

bool HelperOwner::connectTo(const QString& path) {
    auto* socket = new QLocalSocket(this);
    socket->connectToServer(path);
    if (!socket->waitForConnected(5000)) {
        qCWarning(logHelper) << "the program's channel did not answer:" << socket->errorString();
        delete socket;
        return false;
    }
    // The channel's path came on the command line: only a socket of the
    // user's own is the program's.
    const std::optional<ucred> peer = quelt::peerCredentials(socket->socketDescriptor());
    if (!peer || peer->uid != ::getuid()) {
        qCWarning(logHelper) << "the channel is not the user's own program's";
        delete socket;
        return false;
    }
    channel_ = new HelperChannel(socket, this);
    connect(channel_, &HelperChannel::received, this, &HelperOwner::received);
    connect(channel_, &HelperChannel::ended, this, [this] { programGone(); });
    // The site's cookies are the reminders' too, in the program.
    connect(&CinemaProfile::shared(), &CinemaProfile::cookiesChanged, this,
            &HelperOwner::tellCookies);
    tellCookies();
    return true;
}

void HelperOwner::send(Kind kind, const QJsonObject& body) {
    if (channel_) channel_->send(kind, body);
}

void HelperOwner::received(const HelperWire::Message& message) {
    ++read_;
    const QJsonObject& body = message.body;
    switch (message.kind) {
        case Kind::showCinema:
            showCinema(body);
            break;
        case Kind::openPage:
            if (cinema_) cinema_->open(QUrl(body.value(u"url").toString(), QUrl::StrictMode));
            break;
        case Kind::pageZoom:
            if (cinema_) cinema_->setPageZoom(body.value(u"zoom").toDouble(1.0));
            break;
        case Kind::runScript: {
            const int id = body.value(u"id").toInt();
            if (!cinema_) {
                send(Kind::scriptDone, idBody(id));
                break;
            }
            QPointer<HelperOwner> self(this);
            cinema_->runJavaScript(
                body.value(u"script").toString(), [self, id](const QVariant& result) {
                    if (!self) return;
                    QJsonObject answer = idBody(id);
                    if (result.isValid())
                        answer.insert(u"result"_s, QJsonValue::fromVariant(result));
                    self->send(Kind::scriptDone, answer);
                });
            break;
        }
        case Kind::showConnection: {
            const int id = body.value(u"id").toInt();
            if (!cinema_) {
                send(Kind::connectionShown, {{u"id"_s, id}, {u"shown"_s, false}});
                break;
            }
            QPointer<HelperOwner> self(this);
            cinema_->showConnectionFromPage([self, id](bool shown) {
                if (self) self->send(Kind::connectionShown, {{u"id"_s, id}, {u"shown"_s, shown}});
            });
            break;
        }
        case Kind::clearStorage: {
            const int id = body.value(u"id").toInt();
            if (!cinema_) {
                send(Kind::storageCleared, idBody(id));
                break;
            }
            [](QPointer<HelperOwner> self, QPointer<MainWindowController> cinema,
               int id) -> QCoro::Task<void> {
                co_await cinema->clearPageStorage();
                if (self) self->send(Kind::storageCleared, idBody(id));
            }(this, cinema_.get(), id);
            break;
        }
        case Kind::perform: {
            const std::optional<PageCommand> command =
                quelt::fromRawValue<PageCommand>(body.value(u"command").toString());
            if (!command || !cinema_ || !cinema_->validate(*command)) break;
            const QJsonValue argument = body.value(u"argument");
            cinema_->perform(*command,
                             argument.isString() ? QVariant(argument.toString()) : QVariant());
            break;
        }
        case Kind::menuState:
            ownStates_.clear();
            for (const QJsonValue& entry : body.value(u"actions").toArray()) {
                const QJsonObject state = entry.toObject();
                const QString action = state.value(u"action").toString();
                if (!MenuActions::isOwnCommand(action)) continue;
                MainMenu::State known{state.value(u"enabled").toBool(), std::nullopt};
                if (state.value(u"title").isString())
                    known.title = state.value(u"title").toString();
                ownStates_.insert(action, known);
            }
            break;
        case Kind::pushReply:
            if (auto reply = pushes_.take(body.value(u"id").toInt()))
                reply(body.value(u"reply").toString());
            break;
        case Kind::showBooster:
            showBooster();
            break;
        case Kind::boosterPush:
            if (booster_) booster_->push(body.value(u"message").toString());
            break;
        case Kind::sendCookies:
            tellCookies();
            break;
        case Kind::wipeSiteData:
            wipeSiteData(body.value(u"id").toInt());
            break;
        default:
            break;
    }
    // Read after "idle" was told and still nothing open: the program waits
    // for the count it sent before it lets the helper end.
    if (toldIdle_) finishIfIdle();
}

// ---- the cinema window ----

void HelperOwner::showCinema(const QJsonObject& body) {
    if (!cinema_) {
        const QUrl start(body.value(u"page").toString(), QUrl::StrictMode);
        MainWindowController::Options options;
        options.downloads = downloads_.get();
        cinema_ =
            std::make_unique<MainWindowController>(start.isValid() ? start : Site::home(), options);
        cinema_->setMenu(menuBar_.get());
        if (body.value(u"zoom").isDouble()) cinema_->setPageZoom(body.value(u"zoom").toDouble());
        QPointer<HelperOwner> self(this);
        QPointer<MainWindowController> cinema(cinema_.get());
        cinema_->onConnectionClick = [self, cinema](const QRectF& rect) {
            if (!self || !cinema) return;
            const QQuickWindow* window = cinema->window();
            const QPointF origin = window ? QPointF(window->mapToGlobal(QPoint(0, 0))) : QPointF();
            const QRectF onScreen = rect.translated(origin);
            self->send(Kind::connectionClick, {{u"x"_s, onScreen.x()},
                                               {u"y"_s, onScreen.y()},
                                               {u"width"_s, onScreen.width()},
                                               {u"height"_s, onScreen.height()}});
        };
        cinema_->onSetupLink = [self](const QString& link) {
            if (self) self->send(Kind::setupLink, {{u"link"_s, link}});
        };
        cinema_->onFollowChanged = [self](bool on) {
            if (self) self->send(Kind::followChanged, {{u"on"_s, on}});
        };
        cinema_->onPush = [self](const QString& operation,
                                 std::function<void(const QString&)> reply) {
            if (!self) return reply(u"off"_s);
            const int id = ++self->nextPush_;
            self->pushes_.insert(id, std::move(reply));
            self->send(Kind::push, {{u"id"_s, id}, {u"operation"_s, operation}});
        };
        cinema_->onAppLink = [self](const QUrl& url) {
            if (self) self->send(Kind::appLink, {{u"url"_s, url.toString(QUrl::FullyEncoded)}});
        };
        cinema_->onZoomChosen = [self](double zoom) {
            if (self) self->send(Kind::zoomChosen, {{u"zoom"_s, zoom}});
        };
        cinema_->onPageSeen = [self](const QUrl& url) {
            if (self) self->send(Kind::pageSeen, {{u"url"_s, url.toString(QUrl::FullyEncoded)}});
        };
        connect(cinema_.get(), &MainWindowController::closed, this, &HelperOwner::cinemaClosed,
                Qt::QueuedConnection);
        if (QQuickWindow* window = cinema_->window()) {
            connect(window, &QWindow::activeChanged, this, &HelperOwner::tellCinemaState);
            connect(window, &QWindow::visibilityChanged, this, &HelperOwner::tellCinemaState);
        }
    } else if (body.value(u"page").isString()) {
        cinema_->open(QUrl(body.value(u"page").toString(), QUrl::StrictMode));
    }
    cinema_->show();
    tellCinemaState();
}

void HelperOwner::tellCinemaState() {
    const QQuickWindow* window = cinema_ ? cinema_->window() : nullptr;
    const bool visible =
        window && window->isVisible() && window->visibility() != QWindow::Minimized;
    send(Kind::cinemaState, {{u"visible"_s, visible}, {u"focused"_s, cinemaFocused()}});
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
    // Every page push still waiting is answered as a closed page would.
    for (auto& reply : std::exchange(pushes_, {}))
        if (reply) reply(u"off"_s);
    if (cinema_) {
        cinema_->disconnect(this);
        cinema_.release()->deleteLater();
    }
    send(Kind::cinemaClosed);
    finishIfIdle();
}

// ---- the booster window ----

void HelperOwner::showBooster() {
    if (!booster_) {
        booster_ = std::make_unique<BoosterPageWindow>(&UserDefaults::store());
        BoosterPageWindow* window = booster_.get();
        QPointer<HelperOwner> self(this);
        window->onShown = [self] {
            if (self) self->send(Kind::boosterShown);
        };
        window->onFocusChanged = [self, window](std::optional<bool>) {
            if (self)
                self->send(Kind::boosterState,
                           {{u"shown"_s, window->isShown()}, {u"focused"_s, window->focused()}});
        };
        window->onSeenChanged = [self, window] {
            if (self)
                self->send(Kind::boosterState,
                           {{u"shown"_s, window->isShown()}, {u"focused"_s, window->focused()}});
        };
        window->onMessage = [self](const QString& text) {
            if (self) self->send(Kind::boosterMessage, {{u"text"_s, text}});
        };
        window->onLoading = [self] {
            if (self) self->send(Kind::boosterLoading);
        };
        window->onClose = [self] {
            if (!self) return;
            self->send(Kind::boosterClosed);
            // Dropped after the window's own close has run.
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (!self) return;
                    self->booster_.reset();
                    self->finishIfIdle();
                },
                Qt::QueuedConnection);
        };
    }
    booster_->show();
    send(Kind::boosterState,
         {{u"shown"_s, booster_->isShown()}, {u"focused"_s, booster_->focused()}});
}

// ---- the site's data ----

void HelperOwner::tellCookies() {
    QJsonArray cookies;
    for (const QNetworkCookie& cookie :
         SiteCookies::forHost(CinemaProfile::shared().cookies(), Site::home().host()))
        cookies.append(QString::fromUtf8(cookie.toRawForm()));
    send(Kind::cookies, {{u"cookies"_s, cookies}});
}

// The program has asked the site to end the session already (with the
// cookies told it); what the site left here goes.
void HelperOwner::wipeSiteData(int request) {
    CinemaProfile::shared().wipe();
    send(Kind::siteDataWiped, idBody(request));
    finishIfIdle();
}

void HelperOwner::finishIfIdle() {
    if (ending_ || cinema_ || booster_ || downloads_->isBusy() || toldIdle_ == read_) return;
    toldIdle_ = read_;
    send(Kind::idle, {{u"read"_s, read_}});
}

// The program closed the channel: in answer to "idle", or because it went
// away (the user quit it, or it ended otherwise), when nobody can reach
// these windows any more and the downloads end with it.
QCoro::Task<void> HelperOwner::programGone() {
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
    if (std::exchange(ending_, true)) co_return;
    emit done();
}

// ---- the main menu ----

MainMenu::State HelperOwner::validate(const QString& action) const {
    if (const auto command = MenuActions::pageCommand(action))
        return {cinema_ && cinemaFocused() && cinema_->validate(*command), std::nullopt};
    if (MenuActions::editCommand(action)) return {cinema_ && cinemaFocused(), std::nullopt};
    if (MenuActions::isOwnCommand(action))
        return ownStates_.value(action, MainMenu::State{true, std::nullopt});
    return {WindowCommands::handles(action), std::nullopt};
}

bool HelperOwner::route(const QString& action, const QVariant& argument, bool fromKey) {
    if (const auto command = MenuActions::pageCommand(action)) {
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
    if (WindowCommands::handles(action)) return WindowCommands::perform(action);
    if (!MenuActions::isOwnCommand(action) || !validate(action).enabled) return false;
    QJsonObject body{{u"action"_s, action}};
    if (argument.isValid()) body.insert(u"path"_s, argument.toString());
    send(Kind::command, body);
    return true;
}

}  // namespace vesk
