// The program's own tray item in a tray that speaks the StatusNotifierItem
// protocol, on a message bus of the test's own: a watcher and tray host
// played by the test, on a bus connection and a thread of their own as
// another process's would be. The tray clicks the item where the user
// clicked, reads the picture, tooltip and menu, opens the menu and chooses
// its entries over com.canonical.dbusmenu, and restarts as a panel does.
#include "PrivateBus.h"
#include "TrayPanel.h"
#include "Wait.h"

#include "systray/DBusMenuExporter.h"
#include "systray/LinuxStatusItem.h"
#include "systray/StatusNotifierItem.h"

#include <QAction>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>

#include <atomic>
#include <iostream>
#include <memory>
#include <thread>

using namespace vesk;
using namespace vesk::test;
using quelt::test::waitFor;
using namespace Qt::StringLiterals;
using platform::DBusMenuExporter;
using platform::LinuxStatusItem;
using platform::StatusNotifierItem;

namespace {

// A reply of a call the tray makes to the item, waited for while the
// program's thread goes on.
QDBusMessage ask(QDBusConnection& tray, const QString& service, const QString& path,
                 const QString& interface, const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    QDBusPendingCall pending = tray.asyncCall(call, 30000);
    waitFor([&] { return pending.isFinished(); }, 30000);
    return pending.reply();
}

QVariant property(QDBusConnection& tray, const QString& service, const QString& path,
                  const QString& interface, const QString& name) {
    const QDBusMessage reply =
        ask(tray, service, path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s, {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

QIcon someIcon() {
    QImage image(22, 22, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(4, 4, 14, 14), QColor(10, 20, 30));
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

class StatusNotifierItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
        tray = bus.connection(u"sni-tray"_s);
        ASSERT_TRUE(tray.isConnected());
    }

    // The entries of the menu as the tray reads them: (id, properties).
    QList<DBusMenuExporter::LayoutItem> menuEntries(const QString& service) {
        const QDBusMessage reply = ask(tray, service, u"/MenuBar"_s, u"com.canonical.dbusmenu"_s,
                                       u"GetLayout"_s, {0, -1, QStringList()});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) return {};
        DBusMenuExporter::LayoutItem root;
        reply.arguments().at(1).value<QDBusArgument>() >> root;
        return root.children;
    }
    QDBusMessage menuCall(const QString& service, const QString& method,
                          const QVariantList& arguments) {
        return ask(tray, service, u"/MenuBar"_s, u"com.canonical.dbusmenu"_s, method, arguments);
    }
    QDBusMessage itemCall(const QString& service, const QString& method,
                          const QVariantList& arguments) {
        return ask(tray, service, u"/StatusNotifierItem"_s, u"org.kde.StatusNotifierItem"_s, method,
                   arguments);
    }

    PrivateBus bus;
    QDBusConnection tray{QString()};
};

}  // namespace

// The tray's click comes with where the user clicked: the item says so,
// click after click; the tray reads the picture and the tooltip it was given.
TEST_F(StatusNotifierItemTest, AClickCarriesItsPlaceOnTheScreen) {
    TrayPanel panel(bus.address, u"sni-panel-1"_s);
    ASSERT_TRUE(panel.start());
    LinuxStatusItem item(bus.connection(u"sni-program-1"_s));
    ASSERT_TRUE(waitFor([&] { return item.notifierItem() != nullptr; }, 10000))
        << "a watcher runs: the program's own item";
    EXPECT_TRUE(item.isAvailable());
    EXPECT_EQ(item.activationPoint(), std::nullopt) << "no click yet";
    item.setIcon(someIcon());
    item.setToolTip(u"Vesk — подключено"_s);
    item.show();
    const QString service = item.notifierItem()->serviceName();
    ASSERT_TRUE(waitFor([&] { return panel.items().contains(service); }, 10000));

    const QString sni = u"org.kde.StatusNotifierItem"_s;
    const QString path = u"/StatusNotifierItem"_s;
    EXPECT_EQ(property(tray, service, path, sni, u"Status"_s).toString(), u"Active"_s);
    EXPECT_EQ(property(tray, service, path, sni, u"Category"_s).toString(), u"ApplicationStatus"_s);
    EXPECT_EQ(property(tray, service, path, sni, u"ItemIsMenu"_s), QVariant(false));
    EXPECT_EQ(property(tray, service, path, sni, u"Menu"_s).value<QDBusObjectPath>().path(),
              u"/MenuBar"_s);
    QList<StatusNotifierItem::Pixmap> pixmaps;
    property(tray, service, path, sni, u"IconPixmap"_s).value<QDBusArgument>() >> pixmaps;
    ASSERT_EQ(pixmaps.size(), 1);
    EXPECT_EQ(pixmaps.first().width, 22);
    ASSERT_EQ(pixmaps.first().bytes.size(), 22 * 22 * 4);
    // ARGB in network byte order: the square's opaque dark blue at (10, 10).
    EXPECT_EQ(pixmaps.first().bytes.mid((10 * 22 + 10) * 4, 4), QByteArray("\xff\x0a\x14\x1e", 4));
    StatusNotifierItem::ToolTip tip;
    property(tray, service, path, sni, u"ToolTip"_s).value<QDBusArgument>() >> tip;
    EXPECT_EQ(tip.title, u"Vesk — подключено"_s);

    QSignalSpy clicks(&item, &platform::StatusItem::activated);
    for (const QPoint at : {QPoint(1250, 12), QPoint(30, 740), QPoint(0, 0)}) {
        SCOPED_TRACE(at.x());
        std::optional<QPoint> seen;
        const auto c = QObject::connect(&item, &platform::StatusItem::activated,
                                        [&] { seen = item.activationPoint(); });
        itemCall(service, u"Activate"_s, {at.x(), at.y()});
        EXPECT_TRUE(waitFor([&] { return seen.has_value(); }, 30000));
        QObject::disconnect(c);
        EXPECT_EQ(seen, at) << "read while the click is handled";
    }
    EXPECT_EQ(clicks.count(), 3);
    // A middle click and a scroll are no primary click.
    itemCall(service, u"SecondaryActivate"_s, {5, 5});
    itemCall(service, u"Scroll"_s, {120, u"vertical"_s});
    EXPECT_EQ(clicks.count(), 3);
}

// The menu the tray draws: the entries in order, as they are when it opens
// (the owner updates them then), and a chosen entry runs its action; a
// disabled one and a separator run nothing.
TEST_F(StatusNotifierItemTest, TheMenuIsReadAndChosenOverTheBus) {
    TrayPanel panel(bus.address, u"sni-panel-2"_s);
    ASSERT_TRUE(panel.start());
    LinuxStatusItem item(bus.connection(u"sni-program-2"_s));
    ASSERT_TRUE(waitFor([&] { return item.notifierItem() != nullptr; }, 10000));
    QAction show(u"Показать «Связь»"_s), toggle(u"Подключить"_s), quit(u"Выйти из &Vesk"_s);
    toggle.setEnabled(false);
    int shown = 0, toggled = 0, quitted = 0;
    QObject::connect(&show, &QAction::triggered, [&] { ++shown; });
    QObject::connect(&toggle, &QAction::triggered, [&] { ++toggled; });
    QObject::connect(&quit, &QAction::triggered, [&] { ++quitted; });
    item.setMenu({&show, &toggle, nullptr, &quit});
    item.show();
    const QString service = item.notifierItem()->serviceName();
    ASSERT_TRUE(waitFor([&] { return panel.items().contains(service); }, 10000));

    QList<DBusMenuExporter::LayoutItem> entries = menuEntries(service);
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].properties.value(u"label"_s).toString(), u"Показать «Связь»"_s);
    EXPECT_EQ(entries[1].properties.value(u"label"_s).toString(), u"Подключить"_s);
    EXPECT_EQ(entries[1].properties.value(u"enabled"_s), QVariant(false));
    EXPECT_EQ(entries[2].properties.value(u"type"_s).toString(), u"separator"_s);
    EXPECT_EQ(entries[3].properties.value(u"label"_s).toString(), u"Выйти из _Vesk"_s);

    // The tray opens the menu: the owner brings the entries up to date
    // first, and the tray reads them as they now are.
    QObject::connect(&item, &platform::StatusItem::menuAboutToShow, [&] {
        toggle.setText(u"Отключить"_s);
        toggle.setEnabled(true);
    });
    const QDBusMessage opened = menuCall(service, u"AboutToShow"_s, {0});
    ASSERT_EQ(opened.type(), QDBusMessage::ReplyMessage) << opened.errorMessage().toStdString();
    EXPECT_EQ(opened.arguments().value(0), QVariant(true)) << "the tray must read them again";
    entries = menuEntries(service);
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[1].properties.value(u"label"_s).toString(), u"Отключить"_s);
    EXPECT_EQ(entries[1].properties.value(u"enabled"_s), QVariant(true));

    const auto click = [&](int id) {
        return menuCall(service, u"Event"_s,
                        {id, u"clicked"_s, QVariant::fromValue(QDBusVariant(QString())), 0u});
    };
    click(entries[1].id);
    EXPECT_TRUE(waitFor([&] { return toggled == 1; }, 30000));
    click(entries[3].id);
    EXPECT_TRUE(waitFor([&] { return quitted == 1; }, 30000));
    toggle.setEnabled(false);
    click(entries[1].id);
    click(entries[2].id);
    click(entries[0].id);
    EXPECT_TRUE(waitFor([&] { return shown == 1; }, 30000));
    EXPECT_EQ(toggled, 1) << "a disabled entry runs nothing";
    EXPECT_EQ(quitted, 1);
}

