// The popover's focus ring belongs to keyboard navigation: opened with a
// click on the tray icon, the popover shows none, even once its window has
// come to the front with the focus on the orb (or the setup field). Tab and
// Shift+Tab show it around the focused control, a click hides it, and the
// next opening starts without it.
#include "ConnectionParts.h"
#include "ScriptedStatusItem.h"
#include "VisualTree.h"

#include "tray/ConnectionPanelSource.h"
#include "tray/ConnectionUI.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace vesk;

namespace {

struct RingCase {
    const char* name;
    bool setup;  // a setup is kept: the orb has the focus, else the link field
};

class FocusRing : public ::testing::TestWithParam<RingCase> {};

// Whether the ring shows, and around the control with the focus.
::testing::AssertionResult ringAroundFocus(ConnectionUI& ui) {
    QQuickItem* ring = quelt::test::findItem(ui.panelItem(), QStringLiteral("focusRing"));
    const QQuickItem* focused = ui.window()->activeFocusItem();
    if (!ring || !ring->isVisible()) return ::testing::AssertionFailure() << "no ring";
    if (!focused) return ::testing::AssertionFailure() << "nothing has the focus";
    const QRectF around = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
    const QRectF inside =
        focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height()));
    if (!around.contains(inside))
        return ::testing::AssertionFailure()
               << "the ring is not around " << focused->objectName().toStdString();
    return ::testing::AssertionSuccess();
}

bool ringShows(ConnectionUI& ui) {
    QQuickItem* ring = quelt::test::findItem(ui.panelItem(), QStringLiteral("focusRing"));
    return ring && ring->isVisible();
}

}  // namespace

TEST_P(FocusRing, OnlyTheKeyboardShowsIt) {
    vesk::test::ConnectionParts parts;
    parts.make();
    if (GetParam().setup) {
        ASSERT_TRUE(parts.addSetup());
    }
    auto item = std::make_unique<platform::ScriptedStatusItem>();
    platform::ScriptedStatusItem* tray = item.get();
    ConnectionUI::Services services;
    services.statusItem = std::move(item);
    services.cursor = [] { return QPoint(400, 0); };
    ConnectionUI ui(*parts.model, nullptr, std::move(services));

    // A click on the tray icon opens the popover; its window comes to the
    // front and its first control takes the focus.
    tray->click();
    ASSERT_TRUE(ui.isShown());
    ASSERT_TRUE(QTest::qWaitForWindowActive(ui.window()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.window()->activeFocusItem() != nullptr; }));
    EXPECT_FALSE(ringShows(ui)) << "after a click on the tray icon";

    QTest::keyClick(ui.window(), Qt::Key_Tab);
    EXPECT_TRUE(ringAroundFocus(ui)) << "after Tab";
    QTest::keyClick(ui.window(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(ringAroundFocus(ui)) << "after Shift+Tab";

    // A click on the panel's sky, where no control lies.
    QTest::mouseClick(ui.window(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(ringShows(ui)) << "after a click in the panel";
    QTest::keyClick(ui.window(), Qt::Key_Tab);
    EXPECT_TRUE(ringAroundFocus(ui)) << "after Tab again";

    // Closed while the ring showed, and opened again with the mouse.
    ui.close();
    ASSERT_FALSE(ui.isShown());
    tray->click();
    ASSERT_TRUE(ui.isShown());
    ASSERT_TRUE(QTest::qWaitForWindowActive(ui.window()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.window()->activeFocusItem() != nullptr; }));
    EXPECT_FALSE(ringShows(ui)) << "after the next click on the tray icon";
    ui.close();
}

INSTANTIATE_TEST_SUITE_P(Panels, FocusRing,
                         ::testing::Values(RingCase{"controls", true}, RingCase{"setup", false}),
                         [](const auto& info) { return std::string(info.param.name); });
