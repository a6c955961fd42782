// The cinema window: the application's main window, whose whole content is
// a web view showing the cinema site. It makes the window and its parts,
// passes the view's events to them and carries the page to its owner
// through callbacks: the page's scripts (PageScripts), the user's own acts
// (UserHand), what the page asks beyond its page (PageRequests), its loads
// and the error page (PageLoads), its zoom and colour (PageLook), the menu's
// commands (PageCommands), its dialogs (PageDialogs) and its bridge
// (PageBridge).
#pragma once

#include "NavigationPolicy.h"
#include "desktop/SettingsKeys.h"
#include "menu/MenuActions.h"
#include "wire/HelperWire.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRectF>
#include <QUrl>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QSettings;

namespace vesk::platform {
class Workspace;
}

namespace vesk {

class MainMenuBar;
class CinemaProfile;
class Downloads;
class PageBridge;
class PageCommands;
class PageLoads;
class PageLook;
class PageRequests;
class UserHand;

class MainWindowController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(QColor background READ background NOTIFY backgroundChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)

public:
    struct Options {
        CinemaProfile* profile = nullptr;          // the shared profile when none
        platform::Workspace* workspace = nullptr;  // the desktop's when none
        QSettings* defaults = nullptr;   // the window's frame; the application's store when none
        Downloads* downloads = nullptr;  // the window's own when none
        std::chrono::milliseconds watchdog = std::chrono::seconds(20);
        QString downloadsFolder{};  // the user's Downloads folder when empty
    };

    // Where the window's frame is kept.
    static constexpr auto frameKey = SettingsKeys::cinemaFrame.data();

    explicit MainWindowController(const QUrl& start, QObject* parent = nullptr);
    MainWindowController(const QUrl& start, Options options, QObject* parent = nullptr);
    ~MainWindowController() override;

    // The page's events for the owner (a connection button's rectangle in
    // the window, a setup link, a follow, a push, a link of the program's
    // own, a zoom chosen, every address shown). Set after the window is
    // made: until then, or unset, they are dropped and a push is answered
    // "off". A push waits for answerPush() with its id.
    std::function<void(const HelperWire::CinemaEvent&)> onEvent;
    void answerPush(int id, const QString& reply);

    QQuickWindow* window() const { return window_; }
    QObject* webView() const { return view_; }
    Downloads& downloads() const { return *downloads_; }
    std::optional<QUrl> failedPage() const;
    bool pageShown() const;
    QUrl url() const;
    QColor background() const;
    QString title() const { return title_; }

    void show();
    // The main menu the window draws as its menu bar; none: no bar.
    void setMenu(MainMenuBar* menu);
    void open(const QUrl& url);
    void go(const QString& path);
    void search();
    QCoro::Task<void> clearPageStorage();
    // Clicks the page's own connection button when the page shows it;
    // `done` gets whether it did.
    void showConnectionFromPage(std::function<void(bool)> done);
    // Runs a script of the application in the page's own world; `done`
    // gets its result (nothing when the script failed or the window went).
    void runJavaScript(const QString& script, std::function<void(const QVariant&)> done = {});

    // The cinema commands of the main menu, and the editing commands its
    // menu bar gives the page (their keys go to the page itself).
    using Command = PageCommand;
    // `argument` is the path of `go`; any other command ignores it.
    void perform(Command command, const QVariant& argument = {});
    bool validate(Command command) const;
    double pageZoom() const;
    // A zoom within the steps' bounds; anything but a positive number is
    // left alone.
    void setPageZoom(double zoom);

    static QString windowTitle(const QString& pageTitle);

    // Called from the window's QML (not for other callers).
    Q_INVOKABLE void navigationRequested(QObject* request);
    Q_INVOKABLE void newWindowRequested(QObject* request);
    Q_INVOKABLE void loadingChanged(const QUrl& url, int status, int domain, int code);
    Q_INVOKABLE void urlChanged();
    Q_INVOKABLE void pageTitleChanged(const QString& pageTitle);
    Q_INVOKABLE void dialogRequested(QObject* request);
    Q_INVOKABLE void fileDialogRequested(QObject* request);
    Q_INVOKABLE void renderProcessEnded();
    Q_INVOKABLE void scriptDone(int id, const QVariant& result);
    Q_INVOKABLE void closing();
    // Every download the view starts, whether a link asked for it or the
    // answer was nothing to show.
    Q_INVOKABLE void downloadRequested(QObject* request);

    // Handling of the page's messages (public for the web channel's bridge
    // and for tests); `origin` is the origin of the main-frame document that
    // sent it, and messages from any origin but the cinema site's are
    // refused.
    void handleMessage(const QString& origin, const QJsonValue& body);
    void handlePush(const QString& origin, const QJsonValue& body,
                    std::function<void(const QString&)> reply);
    // The failure handler: an error of the web engine for `failing`.
    void failed(const QUrl& failing, NavigationPolicy::ErrorDomain domain, int code);
    // The network came back (or went away).
    void networkChanged(bool online);
    // Hands an address to another application (the retry link included).
    void openOutside(const QUrl& url);

signals:
    void backgroundChanged();
    void titleChanged();
    // Something the page asked for (a new window, another application, a
    // download) was refused: it did not come from the user's own click or
    // key in the page itself.
    void refused();
    // The window is closing; the owner drops the controller.
    void closed();

private:
    void barChanged();
    // `world` is one of PageScripts' worlds.
    void runScript(const QString& script, int world, std::function<void(const QVariant&)> done);
    void tell(const HelperWire::CinemaEvent& event);

    Options options_;
    CinemaProfile* profile_ = nullptr;
    platform::Workspace* workspace_ = nullptr;
    QSettings* defaults_ = nullptr;
    std::unique_ptr<QQmlEngine> engine_;
    Downloads* downloads_ = nullptr;
    QPointer<QQuickWindow> window_;
    QPointer<QObject> view_;
    QString title_;
    int nextScript_ = 0;
    QHash<int, std::function<void(const QVariant&)>> scripts_;
    int nextPush_ = 0;
    QHash<int, std::function<void(const QString&)>> pushes_;
    // The window's parts, each for one job; those made later lean on those
    // made before.
    std::unique_ptr<PageBridge> bridge_;
    std::unique_ptr<PageLook> look_;
    std::unique_ptr<UserHand> hand_;
    std::unique_ptr<PageLoads> loads_;
    std::unique_ptr<PageRequests> requests_;
    std::unique_ptr<PageCommands> commands_;
};

}  // namespace vesk
