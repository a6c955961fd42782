// The tray item over the connection: its icon and tooltip from the start,
// a repaint after each run of phase changes, each look drawn once, and the
// context menu's entries.
#include "ConnectionUIFixture.h"

#include <QAction>

TEST_F(ConnectionUITest, IconBeforeShowingAndThePhaseTooltipFromTheStart) {
    makeUI();
    EXPECT_TRUE(status->shown);
    EXPECT_TRUE(status->iconWhenShown);
    EXPECT_EQ(status->toolTip, "Vesk — связь выключена");
}

TEST_F(ConnectionUITest, PhaseChangesRepaintLaterAndDrawEachLookOnce) {
    ASSERT_TRUE(parts.addSetup());
    makeUI(true, true);  // a light tray: a look no other test draws
    const int drawnBefore = StatusGlyph::drawings();
    const int iconsBefore = status->iconsSet;
    connectUp();
    EXPECT_EQ(status->toolTip, "Vesk — подключено");
    model().disconnect();
    parts.session().setStatus(platform::TunnelSession::disconnected);
    settle();
    ASSERT_EQ(model().phase(), Kind::off);
    EXPECT_EQ(status->toolTip, "Vesk — связь выключена");
    connectUp();
    model().disconnect();
    parts.session().setStatus(platform::TunnelSession::disconnected);
    settle();
    // Dimmed and normal, each drawn once, however often the phase changes.
    EXPECT_LE(StatusGlyph::drawings() - drawnBefore, 1);
    EXPECT_EQ(status->iconsSet - iconsBefore, 4) << "off → on → off → on → off";
    const int drawn = StatusGlyph::drawings();
    StatusGlyph::icon({false, true});
    StatusGlyph::icon({true, true});
    EXPECT_EQ(StatusGlyph::drawings(), drawn);
}

TEST_F(ConnectionUITest, PaintWaitsForTheChangeToSettle) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    const int before = status->iconsSet;
    model().connect();
    parts.activation->askApproval();
    ASSERT_EQ(model().phase(), Kind::approving);
    EXPECT_EQ(status->iconsSet, before) << "painted after the change, not inside it";
    settle();
    EXPECT_EQ(status->iconsSet, before + 1) << "one paint for the run of changes: not dimmed";
    EXPECT_EQ(status->toolTip, "Vesk — связь выключена") << "approving is not connected";
}

TEST_F(ConnectionUITest, MenuTogglesTheConnectionWithTheTitleOfThePhase) {
    makeUI();
    status->openMenu();
    QAction* toggle = ui->toggleEntry();
    EXPECT_EQ(toggle->text(), "Подключить");
    EXPECT_FALSE(toggle->isEnabled()) << "no setup";
    ASSERT_TRUE(parts.addSetup());
    status->openMenu();
    EXPECT_TRUE(toggle->isEnabled());
    toggle->trigger();
    EXPECT_EQ(model().phase(), Kind::starting);
    status->openMenu();
    EXPECT_EQ(toggle->text(), "Отключить");
    toggle->trigger();
    EXPECT_EQ(model().phase(), Kind::off);
    status->entry("Показать «Связь»")->trigger();
    EXPECT_TRUE(ui->isShown());
}
