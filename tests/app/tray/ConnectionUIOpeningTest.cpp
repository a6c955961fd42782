// The popover's openings: one panel and window, made once and kept, started
// afresh for every opening, its focus and text sizes, and closed before
// another window opens.
#include "ConnectionUIFixture.h"

#include "tokens/SkyType.h"
#include "tray/PopoverPlacement.h"

#include <QQmlProperty>

// Until the first opening the tray has no window and no panel (they load
// the graphics driver); the first opening makes them and later ones keep
// them.
TEST_F(ConnectionUITest, TheFirstOpeningMakesThePanelAndItsWindowForGood) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    settle();
    EXPECT_EQ(ui->window(), nullptr);
    EXPECT_EQ(ui->panelItem(), nullptr);
    EXPECT_FALSE(ui->isShown());
    ui->showFromMenuBar();
    EXPECT_TRUE(ui->isShown());
    QPointer<QQuickWindow> window = ui->window();
    QPointer<QQuickItem> made = ui->panelItem();
    ASSERT_TRUE(window && made);
    EXPECT_EQ(made->window(), window.data());
    ui->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ui->showFromMenuBar();
    EXPECT_EQ(ui->window(), window.data()) << "a later opening makes nothing new";
    EXPECT_EQ(ui->panelItem(), made.data());
}

// A popover that stays closed for a while keeps its window and panel (a
// window made anew cost the user a good part of a second on Wayland): the
// next opening shows them at once, by the new click.
TEST_F(ConnectionUITest, APopoverClosedForAWhileKeepsItsWindow) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    ui->showFromMenuBar();
    QPointer<QQuickItem> made = ui->panelItem();
    QPointer<QQuickWindow> window = ui->window();
    ASSERT_TRUE(made && window);
    ui->close();
    time->advance(ConnectionUI::releaseDelay * 10);
    ASSERT_TRUE(window) << "kept while closed";
    EXPECT_EQ(ui->window(), window.data());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->window(), window.data());

    status->click(QPoint(900, 10));
    EXPECT_TRUE(ui->isShown());
    EXPECT_EQ(ui->window(), window.data());
    EXPECT_EQ(ui->panelItem(), made.data());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ui->window()));
    EXPECT_EQ(ui->placement().size(), ui->window()->size());
    EXPECT_EQ(ui->placement().top(), 10 + 1 + PopoverPlacement::gap) << "by the new click";
}

// A while after the start the panel's component is loaded, so the first
// opening only makes the panel and its window; before that nothing is made.
// No window is made before the first opening: it would bring in the
// graphics driver, which a tray at rest does not carry.
TEST_F(ConnectionUITest, ThePanelIsLoadedAWhileAfterTheStartAndMadeAtTheFirstOpening) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    settle();
    time->advance(ConnectionUI::prebuildDelay - 0.5);
    EXPECT_FALSE(ui->prepared()) << "not during the start-up";
    time->advance(0.5);
    EXPECT_TRUE(ui->prepared());
    time->advance(ConnectionUI::releaseDelay * 10);
    EXPECT_EQ(ui->panelItem(), nullptr);
    EXPECT_EQ(ui->window(), nullptr) << "no window at rest";
    ui->showFromMenuBar();
    EXPECT_TRUE(ui->isShown());
    ASSERT_TRUE(ui->panelItem() && ui->window());
    EXPECT_EQ(ui->panelItem()->window(), ui->window());
}

// A field with the focus blinks its cursor on a timer even in a hidden
// window, so the kept panel's link field holds the focus only on screen.
TEST_F(ConnectionUITest, TheLinkFieldHoldsTheFocusOnlyOnScreen) {
    makeUI();
    ui->present(true);  // made, not shown
    QQuickItem* field = child("linkField");
    ASSERT_TRUE(field);
    const auto blinking = [field] { return field->property("cursorVisible").toBool(); };
    EXPECT_FALSE(field->hasActiveFocus()) << "made, never shown";
    EXPECT_FALSE(blinking());
    ui->showFromMenuBar();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ui->window()));
    EXPECT_TRUE(field->hasActiveFocus()) << "the setup screen opens on its field";
    ui->close();
    EXPECT_FALSE(field->hasActiveFocus());
    EXPECT_FALSE(blinking());
    ui->showFromMenuBar();
    EXPECT_TRUE(field->hasActiveFocus()) << "and again at the next opening";
}