// The panel restarts (its watcher leaves the bus and comes back, knowing no
// item): the item is in the tray again, and clicks still carry their place.
TEST_F(StatusNotifierItemTest, ARestartedTrayGetsTheItemAgain) {
    auto panel = std::make_unique<TrayPanel>(bus.address, u"sni-panel-3"_s);
    ASSERT_TRUE(panel->start());
    LinuxStatusItem item(bus.connection(u"sni-program-3"_s));
    ASSERT_TRUE(waitFor([&] { return item.notifierItem() != nullptr; }, 10000));
    item.setIcon(someIcon());
    item.show();
    const QString service = item.notifierItem()->serviceName();
    ASSERT_TRUE(waitFor([&] { return panel->items().contains(service); }, 10000));

    panel.reset();
    EXPECT_TRUE(waitFor([&] { return !item.isAvailable(); }, 10000));
    panel = std::make_unique<TrayPanel>(bus.address, u"sni-panel-3b"_s);
    ASSERT_TRUE(panel->start());
    EXPECT_TRUE(waitFor([&] { return panel->items().contains(service); }, 10000))
        << "the item told the new watcher of itself";
    EXPECT_TRUE(item.isAvailable());

    QSignalSpy clicks(&item, &platform::StatusItem::activated);
    itemCall(service, u"Activate"_s, {700, 5});
    ASSERT_TRUE(waitFor([&] { return clicks.count() == 1; }, 30000));
    EXPECT_EQ(item.activationPoint(), QPoint(700, 5));
}

