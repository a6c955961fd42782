#include "StatusNotifierItem.h"

#include "TrayLog.h"

#include "DBusMenuExporter.h"

#include <QCoreApplication>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QtEndian>

#include <atomic>

using namespace Qt::StringLiterals;

namespace vesk::platform {

namespace {

// The sizes trays draw items at, for an icon that has none of its own.
constexpr int commonTraySides[] = {16, 22, 24, 32, 48};

std::atomic<int> itemsMade{0};

}  // namespace

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QObject* parent)
    : QObject(parent),
      bus_(std::move(bus)),
      service_(u"org.kde.StatusNotifierItem-%1-%2"_s.arg(QCoreApplication::applicationPid())
                   .arg(++itemsMade)),
      menu_(new DBusMenuExporter(this)),
      watcher_(new QDBusServiceWatcher(QString::fromLatin1(watcherService), bus_,
                                       QDBusServiceWatcher::WatchForOwnerChange, this)) {
    static const bool registered = [] {
        qDBusRegisterMetaType<Pixmap>();
        qDBusRegisterMetaType<QList<Pixmap>>();
        qDBusRegisterMetaType<ToolTip>();
        return true;
    }();
    (void)registered;
    DBusMenuExporter::registerTypes();
    connect(menu_, &DBusMenuExporter::aboutToShow, this, &StatusNotifierItem::menuAboutToShow);
    // A watcher that starts (again: the panel was restarted) knows no item
    // yet: it is told of this one.
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                // The name's news is newer than any answer still on its way.
                watcherKnown_ = true;
                watcherOwnedBy(owner);
            });
    // Any sender's, told apart by the slots: naming the watcher's name would
    // have the bus asked for its owner, and waited for, here.
    const QString path = QString::fromLatin1(watcherPath);
    const QString interface = QString::fromLatin1(watcherService);
    bus_.connect({}, path, interface, u"StatusNotifierHostRegistered"_s, this,
                 SLOT(hostRegistered(QDBusMessage)));
    bus_.connect({}, path, interface, u"StatusNotifierHostUnregistered"_s, this,
                 SLOT(hostUnregistered(QDBusMessage)));
    askForWatcher();
}

StatusNotifierItem::~StatusNotifierItem() {
    if (!started_) return;
    bus_.unregisterObject(QString::fromLatin1(menuPath));
    bus_.unregisterObject(QString::fromLatin1(itemPath));
    // The watcher sees the name go and drops the item from the tray. Not
    // waited for: at the program's end the bus may be slow, and the name
    // goes with the connection anyway.
    QDBusMessage release =
        QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                       u"org.freedesktop.DBus"_s, u"ReleaseName"_s);
    release << service_;
    bus_.send(release);
}

void StatusNotifierItem::askForWatcher() {
    if (!bus_.isConnected()) {
        // No bus, no watcher: said at once, as the bus would.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (watcherKnown_) return;
                watcherKnown_ = true;
                emit watcherChanged(false);
            },
            Qt::QueuedConnection);
        return;
    }
    QDBusMessage ask =
        QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                       u"org.freedesktop.DBus"_s, u"GetNameOwner"_s);
    ask << QString::fromLatin1(watcherService);
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(ask), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending] {
        pending->deleteLater();
        // The watcher's name came or went since: that news holds.
        if (watcherKnown_) return;
        const QDBusPendingReply<QString> reply = *pending;
        watcherKnown_ = true;
        // No owner is an error of its own (NameHasNoOwner).
        watcherOwnedBy(reply.isValid() ? reply.value() : QString());
    });
}

void StatusNotifierItem::watcherOwnedBy(const QString& owner) {
    watcherOwner_ = owner;
    watcherUp_ = !owner.isEmpty();
    ++hostNews_;
    hostRegistered_ = true;
    if (watcherUp_) {
        askForHost();
        registerWithWatcher();
    }
    emit watcherChanged(watcherUp_);
}

void StatusNotifierItem::askForHost() {
    // A flood of signals asks once more, not once each: the answer that
    // comes after them all says how things stand.
    if (asking_) {
        askAgain_ = true;
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath),
        u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << QString::fromLatin1(watcherService) << u"IsStatusNotifierHostRegistered"_s;
    asking_ = true;
    askAgain_ = false;
    const int news = hostNews_;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending, news] {
        pending->deleteLater();
        asking_ = false;
        if (askAgain_ && watcherUp_) {
            askForHost();
            return;
        }
        // A signal since, or another watcher, knows better.
        if (news != hostNews_) return;
        const QDBusPendingReply<QDBusVariant> reply = *pending;
        // A watcher that cannot say is taken at its word of running.
        if (reply.isValid()) hostRegistered_ = reply.value().variant().toBool();
    });
}

