// The cinema window: the application's main window, whose whole content is
// a web view showing the cinema site. It decides which navigations stay
// inside, hands others to the browser or another application, turns load
// failures into an alert or the error page, shows the page's dialogs, and
// carries the page bridge to its owner through four callbacks.
#pragma once

#include "NavigationPolicy.h"
#include "desktop/SettingsKeys.h"
#include "menu/MenuActions.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRectF>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QQmlWebChannel;
class QSettings;

namespace vesk::platform {
class Workspace;
}

namespace vesk {

class MainMenuBar;
class CinemaBridge;
class CinemaProfile;
class Downloads;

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

    // The owner's callbacks; each unset one makes its page message a no-op
    // (an unanswered push is answered "off").
    std::function<void(const QRectF&)> onConnectionClick;
    std::function<void(const QString&)> onSetupLink;
    std::function<void(const QString& operation, std::function<void(const QString&)> reply)> onPush;
    std::function<void(bool)> onFollowChanged;
    // A quelt: link clicked in the page: it goes through the application's
    // own routing of opened links.
    std::function<void(const QUrl&)> onAppLink;
    // What the user chose, for the owner's settings: a zoom command's new
    // zoom ("pageZoom"), and every address the window showed (the owner
    // remembers the ones "lastPage" keeps).
    std::function<void(double)> onZoomChosen;
    std::function<void(const QUrl&)> onPageSeen;

    QQuickWindow* window() const { return window_; }
    QObject* webView() const { return view_; }
    Downloads& downloads() const { return *downloads_; }
    std::optional<QUrl> failedPage() const { return failedPage_; }
    bool pageShown() const { return pageShown_; }
    QUrl url() const;
    QColor background() const { return background_; }
    QString title() const { return title_; }

    void show();
    // The main menu the window draws as its menu bar; none: no bar.
    void setMenu(MainMenuBar* menu);
    void open(const QUrl& url);
    void go(const QString& path);
    void search();
    QCoro::Task<void> clearPageStorage();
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

    // The page's colour until it declares a theme colour (#182B52).
    static QColor preDawn();
    static QString windowTitle(const QString& pageTitle);
    // The title of a page's own dialog (alert, confirm, prompt): it names
    // the page that speaks, so that no page can pass for the application.
    static QString dialogTitle(const QUrl& origin);

    // The injected scripts, each returning at once outside the cinema hosts.
    static const QString& sidebarCSS();
    static const QString& bridgeJS();
    static const QString& pushShimJS();
    // The page's two message handlers, in its own world: they hand every
    // message to the relay below.
    static const QString& handlersJS();
    // The relay in the application's world of the main frame, the only
    // holder of the web channel: it passes a message on with the origin of
    // its document.
    static const QString& channelJS();
    static QString safeTopLine(double barHeight);
    // The whole user script of the page's world for a title-bar height.
    static QString userScript(double barHeight);
    // A text as a script string literal.
    static QString jsString(const QString& text);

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The user's last click or key in the page, and whether it went to the
    // page itself rather than to a frame embedded in it (known once the
    // page has been asked).
    struct Input {
        qint64 at = -1;  // on clock_, in milliseconds
        int serial = 0;
        std::optional<bool> inPage;
    };
    void noteInput(const std::optional<QPointF>& scenePosition);
    void inputPlaced(int serial, bool inPage);
    // Whether the user has just acted in the page itself; `done` gets the
    // answer, later when the page has not been asked yet.
    void withUserHand(std::function<void(bool)> done);
    bool userHandNow() const;
    void flushWaiting(bool inPage);
    void forgetOldLoads();
    void refuse(const char* what);
    void barChanged();
    void armWatchdog(const QUrl& url);
    void committed();
    void showError(bool offline);
    void runScript(const QString& script, int world, std::function<void(const QVariant&)> done);
    void editPage(int action);
    void readThemeColour();
    void themeTold();
    void watchNetwork();

    Options options_;
    CinemaProfile* profile_ = nullptr;
    platform::Workspace* workspace_ = nullptr;
    QSettings* defaults_ = nullptr;
    std::unique_ptr<QQmlEngine> engine_;
    QQmlWebChannel* channel_ = nullptr;
    CinemaBridge* bridge_ = nullptr;
    Downloads* downloads_ = nullptr;
    QPointer<QQuickWindow> window_;
    QPointer<QObject> view_;
    std::optional<QUrl> failedPage_;
    // "Повторить" was pressed on the error page; the next error page says
    // that it tried.
    bool retried_ = false;
    bool pageShown_ = false;
    QTimer watchdog_;
    QUrl watchedUrl_;
    QColor background_;
    // The page tells of theme changes as often as it likes: one read at a
    // time, and changes told meanwhile give one more read after it.
    bool readingTheme_ = false;
    bool themeChangedSince_ = false;
    QString title_;
    int nextScript_ = 0;
    QHash<int, std::function<void(const QVariant&)>> scripts_;
    QElapsedTimer clock_;
    Input input_;
    QList<std::function<void(bool)>> waiting_;
    QTimer waitLimit_;
    // Where the user's recent acts went (by serial): to the page itself or
    // not.
    QHash<int, bool> placed_;
    // Addresses the page itself loaded right after one of the user's acts:
    // a download from one of them was asked for when that act went to the
    // page itself.
    struct HandLoad {
        qint64 at = 0;
        int serial = 0;
    };
    QHash<QUrl, HandLoad> handLoads_;
};

}  // namespace vesk