// Without a watcher on the bus the item is Qt's own tray icon (the XEmbed
// tray's), which tells no place of a click.
TEST_F(StatusNotifierItemTest, WithoutAWatcherItIsQtsTrayIcon) {
    LinuxStatusItem item(bus.connection(u"sni-program-4"_s));
    EXPECT_TRUE(waitFor([&] { return item.trayIcon() != nullptr; }, 10000));
    EXPECT_EQ(item.notifierItem(), nullptr);
    EXPECT_EQ(item.activationPoint(), std::nullopt);
}

// The bus itself stalls (its daemon stopped, as on a machine that swaps)
// while the program makes its item: the item is made without an answer,
// and is in the tray once the bus runs again.
TEST_F(StatusNotifierItemTest, TheItemIsMadeWhileTheBusStallsAndReachesTheTrayAfter) {
    TrayPanel panel(bus.address, u"sni-panel-5"_s);
    ASSERT_TRUE(panel.start());
    QDBusConnection program = bus.connection(u"sni-program-5"_s);
    ASSERT_TRUE(program.isConnected());
    bus.stall();
    LinuxStatusItem item(program);
    item.setIcon(someIcon());
    item.show();
    EXPECT_EQ(item.notifierItem(), nullptr) << "the bus has not answered yet";
    EXPECT_EQ(item.trayIcon(), nullptr) << "no stand-in either, until the bus says";
    bus.resume();
    ASSERT_TRUE(waitFor([&] { return item.notifierItem() != nullptr; }, 10000));
    const QString service = item.notifierItem()->serviceName();
    EXPECT_TRUE(waitFor([&] { return panel.items().contains(service); }, 10000));
    EXPECT_EQ(item.trayIcon(), nullptr);
    EXPECT_TRUE(item.isAvailable());
}

