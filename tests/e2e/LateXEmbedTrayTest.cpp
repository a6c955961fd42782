// The older X desktop tray (XEmbed) started after the program, on an X
// display and a session bus of the test's own where no StatusNotifierWatcher
// ever runs: the program's tray item is Qt's icon, which must go into the
// tray when it comes (Qt's own icon looks for a tray only when shown), and
// a real click on it (XTest) must open the popover by it.
#include "ConnectionParts.h"
#include "PrivateBus.h"
#include "PrivateDisplay.h"
#include "Wait.h"

#include "LinuxStatusItem.h"
#include "shell/AppLaunch.h"
#include "tray/ConnectionUI.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSystemTrayIcon>

#include <QtQml/qqmlextensionplugin.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(QueltDesignPlugin)

namespace {

using quelt::test::waitFor;
using vesk::ConnectionUI;
using vesk::platform::LinuxStatusItem;

QByteArray xDisplay;

// A left click at `at` as the user's mouse makes it.
bool clickAt(QPoint at) {
    Display* x = XOpenDisplay(xDisplay.constData());
    if (!x) return false;
    XTestFakeMotionEvent(x, -1, at.x(), at.y(), 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
    XSync(x, False);
    XCloseDisplay(x);
    return true;
}

TEST(LateXEmbedTray, TheIconGoesIntoATrayThatStartsAfterTheProgram) {
    vesk::test::ConnectionParts parts;
    parts.make();
    ASSERT_TRUE(parts.addSetup());
    ConnectionUI::Services services;
    services.quit = [] {};
    // The desktop's own tray item, as the program makes it.
    auto ui = std::make_unique<ConnectionUI>(*parts.model, nullptr, std::move(services));
    quelt::test::settle();
    auto& status = static_cast<LinuxStatusItem&>(ui->statusItem());
    ASSERT_EQ(status.notifierItem(), nullptr) << "no watcher on this bus";
    ASSERT_NE(status.trayIcon(), nullptr);
    EXPECT_FALSE(ui->hasTray());

    QProcess tray;
    tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer sinceTheTray;
    sinceTheTray.start();
    tray.start(QStringLiteral(VESK_FAKE_XEMBED_TRAY), {});
    QString output;
    static const QRegularExpression docked(
        QStringLiteral(R"(docked \d+ at (\d+),(\d+) (\d+)x(\d+))"));
    QRegularExpressionMatch where;
    ASSERT_TRUE(waitFor(
        [&] {
            output += QString::fromUtf8(tray.readAllStandardOutput());
            where = docked.match(output);
            return where.hasMatch() || tray.state() == QProcess::NotRunning;
        },
        30000))
        << "the icon never asked the tray to dock it: " << output.toStdString();
    ASSERT_TRUE(where.hasMatch()) << output.toStdString();
    EXPECT_LT(sinceTheTray.elapsed(), 10'000) << "in the tray as the tray comes";
    EXPECT_TRUE(ui->hasTray());
    const QRect icon(where.captured(1).toInt(), where.captured(2).toInt(),
                     where.captured(3).toInt(), where.captured(4).toInt());

    // Qt's icon maps itself once docked; the user clicks it.
    ASSERT_TRUE(waitFor([&] { return status.trayIcon()->geometry().isValid(); }, 10000));
    ASSERT_TRUE(clickAt(icon.center()));
    ASSERT_TRUE(waitFor([&] { return ui->isShown(); }, 10000)) << "the click opened nothing";
    // The tray is at the bottom of the screen: the popover stands above the
    // icon, over it.
    const QRect placed = ui->placement();
    EXPECT_LT(placed.bottom(), icon.top());
    EXPECT_LE(placed.left(), icon.center().x());
    EXPECT_GE(placed.right(), icon.center().x() - 1);
    ui->close();
    ui.reset();
    tray.terminate();
    tray.waitForFinished(5000);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    // A display and a session bus of this run alone: no tray of any kind
    // until the test starts one, whatever other tests run meanwhile.
    quelt::test::PrivateDisplay display;
    vesk::test::PrivateBus bus;
    if (display.name.isEmpty() || bus.address.isEmpty()) {
        std::fputs("Xvfb or dbus-daemon did not start\n", stderr);
        return 1;
    }
    xDisplay = display.name;
    qputenv("DISPLAY", display.name);
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address.toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    int code = 0;
    {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        vesk::chooseSceneGraph();
        code = RUN_ALL_TESTS();
    }
    return code;
}
