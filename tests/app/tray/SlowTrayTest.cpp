// A desktop's panel that answers slowly, or not at all for a while (flooded
// by other programs, or stalled): the tray item's click never waits for it.
// Whether a tray shows the item is known from what the watcher said and
// signalled before, so a click opens the popover while the watcher's
// answers are held back. The bus is the test's own; the panel runs on a
// thread and a connection of its own, as a process would, and the click
// comes from a third connection, as the bar's own process sends it.
#include "tray/ConnectionUI.h"

#include "TrayOnBus.h"

#include "systray/LinuxStatusItem.h"
#include "systray/StatusNotifierItem.h"
#include "tray/PopoverPlacement.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>

using namespace vesk;
using namespace Qt::StringLiterals;

namespace {

class SlowTray : public test::TrayOnBus {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TrayOnBus::SetUp());
        ASSERT_TRUE(panel.start());
        startProgram(u"slow-program"_s);
        service = itemInTray(panel);
        ASSERT_FALSE(service.isEmpty()) << "the item is not in the tray";
    }
    void TearDown() override {
        panel.resume();
        TrayOnBus::TearDown();
    }

    // The bar's click, sent by the bar's process, which does not wait.
    void click(QPoint at) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, u"/StatusNotifierItem"_s, u"org.kde.StatusNotifierItem"_s, u"Activate"_s);
        call << at.x() << at.y();
        clicker.send(call);
    }

    test::TrayPanel panel{bus.address, u"slow-panel"_s};
    QDBusConnection clicker = bus.connection(u"slow-bar"_s);
    QString service;
};

}  // namespace

// The watcher stops answering; the item is clicked: the popover opens, and
// closes at the next click, while the watcher's answers are still held
// back; the tray is still taken to be there.
TEST_F(SlowTray, TheItemsClickOpensThePopoverWhileTheWatcherHoldsItsAnswers) {
    panel.hold();
    // Another program's question to the watcher, asked before the click:
    // while it is unanswered, so is any the click could ask.
    QDBusConnection looker = bus.connection(u"slow-looker"_s);
    QDBusMessage get = QDBusMessage::createMethodCall(
        u"org.kde.StatusNotifierWatcher"_s, u"/StatusNotifierWatcher"_s,
        u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << u"org.kde.StatusNotifierWatcher"_s << u"IsStatusNotifierHostRegistered"_s;
    const QDBusPendingCall probe = looker.asyncCall(get, 600000);
    const QPoint at(700, 5);
    click(at);
    ASSERT_TRUE(quelt::test::waitFor([&] { return ui->isShown(); }, 10000))
        << "the click opened nothing";
    EXPECT_FALSE(probe.isFinished()) << "the watcher answered before the popover opened";
    EXPECT_TRUE(ui->hasTray());
    // Opened as from the tray: under the click.
    EXPECT_EQ(ui->placement().top(), at.y() + 1 + PopoverPlacement::gap);
    EXPECT_FALSE(probe.isFinished());
    click(at);
    EXPECT_TRUE(quelt::test::waitFor([&] { return !ui->isShown(); }, 10000));
    panel.resume();
    EXPECT_TRUE(quelt::test::waitFor([&] { return probe.isFinished(); }, 10000));
    // Once the watcher answers again, the tray is still there and the item
    // opens as before.
    click(QPoint(700, 5));
    EXPECT_TRUE(quelt::test::waitFor([&] { return ui->isShown(); }, 10000));
    EXPECT_TRUE(ui->hasTray());
}

// The item's end (the program quits) does not wait for the bus either: the
// name is given back without an answer being awaited, and the watcher sees
// it go once it answers again.
TEST_F(SlowTray, TheItemEndsWithoutWaitingForTheBus) {
    panel.hold();
    ui.reset();
    QDBusConnection looker = bus.connection(u"slow-looker"_s);
    EXPECT_TRUE(quelt::test::waitFor(
        [&] { return !looker.interface()->isServiceRegistered(service).value(); }, 10000))
        << "the item's name stayed on the bus";
    panel.resume();
}