void StatusNotifierItem::hostRegistered(const QDBusMessage& message) {
    if (watcherOwner_.isEmpty() || message.service() != watcherOwner_) return;
    ++hostNews_;
    hostRegistered_ = true;
    askAgain_ = false;
}

void StatusNotifierItem::hostUnregistered(const QDBusMessage& message) {
    if (watcherOwner_.isEmpty() || message.service() != watcherOwner_) return;
    // Another host may still be there: the watcher says.
    askForHost();
}

bool StatusNotifierItem::start() {
    if (started_) return true;
    const auto exported = QDBusConnection::ExportScriptableSlots |
                          QDBusConnection::ExportScriptableSignals |
                          QDBusConnection::ExportAllProperties;
    if (!bus_.registerObject(QString::fromLatin1(itemPath), this, exported) ||
        !bus_.registerObject(QString::fromLatin1(menuPath), menu_, exported)) {
        qCWarning(logTray) << "the tray item's objects are taken on the bus";
        bus_.unregisterObject(QString::fromLatin1(itemPath));
        return false;
    }
    if (!bus_.registerService(service_)) {
        qCWarning(logTray) << "the tray item's bus name is taken:" << service_;
        bus_.unregisterObject(QString::fromLatin1(menuPath));
        bus_.unregisterObject(QString::fromLatin1(itemPath));
        return false;
    }
    started_ = true;
    registerWithWatcher();
    return true;
}

void StatusNotifierItem::registerWithWatcher() {
    if (!started_) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath),
        QString::fromLatin1(watcherService), u"RegisterStatusNotifierItem"_s);
    call << service_;
    // Never waited for: the watcher may be slow to answer, or answer never.
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [pending] {
        pending->deleteLater();
        const QDBusPendingReply<> reply = *pending;
        if (reply.isError() && reply.error().type() != QDBusError::ServiceUnknown)
            qCWarning(logTray) << "the tray did not take the item:" << reply.error().message();
    });
}

QString StatusNotifierItem::id() const {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? u"vesk"_s : name;
}

QString StatusNotifierItem::title() const {
    return u"Vesk"_s;
}

QList<StatusNotifierItem::Pixmap> StatusNotifierItem::pixmapsOf(const QIcon& icon) {
    QList<Pixmap> out;
    if (icon.isNull()) return out;
    QList<QSize> sizes = icon.availableSizes();
    if (sizes.isEmpty())
        for (const int side : commonTraySides) sizes.append(QSize(side, side));
    for (const QSize& size : std::as_const(sizes)) {
        // Pixels as they are: a tray scales the picture to its own size.
        const QImage image =
            icon.pixmap(size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) continue;
        Pixmap pixmap{image.width(), image.height(), {}};
        pixmap.bytes.resize(qsizetype(image.width()) * image.height() * 4);
        auto* to = reinterpret_cast<quint32*>(pixmap.bytes.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                to[qsizetype(y) * image.width() + x] = qToBigEndian(line[x]);
        }
        out.append(std::move(pixmap));
    }
    return out;
}

void StatusNotifierItem::setIcon(const QIcon& icon) {
    pixmaps_ = pixmapsOf(icon);
    emit NewIcon();
}

void StatusNotifierItem::setToolTip(const QString& text) {
    if (toolTip_ == text) return;
    toolTip_ = text;
    emit NewToolTip();
}

void StatusNotifierItem::setMenu(const QList<QAction*>& actions) {
    menu_->setActions(actions);
}

void StatusNotifierItem::Activate(int x, int y) {
    emit activated(QPoint(x, y));
}

void StatusNotifierItem::SecondaryActivate(int, int) {
    // A middle click means nothing here.
}

void StatusNotifierItem::ContextMenu(int x, int y) {
    emit contextMenuRequested(QPoint(x, y));
}

void StatusNotifierItem::Scroll(int, const QString&) {
    // Scrolling over the item changes nothing.
}

const QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierItem::Pixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierItem::Pixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierItem::ToolTip& tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierItem::ToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

}  // namespace vesk::platform
