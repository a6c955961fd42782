// A program started before the desktop's tray (an autostart at login, `exec`
// in a sway configuration, racing the bar): no StatusNotifierWatcher is on
// the bus when the tray item is made. The item must go into the tray when
// the panel comes, leave Qt's stand-in icon for the program's own item, and
// a click in the tray must then open the popover by the click; a panel that
// goes and comes back is followed the same way. The bus is the test's own;
// the panel runs on a thread and a connection of its own, as a process
// would.
//
// Nothing in the item waits on a clock: how long the program ran before the
// panel came changes nothing, so the panel starts as soon as the program's
// start has settled, not after the eight seconds a user's bar may take.
#include "tray/ConnectionUI.h"

#include "TrayOnBus.h"

#include "systray/LinuxStatusItem.h"
#include "systray/StatusNotifierItem.h"
#include "tray/PopoverPlacement.h"

#include <QElapsedTimer>
#include <QSystemTrayIcon>

using namespace vesk;
using namespace Qt::StringLiterals;

namespace {

class LateTray : public test::TrayOnBus {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TrayOnBus::SetUp());
        ASSERT_TRUE(parts.addSetup());
    }

    void startProgram(const QString& connection) {
        TrayOnBus::startProgram(connection);
        quelt::test::settle();
    }
};

}  // namespace

TEST_F(LateTray, TheItemGoesIntoAPanelThatStartsAfterTheProgram) {
    startProgram(u"late-program-1"_s);
    ASSERT_TRUE(quelt::test::waitFor([&] { return status->trayIcon() != nullptr; }, 10000))
        << "Qt's icon stands in for an XEmbed tray";
    ASSERT_EQ(status->notifierItem(), nullptr) << "no watcher yet";
    EXPECT_FALSE(ui->hasTray());

    test::TrayPanel panel(bus.address, u"late-panel-1"_s);
    QElapsedTimer sinceThePanel;
    sinceThePanel.start();
    ASSERT_TRUE(panel.start());
    ASSERT_TRUE(quelt::test::waitFor([&] { return !panel.items().isEmpty(); }, 30000))
        << "the item never told the watcher of itself";
    EXPECT_LT(sinceThePanel.elapsed(), 10'000) << "registered as the watcher comes";
    ASSERT_NE(status->notifierItem(), nullptr);
    EXPECT_EQ(panel.items(), QStringList{status->notifierItem()->serviceName()});
    EXPECT_EQ(status->trayIcon(), nullptr) << "the stand-in left the tray";
    EXPECT_TRUE(ui->hasTray());

    // The user clicks the item on a top bar: the popover opens under the
    // click.
    const QPoint click(700, 5);
    panel.click(click);
    ASSERT_TRUE(quelt::test::waitFor([&] { return ui->isShown(); }, 10000));
    const int width = ui->placement().width();
    EXPECT_EQ(ui->placement().top(), click.y() + 1 + PopoverPlacement::gap);
    EXPECT_EQ(ui->placement().left(), click.x() + (1 - width) / 2);
    EXPECT_TRUE(screen.contains(ui->placement()));
}

// The panel ends (a bar restarted, or replaced by another): Qt's icon
// stands in while no watcher runs, and the next panel gets the program's
// own item again, once.
TEST_F(LateTray, APanelThatGoesAndComesBackIsFollowed) {
    auto panel = std::make_unique<test::TrayPanel>(bus.address, u"late-panel-2"_s);
    ASSERT_TRUE(panel->start());
    startProgram(u"late-program-2"_s);
    ASSERT_TRUE(quelt::test::waitFor([&] { return status->notifierItem() != nullptr; }, 10000));
    const QString service = status->notifierItem()->serviceName();
    ASSERT_TRUE(quelt::test::waitFor([&] { return panel->items().contains(service); }, 10000));
    EXPECT_EQ(status->trayIcon(), nullptr);

    panel.reset();
    ASSERT_TRUE(quelt::test::waitFor([&] { return status->trayIcon() != nullptr; }, 10000))
        << "no stand-in while no watcher runs";
    EXPECT_EQ(status->notifierItem(), nullptr);

    panel = std::make_unique<test::TrayPanel>(bus.address, u"late-panel-2b"_s);
    ASSERT_TRUE(panel->start());
    ASSERT_TRUE(quelt::test::waitFor([&] { return panel->items().contains(service); }, 10000));
    EXPECT_EQ(status->trayIcon(), nullptr);
    ASSERT_NE(status->notifierItem(), nullptr);
    EXPECT_EQ(status->notifierItem()->serviceName(), service) << "the same item, not a new one";
    // Told once: the watcher lists it once.
    quelt::test::settle();
    EXPECT_EQ(panel->items().count(service), 1);

    panel->click(QPoint(20, 760));
    ASSERT_TRUE(quelt::test::waitFor([&] { return ui->isShown(); }, 10000));
    EXPECT_TRUE(screen.contains(ui->placement()));
}