// The panel's host leaves and comes back, and the watcher signals it: the
// item goes by what the watcher says. The same signals from another
// program, which anyone on the bus can send, change nothing.
TEST_F(StatusNotifierItemTest, OnlyTheWatchersOwnSignalsOfItsHostCount) {
    TrayPanel panel(bus.address, u"sni-panel-7"_s);
    ASSERT_TRUE(panel.start());
    LinuxStatusItem item(bus.connection(u"sni-program-7"_s));
    ASSERT_TRUE(waitFor([&] { return item.notifierItem() != nullptr; }, 10000));
    item.show();
    const QString service = item.notifierItem()->serviceName();
    ASSERT_TRUE(waitFor([&] { return panel.items().contains(service); }, 10000));
    ASSERT_TRUE(item.isAvailable());

    QDBusConnection other = bus.connection(u"sni-pretender"_s);
    const auto signal = [&](const QString& name) {
        other.send(QDBusMessage::createSignal(u"/StatusNotifierWatcher"_s,
                                              u"org.kde.StatusNotifierWatcher"_s, name));
    };
    // What another program's signals would have done is seen once the item
    // answers a call sent after them, and the watcher one sent after that:
    // any question the item asked meanwhile has reached the watcher.
    const auto takenIn = [&] {
        return property(other, service, u"/StatusNotifierItem"_s, u"org.kde.StatusNotifierItem"_s,
                        u"Id"_s)
                   .isValid() &&
               property(other, u"org.kde.StatusNotifierWatcher"_s, u"/StatusNotifierWatcher"_s,
                        u"org.kde.StatusNotifierWatcher"_s, u"ProtocolVersion"_s)
                   .isValid();
    };

    panel.setHostRegistered(false);
    EXPECT_TRUE(waitFor([&] { return !item.isAvailable(); }, 10000)) << "the host left";
    signal(u"StatusNotifierHostRegistered"_s);
    ASSERT_TRUE(takenIn());
    EXPECT_FALSE(item.isAvailable()) << "another program's word that a host came";

    panel.setHostRegistered(true);
    EXPECT_TRUE(waitFor([&] { return item.isAvailable(); }, 10000)) << "the host came back";
    const int asked = panel.hostQuestions();
    signal(u"StatusNotifierHostUnregistered"_s);
    ASSERT_TRUE(takenIn());
    EXPECT_TRUE(item.isAvailable());
    EXPECT_EQ(panel.hostQuestions(), asked) << "another program's word asks the watcher nothing";
}

