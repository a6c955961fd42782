// Where the popover opens: beside a page's button, under the tray item or
// the click the tray told, at the pointer, or as a window of its own.
#include "ConnectionUIFixture.h"

#include "tray/PopoverPlacement.h"

TEST_F(ConnectionUITest, ThePageButtonStartsAfreshWithoutTheFooterBesideItsRectangle) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    ui->showFromMenuBar();
    ui->panel()->flipChoosing();
    ui->showBeside(QRect(100, 300, 40, 40));
    ASSERT_TRUE(ui->isShown());
    EXPECT_FALSE(ui->panel()->choosing()) << "started afresh";
    EXPECT_FALSE(ui->panel()->fromMenuBar());
    EXPECT_FALSE(child("footer")->isVisible());
    EXPECT_EQ(ui->placement().left(), 144) << "to the right of the button";
    EXPECT_EQ(shows, 2);
}

TEST_F(ConnectionUITest, BesideARectangleOfAWindowInScreenCoordinates) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    QQuickWindow cinema;
    cinema.setGeometry(200, 150, 500, 400);
    cinema.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cinema));
    const QPoint origin = cinema.mapToGlobal(QPoint(0, 0));
    ui->showBeside(&cinema, QRectF(10.25, 60, 30, 40));
    ASSERT_TRUE(ui->isShown());
    EXPECT_FALSE(ui->panel()->fromMenuBar());
    EXPECT_EQ(ui->placement().left(), origin.x() + 10 + 31 + 4)
        << "right of the button, which covers part of pixel 40";
    EXPECT_EQ(shows, 1) << "onShow once, by the controls themselves";
}

TEST_F(ConnectionUITest, PlacedUnderTheItemOrAtTheCursor) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    status->click(std::nullopt);
    const int width = ui->placement().width();
    EXPECT_EQ(width, 330);
    EXPECT_EQ(ui->placement().left(), 500 + (1 - width) / 2) << "no item geometry: the cursor";
    ui->close();
    // An opening of the owner's knows neither the item's place nor a click
    // on it: the pointer may be anywhere (on the booster's button), so the
    // panel is the titled window.
    ui->showFromMenuBar();
    EXPECT_FALSE(ui->window()->flags().testFlag(Qt::FramelessWindowHint));
    ui->close();
    status->place = QRect(600, 0, 24, 24);
    ui->showFromMenuBar();
    EXPECT_EQ(ui->placement().left(), 600 + (24 - width) / 2);
    EXPECT_EQ(ui->placement().height(), int(std::ceil(ui->panelItem()->implicitHeight())));
}

// A tray that tells where its item was clicked (a StatusNotifierItem's
// Activate(x, y), a keyboard activation too) puts the popover there, not at
// the pointer; an opening that came from no click (the booster waiting for
// the approval, its button under the pointer) goes by the last click the
// tray placed, where the item is; the item's menu, by the pointer there.
TEST_F(ConnectionUITest, PlacedByTheClickTheTrayToldNotByThePointer) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    status->click(QPoint(300, 10));
    ASSERT_TRUE(ui->isShown());
    const int width = ui->placement().width();
    EXPECT_EQ(ui->placement().left(), 300 + (1 - width) / 2) << "the pointer is at 500";
    EXPECT_EQ(ui->placement().top(), 10 + 1 + PopoverPlacement::gap) << "under the click";
    ui->close();
    ui->showFromMenuBar();
    EXPECT_EQ(ui->placement().left(), 300 + (1 - width) / 2)
        << "the owner's opening: by the item's last click, not at the pointer";
    EXPECT_TRUE(ui->window()->flags().testFlag(Qt::FramelessWindowHint));
    ui->close();
    status->click(std::nullopt);
    EXPECT_EQ(ui->placement().left(), 500 + (1 - width) / 2) << "a tray that did not say";
    ui->close();
    status->place = QRect(600, 0, 24, 24);
    status->click(QPoint(300, 10));
    EXPECT_EQ(ui->placement().left(), 600 + (24 - width) / 2) << "the item's own place first";
}

TEST_F(ConnectionUITest, WithoutATrayThePanelIsANormalWindow) {
    makeUI(false);
    EXPECT_TRUE(status->shown) << "ready for a tray that comes later";
    ui->showFromMenuBar();
    ASSERT_TRUE(ui->isShown());
    EXPECT_FALSE(ui->window()->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(child("setupScreen")->isVisible()) << "no setup yet";
}
