// The root of the running program: it makes every model and window, owns
// them for the life of the process, wires them together through their
// callbacks (each holding the owner weakly), routes the URLs opened with
// the program, offers a setup link found on the clipboard, answers the main
// menu's connection and update commands (the installer decides when a ready
// update is installed), and switches between a windowed and a tray-only
// program.
#pragma once

#include "UpdateInstaller.h"
#include "UpdatePolicy.h"
#include "Updates.h"
#include "connection/AppConnection.h"
#include "connection/ClipboardSetup.h"
#include "menu/MainMenu.h"
#include "menu/MainMenuBar.h"
#include "remote/BoosterHost.h"
#include "remote/CinemaHost.h"
#include "tray/ConnectionControls.h"

#include "base/CancelToken.h"
#include "base/Clock.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class BoosterModel;
class Reminders;

namespace platform {
class IdleTime;
class NotificationCenter;
class Pasteboard;
}  // namespace platform

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // Windowed (the cinema or the booster window exists) or tray-only.
    enum class Policy { regular, accessory };
    Q_ENUM(Policy)

    // How the delegate makes what it owns; the program's are in AppParts,
    // tests pass fakes.
    struct Parts {
        std::function<std::unique_ptr<AppConnection>()> connection;
        std::function<std::unique_ptr<BoosterModel>(BoosterConnection&)> booster;
        std::function<std::unique_ptr<BoosterHost>(BoosterModel&)> boosterWindow;
        std::function<std::unique_ptr<ConnectionControls>(AppConnection&, BoosterModel&)>
            connectionUI;
        std::function<std::unique_ptr<Reminders>()> reminders;
        std::function<std::unique_ptr<Updates>()> updater;
        std::function<std::unique_ptr<CinemaHost>(const QUrl& start)> cinema;
        // Readies what the cinema window needs before it is first made, so
        // that its slow start overlaps the rest of the launch.
        std::function<void()> prepareCinema;
        // Signs out of the cinema site and wipes its website data.
        std::function<QCoro::Task<void>()> signOut;
        // The user-defaults store ("pageZoom", "lastPage", "reminders.enabled").
        std::shared_ptr<QSettings> defaults;
        platform::NotificationCenter* notifications = nullptr;
        platform::Pasteboard* pasteboard = nullptr;
        // The clipboard offer's own switch lives in this store.
        std::shared_ptr<QSettings> setupDefaults;
        platform::IdleTime* idle = nullptr;
        // The delayed connect and the application timer wait on it.
        std::shared_ptr<quelt::Sleeper> sleeper;
        // Makes the program windowed or tray-only.
        std::function<void(Policy)> setPolicy;
        // Shows an application-modal alert; `done` gets the pressed button's
        // index (0 for the one default button).
        std::function<void(const UpdatePolicy::Alert&, std::function<void(int)>)> alert;
        // Ends the program.
        std::function<void()> quit;
        // Gives the memory a closed window freed back to the system.
        std::function<void()> releaseMemory;
        // The product's download page (shown when an update did not install).
        QString downloadPage;
        // Hands `run` the commands of the program's own that the menus and
        // keys of windows in another process choose (an action and its
        // argument).
        std::function<void(std::function<void(const QString&, const QVariant&)> run)>
            windowCommands;
    };

    explicit AppDelegate(Parts parts, QObject* parent = nullptr);
    ~AppDelegate() override;

    // ---- the application's life ----
    // Before launch: builds the main menu.
    void willFinishLaunching();
    // Makes and wires everything; `arguments` is the whole command line.
    void didFinishLaunching(const QStringList& arguments);
    void didBecomeActive();
    // The program was started again (or its launcher clicked): brings
    // forward the window the user last had in front when one of the cinema
    // and booster windows shows (they may live in the web helper), and
    // shows the cinema when no window is visible at all. `hasVisibleWindows`:
    // a window of this process itself is visible.
    bool shouldHandleReopen(bool hasVisibleWindows);
    // A second launch handed over its links (none: it only asked to be
    // shown); `hasVisibleWindows` as above.
    void openedAgain(const QStringList& urls, bool hasVisibleWindows);
    // URLs opened with the program, in order.
    void open(const QStringList& urls);

    // ---- the delegate's own operations ----
    void showCinema(const std::optional<QUrl>& page = std::nullopt);
    void cinemaClosed();
    // A window closed; when it was the last one and the desktop has no
    // tray, the program ends if nothing runs, else it says once how to
    // reach it again.
    void lastWindowClosed();
    void showBooster();
    void signOutCinema();
    void showConnection();
    void takeClipboard();

    // ---- the main menu ----
    using MenuState = MainMenu::State;
    const QList<MainMenu::Menu>& menu() const { return menu_; }
    // Whether a command can run now, and the title its item shows.
    MenuState validate(const QString& action) const;
    // Runs a menu command through the chain of its answerers (the cinema
    // window while it has the focus, then this delegate); false when none
    // answers it or it is disabled.
    bool perform(const QString& action, const QVariant& argument = {});
    // A key press that stands for a menu item runs that item's command;
    // true when it was taken.
    bool handleKey(QKeyCombination key);
    // An item chosen in the menu bar: the command its key runs, and the
    // editing commands, which go to the focused cinema page (their keys
    // reach the page by themselves).
    void choose(const MainMenu::Item& item);
    // The menu bar the cinema window draws (made before launch).
    MainMenuBar* menuBar() const { return menuBar_.get(); }

    // ---- what the owner holds (tests and the tray read it) ----
    bool launched() const { return launched_; }
    Policy policy() const { return policy_; }
    AppConnection* connection() const { return connection_.get(); }
    BoosterModel* booster() const { return booster_.get(); }
    ConnectionControls* connectionUI() const { return connectionUI_.get(); }
    CinemaHost* cinema() const { return main_.get(); }
    BoosterHost* boosterWindow() const { return boosterWindow_.get(); }
    Reminders* reminders() const { return reminders_.get(); }
    Updates* updater() const { return installer_ ? installer_->updater() : nullptr; }
    UpdateInstaller* installer() const { return installer_.get(); }
    const std::optional<QUrl>& pendingPage() const { return pendingPage_; }
    const std::optional<QString>& pendingSetup() const { return pendingSetup_; }

    // The "--connect" delay and the application timer's period.
    static constexpr double connectDelay = 2.0;
    // How long after the cinema window closed its memory is given back (the
    // window and its page are gone by then).
    static constexpr double releaseDelay = 2.0;
    static constexpr double timerPeriod = 60.0;
    static const QString& exitChangedScript();

