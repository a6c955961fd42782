// The program's item in a tray that speaks the StatusNotifierItem protocol
// (Plasma, the GNOME extensions, the wlroots bars, and most trays on
// Wayland): an object on the session bus that the tray's watcher is told
// of, and that the tray reads the picture, tooltip and menu from and calls
// on a click. Unlike the tray support of Qt itself it keeps the position the
// tray gives with a click, so the popover can open by the item. A tray that
// starts again (a restarted panel) is told of the item again.
#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

class QAction;
class QDBusServiceWatcher;

namespace vesk::platform {

class DBusMenuExporter;

class StatusNotifierItem final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ emptyText)
    Q_PROPERTY(QString IconName READ emptyText)
    Q_PROPERTY(QList<vesk::platform::StatusNotifierItem::Pixmap> IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyText)
    Q_PROPERTY(QList<vesk::platform::StatusNotifierItem::Pixmap> OverlayIconPixmap READ noPixmap)
    Q_PROPERTY(QString AttentionIconName READ emptyText)
    Q_PROPERTY(QList<vesk::platform::StatusNotifierItem::Pixmap> AttentionIconPixmap READ noPixmap)
    Q_PROPERTY(QString AttentionMovieName READ emptyText)
    Q_PROPERTY(vesk::platform::StatusNotifierItem::ToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    // One size of a picture: (iiay), ARGB32 pixels in network byte order.
    struct Pixmap {
        int width = 0;
        int height = 0;
        QByteArray bytes;
    };
    // The tooltip: (sa(iiay)ss), an icon name, pictures, a title and a
    // longer text.
    struct ToolTip {
        QString iconName;
        QList<Pixmap> pixmaps;
        QString title;
        QString text;
    };

    static constexpr auto watcherService = "org.kde.StatusNotifierWatcher";
    static constexpr auto watcherPath = "/StatusNotifierWatcher";
    static constexpr auto itemPath = "/StatusNotifierItem";
    static constexpr auto menuPath = "/MenuBar";

    // An item on `bus`, not yet on it: start() puts it there.
    explicit StatusNotifierItem(QDBusConnection bus, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Whether the bus has said yet if a watcher runs: it is asked once at
    // the item's making, without waiting, and the watcher's name is
    // followed afterwards. Until it says, watcherChanged() has not been
    // emitted and watcherUp() is false.
    bool watcherKnown() const { return watcherKnown_; }
    // Whether a watcher runs now, as the bus last told.
    bool watcherUp() const { return watcherUp_; }
    // Whether a tray shows the items that the watcher is told of: the
    // watcher runs and has not said that no host registered with it. Kept
    // from the watcher's answers and signals, never asked on the spot: a
    // slow or flooded panel must not stall the click that reads it.
    bool hostRuns() const { return watcherUp_ && hostRegistered_; }

    // Exports the item and its menu under a bus name of its own, and tells
    // the watcher, now and whenever a watcher starts again. False when the
    // bus refused the object or the name.
    bool start();
    // The bus name the item is known by.
    QString serviceName() const { return service_; }

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& text);
    void setMenu(const QList<QAction*>& actions);

    // The pictures a tray is given for an icon: each size it has drawn,
    // or the common tray sizes when it has none of its own.
    static QList<Pixmap> pixmapsOf(const QIcon& icon);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const;
    QString title() const;
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString emptyText() const { return {}; }
    QList<Pixmap> iconPixmap() const { return pixmaps_; }
    QList<Pixmap> noPixmap() const { return {}; }
    ToolTip toolTip() const { return {{}, {}, toolTip_, {}}; }
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(QString::fromLatin1(menuPath)); }

public Q_SLOTS:
    // The tray's calls, with where on the screen they happened.
    Q_SCRIPTABLE void Activate(int x, int y);
    Q_SCRIPTABLE void SecondaryActivate(int x, int y);
    Q_SCRIPTABLE void ContextMenu(int x, int y);
    Q_SCRIPTABLE void Scroll(int delta, const QString& orientation);

signals:
    Q_SCRIPTABLE void NewTitle();
    Q_SCRIPTABLE void NewIcon();
    Q_SCRIPTABLE void NewAttentionIcon();
    Q_SCRIPTABLE void NewOverlayIcon();
    Q_SCRIPTABLE void NewToolTip();
    Q_SCRIPTABLE void NewStatus(const QString& status);

    // The primary click, at `at` on the screen.
    void activated(QPoint at);
    // The tray asks the program to show its menu itself, at `at`.
    void contextMenuRequested(QPoint at);
    // The tray is about to show the menu: the owner brings its entries up
    // to date.
    void menuAboutToShow();
    // The bus first said whether a watcher runs, or a watcher took its name
    // on the bus (`runs`; the item, once started, has told it of itself) or
    // left it.
    void watcherChanged(bool runs);

private Q_SLOTS:
    // The watcher's signals of its hosts. Anyone on the bus can send a
    // signal of that name: only the watcher's own count.
    void hostRegistered(const QDBusMessage& message);
    void hostUnregistered(const QDBusMessage& message);

private:
    void registerWithWatcher();
    // Asks the watcher whether a host registered, without waiting; one
    // question at a time, a question wanted meanwhile asked once after it.
    void askForHost();
    // The watcher's name has `owner` now (its unique name; empty: none).
    void watcherOwnedBy(const QString& owner);
    // Asks the bus whether a watcher runs, without waiting.
    void askForWatcher();

    QDBusConnection bus_;
    QString service_;
    bool started_ = false;
    bool watcherKnown_ = false;
    bool watcherUp_ = false;
    // Until the watcher says otherwise a host is taken to run: the panels
    // that keep a watcher draw its items themselves.
    bool hostRegistered_ = true;
    // The watcher's unique name on the bus, while one runs.
    QString watcherOwner_;
    // Counts what the watcher said or signalled of its hosts: an answer to
    // a question asked before the count moved is old news.
    int hostNews_ = 0;
    // A question to the watcher is on its way; another is wanted after it.
    bool asking_ = false;
    bool askAgain_ = false;
    DBusMenuExporter* menu_;
    QDBusServiceWatcher* watcher_;
    QList<Pixmap> pixmaps_;
    QString toolTip_;
};

const QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierItem::Pixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierItem::Pixmap& pixmap);
const QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierItem::ToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierItem::ToolTip& tip);

}  // namespace vesk::platform

Q_DECLARE_METATYPE(vesk::platform::StatusNotifierItem::Pixmap)
Q_DECLARE_METATYPE(vesk::platform::StatusNotifierItem::ToolTip)
