// The popover on sway when sway is slow to answer its command socket: the
// click's popover shows where sway puts it without waiting for the answer,
// with a line in the log, and is put by the click once the answer comes;
// a sway that never answers leaves it shown, and closing it lets the
// socket go.
#include "CategoryLog.h"
#include "FakeSwaySocket.h"
#include "ScopedEnvironment.h"
#include "Wait.h"

#include "systray/SwayWindow.h"

#include <gtest/gtest.h>

#include <QWindow>

#include <chrono>
#include <functional>

using quelt::test::CategoryLog;
using quelt::test::FakeSwaySocket;
using quelt::test::ScopedEnvironment;
using quelt::test::waitFor;
using vesk::platform::SwayWindow;

namespace {

// One screen of 1366×768 with a bar of 28 px along its bottom: the room
// sway leaves beside it.
const QByteArray oneScreen = R"([{"name":"1","visible":true,"focused":true,"output":"A",)"
                             R"("rect":{"x":0,"y":0,"width":1366,"height":740}}])";

// The commands sway was sent (its answers' requests without the empty
// ones, which ask for the workspaces).
QList<QByteArray> commands(const FakeSwaySocket& sway) {
    QList<QByteArray> sent;
    for (const QByteArray& request : sway.requests())
        if (!request.isEmpty()) sent.append(request);
    return sent;
}

}  // namespace

// A popover's window on a sway that answers as `sway` does: sway tells the
// program its socket in SWAYSOCK.
struct Rig {
    explicit Rig(FakeSwaySocket& sway) {
        environment.set("SWAYSOCK", sway.path().toLocal8Bit());
        window.setTitle(QStringLiteral("Vesk"));
    }
    // Opens the window by a click at `click`, shown as SwayWindow says;
    // `then` runs as it shows.
    void open(QPoint click, const std::function<void()>& then = {}) {
        placing.open(click, [this, then] {
            shown = true;
            window.show();
            if (then) then();
        });
    }

    ScopedEnvironment environment;
    QWindow window;
    SwayWindow placing{&window};
    bool shown = false;
};

TEST(SwayWindow, ASilentSwayLeavesTheClickShownWhereSwayPutsIt) {
    FakeSwaySocket sway(FakeSwaySocket::Manner::silent);
    ASSERT_FALSE(sway.path().isEmpty());
    CategoryLog log("app.quelt.mac.tray");
    Rig rig(sway);
    rig.open(QPoint(1300, 750));
    ASSERT_TRUE(waitFor([&] { return rig.shown; }, 10000)) << "the click never showed its popover";
    EXPECT_EQ(log.lines.size(), 1) << qPrintable(log.lines.join(u'\n'));
    // The placing asks again, and waits without holding anything; closing
    // the popover ends it.
    rig.placing.place(QPoint(1300, 750),
                      [](QRect room) { return QRect(room.topLeft(), QSize(10, 10)); });
    ASSERT_TRUE(waitFor([&] { return sway.requests().size() >= 2; }, 10000));
    EXPECT_TRUE(commands(sway).isEmpty());
    rig.window.hide();
    rig.placing.cancel();
    EXPECT_TRUE(waitFor([&] { return sway.allClosed(); }, 10000));
}

TEST(SwayWindow, ALateAnswerStillPutsThePopoverByTheClick) {
    // Far longer than a click waits.
    FakeSwaySocket sway(FakeSwaySocket::Manner::answers, oneScreen, 0, std::chrono::seconds(3));
    ASSERT_FALSE(sway.path().isEmpty());
    Rig rig(sway);
    const QPoint click(1300, 750);
    rig.open(click, [&] {
        // In the room's corner by the click, as the tray asks.
        rig.placing.place(click, [](QRect room) {
            return QRect(room.right() - 99, room.bottom() - 99, 100, 100);
        });
    });
    ASSERT_TRUE(waitFor([&] { return rig.shown; }, 10000));
    ASSERT_TRUE(waitFor([&] { return !commands(sway).isEmpty(); }, 30000))
        << "the late answer placed nothing";
    const QByteArray command = commands(sway).constFirst();
    EXPECT_TRUE(command.contains("move absolute position 1266 640")) << command.constData();
    EXPECT_TRUE(command.contains("con_id=__focused__")) << command.constData();
}

// While the popover is open, sway does not let the keyboard follow the
// pointer (a pointer passing over another window would take it, and close
// the popover); its closing puts the setting back as sway's configuration
// has it, sway's default where it is silent.
TEST(SwayWindow, FollowingThePointerComesBackAsConfigured) {
    const struct {
        const char* name;
        const char* config;
        const char* back;
    } rows[] = {
        {"silent", "output * bg #000000 solid_color\n", "focus_follows_mouse yes"},
        {"always", "focus_follows_mouse always\n", "focus_follows_mouse always"},
        {"off", "  focus_follows_mouse no\n", "focus_follows_mouse no"},
        {"the last line", "focus_follows_mouse no\nfocus_follows_mouse yes\n",
         "focus_follows_mouse yes"},
        {"a mention", "# focus_follows_mouse no\nbindsym $mod+f focus_follows_mouse no\n",
         "focus_follows_mouse yes"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeSwaySocket sway(FakeSwaySocket::Manner::answers, oneScreen);
        ASSERT_FALSE(sway.path().isEmpty());
        sway.setConfig(QString::fromUtf8(row.config));
        Rig rig(sway);
        rig.open(QPoint(1300, 750));
        ASSERT_TRUE(waitFor([&] { return rig.shown; }, 10000));
        ASSERT_FALSE(commands(sway).isEmpty());
        EXPECT_TRUE(commands(sway).constFirst().startsWith("focus_follows_mouse no"))
            << commands(sway).constFirst().constData();
        rig.window.hide();
        rig.placing.closed(false);
        ASSERT_TRUE(waitFor([&] { return commands(sway).size() >= 2; }, 10000))
            << "the setting was not put back";
        EXPECT_EQ(commands(sway).constLast(), QByteArray(row.back));
    }
}