private:
    void setPolicy(Policy policy);
    // The owner's own commands may show other titles or enabling now.
    void commandsChanged();
    void takeLink(const QString& link);
    void cinemaEvent(const HelperWire::CinemaEvent& event);
    void pageSetupLink(const QString& link);
    void showTitle(qint64 id);
    void showConnectionUnlessShown();
    UpdatePolicy::Scene scene() const;
    bool boosterInView() const;
    bool gameInPlay() const;
    void startUpdates();
    QCoro::Task<void> takeClipboardTask();
    QCoro::Task<void> signOutTask();
    QCoro::Task<void> pushTask(QString operation, std::function<void(const QString&)> reply);
    QCoro::Task<void> connectLater();
    QCoro::Task<void> releaseMemoryLater();
    QCoro::Task<void> tellInBackground(bool tunnel);
    QCoro::Task<void> applicationTimer();

    Parts parts_;
    QList<MainMenu::Menu> menu_;
    std::unique_ptr<MainMenuBar> menuBar_;

    // The fields of the owner, in the order they are made.
    std::unique_ptr<CinemaHost> main_;
    std::unique_ptr<AppConnection> connection_;
    std::unique_ptr<ConnectionControls> connectionUI_;
    std::unique_ptr<BoosterModel> booster_;
    std::unique_ptr<BoosterHost> boosterWindow_;
    std::unique_ptr<Reminders> reminders_;
    std::unique_ptr<UpdateInstaller> installer_;
    bool launched_ = false;
    std::optional<QUrl> pendingPage_;
    std::optional<QString> pendingSetup_;
    std::unique_ptr<ClipboardSetup> clipboard_;
    QMetaObject::Connection boosterSink_;

    Policy policy_ = Policy::accessory;
    // The window the user last had in front.
    enum class Front { none, cinema, booster };
    Front front_ = Front::none;
    // The user was told how to reach the program without a tray.
    bool toldInBackground_ = false;
    bool releasing_ = false;  // a release of memory waits
    // Setup links of the cinema page already offered this run.
    QSet<QString> offered_;
    quelt::CancelToken life_;
};

}  // namespace vesk