// The panel names its text styles by kind; each keeps the platform style's
// size at the user's text size.
TEST_F(ConnectionUITest, TextsTakeTheSizesOfTheirStyles) {
    using Style = ConnectionPanelSource::TextStyle;
    const quelt::design::SkyType type;
    using Size = quelt::design::SkyTextSizeKind::Size;
    for (const Size size : {Size::Large, Size::XSmall, Size::Accessibility3}) {
        EXPECT_EQ(ConnectionPanelSource::fontSize(Style::Title3, size),
                  type.styleSize(QStringLiteral("title3"), size));
        EXPECT_EQ(ConnectionPanelSource::fontSize(Style::Headline, size),
                  type.styleSize(QStringLiteral("headline"), size));
        EXPECT_EQ(ConnectionPanelSource::fontSize(Style::Body, size),
                  type.styleSize(QStringLiteral("body"), size));
        EXPECT_EQ(ConnectionPanelSource::fontSize(Style::Callout, size),
                  type.styleSize(QStringLiteral("callout"), size));
        EXPECT_EQ(ConnectionPanelSource::fontSize(Style::Caption, size),
                  type.styleSize(QStringLiteral("caption"), size));
    }
    makeUI();
    ui->showFromMenuBar();
    ASSERT_NE(ui->panelItem(), nullptr);
    const auto textSize = Size(ui->panelItem()->property("textSize").toInt());
    EXPECT_EQ(QQmlProperty::read(child("setupTitle"), QStringLiteral("font.pixelSize")).toInt(),
              int(type.styleSize(QStringLiteral("title3"), textSize)));
    EXPECT_EQ(
        QQmlProperty::read(child("setupExplanation"), QStringLiteral("font.pixelSize")).toInt(),
        int(type.styleSize(QStringLiteral("callout"), textSize)));
}

TEST_F(ConnectionUITest, EveryOpeningStartsFreshAndAClickWhileOpenCloses) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    status->click();
    ASSERT_TRUE(ui->isShown());
    EXPECT_EQ(shows, 1);
    QPointer<ConnectionPanelSource> first = ui->panel();
    ASSERT_TRUE(first);
    first->flipChoosing();
    first->setLink("typed");
    EXPECT_TRUE(first->fromMenuBar());
    EXPECT_TRUE(child("footer")->isVisible());

    status->click();
    EXPECT_FALSE(ui->isShown());
    EXPECT_EQ(shows, 1) << "a click while open only closes";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first) << "the closed panel is kept for the next opening";

    status->click();
    ASSERT_TRUE(ui->isShown());
    EXPECT_EQ(ui->panel(), first.data());
    EXPECT_FALSE(ui->panel()->choosing());
    EXPECT_EQ(ui->panel()->link(), "");
    EXPECT_FALSE(child("serverList")->isVisible()) << "the list starts closed";
    EXPECT_EQ(shows, 2);
}

TEST_F(ConnectionUITest, CinemaAndBoosterCloseThePopoverFirst) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    QList<bool> shownWhenCalled;
    ui->openCinema = [&] { shownWhenCalled.append(ui->isShown()); };
    ui->openBooster = [&] { shownWhenCalled.append(ui->isShown()); };
    ui->showFromMenuBar();
    ui->panel()->openCinema();
    ui->showFromMenuBar();
    ui->panel()->openBooster();
    ui->showFromMenuBar();
    status->entry("Открыть кинозал")->trigger();
    EXPECT_EQ(shownWhenCalled, (QList<bool>{false, false, false}));
    ui->showFromMenuBar();
    ui->panel()->quit();
    EXPECT_EQ(quits, 1);
}