// A flood of "host unregistered" signals, first from another program, then
// from the watcher itself: the item answers the tray's calls throughout;
// another program's signals make it ask the watcher nothing, and the
// watcher's own make it ask once at a time, not once each.
TEST_F(StatusNotifierItemTest, AFloodOfHostSignalsLeavesTheItemAnswering) {
    const QString panelName = u"sni-panel-6"_s;
    TrayPanel panel(bus.address, panelName);
    ASSERT_TRUE(panel.start());
    LinuxStatusItem item(bus.connection(u"sni-program-6"_s));
    ASSERT_TRUE(waitFor([&] { return item.notifierItem() != nullptr; }, 10000));
    QAction show(u"Показать «Связь»"_s);
    item.setMenu({&show});
    item.show();
    const QString service = item.notifierItem()->serviceName();
    // The item asks whether a host registered before it registers.
    ASSERT_TRUE(waitFor([&] { return panel.items().contains(service); }, 10000));
    const int asked = panel.hostQuestions();
    EXPECT_EQ(asked, 1);

    constexpr int flood = 100000;
    QDBusMessage unregistered =
        QDBusMessage::createSignal(u"/StatusNotifierWatcher"_s, u"org.kde.StatusNotifierWatcher"_s,
                                   u"StatusNotifierHostUnregistered"_s);
    // By the time the call `from` sends after its flood is answered, the
    // item has taken in every signal before it; and by the time the
    // watcher answers the tray after that, every question the item sent it
    // meanwhile has reached it.
    const auto settled = [&](QDBusConnection from) {
        // A call the item's own thread answers, in turn with the signals
        // (the bus library answers a Ping by itself).
        QDBusMessage get = QDBusMessage::createMethodCall(
            service, u"/StatusNotifierItem"_s, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
        get << u"org.kde.StatusNotifierItem"_s << u"Id"_s;
        QDBusPendingCall pinged = from.asyncCall(get, 600000);
        if (!waitFor([&] { return pinged.isFinished(); }, 600000)) return false;
        const QVariant version =
            property(tray, u"org.kde.StatusNotifierWatcher"_s, u"/StatusNotifierWatcher"_s,
                     u"org.kde.StatusNotifierWatcher"_s, u"ProtocolVersion"_s);
        return pinged.reply().type() == QDBusMessage::ReplyMessage && version.isValid();
    };
    const struct Flood {
        const char* who;
        QDBusConnection from;
    } floods[] = {{"another program", bus.connection(u"sni-flooder"_s)},
                  {"the watcher", QDBusConnection(panelName)}};
    for (const auto& f : floods) {
        SCOPED_TRACE(f.who);
        ASSERT_TRUE(f.from.isConnected());
        std::atomic<int> sent{0};
        std::thread sender([&] {
            for (int i = 0; i < flood; ++i) {
                f.from.send(unregistered);
                ++sent;
            }
        });
        const auto joined = qScopeGuard([&] {
            if (sender.joinable()) sender.join();
        });
        ASSERT_TRUE(waitFor([&] { return sent >= flood / 10; }, 60000));
        // The tray reads the menu in the middle of the flood.
        QElapsedTimer clock;
        clock.start();
        const QDBusMessage layout = menuCall(service, u"GetLayout"_s, {0, -1, QStringList()});
        const qint64 answeredMs = clock.elapsed();
        EXPECT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
        // Far less than the 25 s the bus waits before it gives up: the item
        // answered, not the bus's timeout.
        EXPECT_LT(answeredMs, 20000) << "with " << sent << " of " << flood << " signals sent";
        std::cout << f.who << ": the menu read in " << answeredMs << " ms, " << sent.load()
                  << " signals sent by then\n";
        sender.join();
        ASSERT_TRUE(settled(f.from)) << "the flood's end never reached the item";
        if (f.from.name() != panelName) {
            EXPECT_EQ(panel.hostQuestions(), asked)
                << "another program's signals count for nothing";
        }
    }
    const int questions = panel.hostQuestions() - asked;
    std::cout << "questions to the watcher during the floods: " << questions << "\n";
    EXPECT_LT(questions, flood / 100) << "once at a time, not once a signal";
    EXPECT_TRUE(item.isAvailable()) << "the watcher's last answer: a host runs";
    const QList<DBusMenuExporter::LayoutItem> entries = menuEntries(service);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].properties.value(u"label"_s).toString(), u"Показать «Связь»"_s);
}

TEST(DBusMenuLabel, MnemonicsAreMarkedTheBusWay) {
    const struct {
        const char* text;
        const char* label;
    } rows[] = {
        {"Выйти", "Выйти"}, {"&Выйти", "_Выйти"}, {"R&&D", "R&D"}, {"snake_case", "snake__case"},
        {"end&", "end"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(DBusMenuExporter::label(QString::fromUtf8(r.text)), QString::fromUtf8(r.label))
            << r.text;
}
