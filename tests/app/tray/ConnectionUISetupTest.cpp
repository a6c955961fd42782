// The setup on the popover: a link offered from outside, asked before it
// replaces anything, the mark of a setup found, and the refresh button.
#include "ConnectionUIFixture.h"

// An offer opens the panel by itself with the link in the field. Since a setup is already there,
// the screen asks about replacing it, and declining brings the controls back with the stored link
// and the chosen server as they were.
TEST_F(ConnectionUITest, AnOfferedLinkAsksAndDecliningKeepsTheSetupAndItsServer) {
    ASSERT_TRUE(parts.addSetup());
    // Chosen before the offer, so that pinned() at the end shows that declining left the choice
    // alone.
    model().choose(QStringLiteral("fi-1"));
    makeUI();
    ui->offerSetup(otherLink());
    ASSERT_TRUE(ui->isShown());
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(ui->panel()->fromMenuBar());
    EXPECT_TRUE(child("setupScreen")->isVisible());
    EXPECT_FALSE(child("controls")->isVisible());
    EXPECT_EQ(child("linkField")->property("text").toString(), otherLink());
    EXPECT_EQ(child("setupTitle")->property("text").toString(), "Заменить настройку?");
    EXPECT_EQ(child("addButton")->property("text").toString(), "Заменить");
    // Queued work runs before the cache is read, so a replacement started by the offer itself
    // would show here.
    settle();
    EXPECT_EQ(storedLink(), vesk::test::serviceLink())
        << "nothing is replaced before the user says so";

    click("keepSetup");
    settle();
    EXPECT_FALSE(child("setupScreen")->isVisible());
    EXPECT_TRUE(child("controls")->isVisible());
    EXPECT_EQ(storedLink(), vesk::test::serviceLink());
    EXPECT_EQ(model().pinned(), QStringLiteral("fi-1"));
    EXPECT_TRUE(ui->isShown()) << "the panel stays with the setup the user kept";
}

// The button press, not the offer, starts the replacement. The new link may reach the cache, and
// the controls return, some time after the click, so the test waits for each before it reads the
// rest.
TEST_F(ConnectionUITest, AnOfferedLinkReplacesTheSetupWhenTheUserAgrees) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    ui->offerSetup(otherLink());
    click("addButton");
    ASSERT_TRUE(waitFor([&] { return storedLink() == otherLink(); }));
    ASSERT_TRUE(waitFor([&] { return child("controls")->isVisible(); }));
    EXPECT_FALSE(child("setupScreen")->isVisible());
    EXPECT_FALSE(model().setup()->found()) << "chosen by the user, not found on the clipboard";
}

// A text that is no setup is offered like any link and turned down only after the press. The
// stored link stays as it was, and the keep button remains as the way back.
TEST_F(ConnectionUITest, AnOfferedLinkThatFailsStaysOnTheScreenWithTheError) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    ui->offerSetup(QStringLiteral("not a setup"));
    click("addButton");
    ASSERT_TRUE(waitFor([&] { return child("addError")->isVisible(); }));
    EXPECT_TRUE(child("setupScreen")->isVisible());
    EXPECT_TRUE(child("keepSetup")->isVisible()) << "the user can still keep the old setup";
    EXPECT_EQ(storedLink(), vesk::test::serviceLink());
    // The error speaks of that text: a cleared field or another link takes
    // it away, and a new failed add shows it again.
    for (const QString& text : {QString(), QStringLiteral("another try")}) {
        // Each pass fails an add first: with no error on screen, the wait for it to vanish would
        // pass at once and prove nothing.
        ui->panel()->setLink(QStringLiteral("not a setup"));
        click("addButton");
        ASSERT_TRUE(waitFor([&] { return child("addError")->isVisible(); })) << text.toStdString();
        ui->panel()->setLink(text);
        EXPECT_TRUE(waitFor([&] { return !child("addError")->isVisible(); })) << text.toStdString();
    }
}

// The error speaks of the text that was in the field: the next opening
// shows the field empty and no error under it, whether the panel was
// closed with the bad text in the field or after emptying it; the next
// failed add shows its error again.
TEST_F(ConnectionUITest, ARejectedLinksErrorIsGoneAtTheNextOpening) {
    makeUI();
    for (const bool emptiedFirst : {false, true}) {
        SCOPED_TRACE(emptiedFirst ? "emptied, then closed" : "closed with the text");
        status->click();
        ASSERT_TRUE(ui->isShown());
        ASSERT_TRUE(child("setupScreen")->isVisible());
        ui->panel()->setLink(QStringLiteral("not a setup"));
        click("addButton");
        ASSERT_TRUE(waitFor([&] { return child("addError")->isVisible(); }));
        if (emptiedFirst) ui->panel()->setLink(QString());
        status->click();
        ASSERT_FALSE(ui->isShown());

        status->click();
        ASSERT_TRUE(ui->isShown());
        EXPECT_EQ(child("linkField")->property("text").toString(), QString());
        // Late work gets its turn first, so an error that came back after the opening would be
        // seen.
        settle();
        EXPECT_FALSE(child("addError")->isVisible()) << "an error under an empty field";
        EXPECT_FALSE(ui->panel()->showsAddError());

        ui->panel()->setLink(QStringLiteral("not a setup"));
        click("addButton");
        EXPECT_TRUE(waitFor([&] { return child("addError")->isVisible(); }))
            << "the next failed add tells its error";
        // The next pass begins with a click that must open the panel, so this one leaves it
        // closed.
        status->click();
        ASSERT_FALSE(ui->isShown());
    }
}

// With no setup to lose there is nothing to keep: the offer shows the plain titles and no keep
// button, yet still waits. Return in the field then adds the link, as the button would.
TEST_F(ConnectionUITest, AnOfferedLinkWithoutASetupIsTheUsualSetupScreen) {
    makeUI();
    ui->offerSetup(vesk::test::serviceLink());
    ASSERT_TRUE(ui->isShown());
    EXPECT_TRUE(child("setupScreen")->isVisible());
    EXPECT_FALSE(child("keepSetup")->isVisible());
    EXPECT_EQ(child("setupTitle")->property("text").toString(), "Добавь свою настройку");
    EXPECT_EQ(child("addButton")->property("text").toString(), "Добавить");
    EXPECT_EQ(child("linkField")->property("text").toString(), vesk::test::serviceLink());
    settle();
    EXPECT_TRUE(storedLink().isEmpty()) << "an offered link waits for the user's press";
    EXPECT_TRUE(parts.fetched.isEmpty()) << "and nothing is fetched before it";
    // Key presses go to the item with the focus, so the field takes it before Return is sent.
    child("linkField")->forceActiveFocus();
    QTest::keyClick(ui->window(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return storedLink() == vesk::test::serviceLink(); }));
    EXPECT_TRUE(waitFor([&] { return child("controls")->isVisible(); }));
}

TEST_F(ConnectionUITest, AnOfferedAddLinkShowsItsLinkDecodedAndAddsIt) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    const QString carried = otherLink() + QStringLiteral("?k=1&m=2");
    // The link's own query has to travel encoded: ?k=1&m=2 becomes %3Fk%3D1%26m%3D2. Left plain,
    // its & would end the url value and cut m=2 off the link.
    ui->offerSetup(QStringLiteral("quelt://add?url=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(carried)));
    EXPECT_EQ(child("linkField")->property("text").toString(), carried);
    click("addButton");
    EXPECT_TRUE(waitFor([&] { return storedLink() == carried; }));
}

// Passing true to take() marks the setup as found. The mark lives in the model, not in the panel:
// close() clears it there, so the next opening has none to show.
TEST_F(ConnectionUITest, FoundMarkUntilThePopoverCloses) {
    makeUI();
    bool done = false;
    model().setup()->take(vesk::test::serviceLink(), true, [&](bool) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(model().setup()->found());
    ui->showFromMenuBar();
    EXPECT_TRUE(child("foundMark")->isVisible());
    ui->close();
    EXPECT_FALSE(model().setup()->found());
    ui->showFromMenuBar();
    EXPECT_FALSE(child("foundMark")->isVisible());
}

TEST_F(ConnectionUITest, RefreshIsDisabledWhileTheSetupIsFetchedAgain) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    ui->showFromMenuBar();
    ConnectionPanelSource* panel = ui->panel();
    EXPECT_TRUE(panel->showsRefresh());
    ASSERT_TRUE(panel->refreshEnabled());
    int changes = 0;
    // Connected before the refresh starts, since the count is checked right after the call with no
    // wait between.
    QObject::connect(panel, &ConnectionPanelSource::changed, [&] { ++changes; });
    parts.held = 100;
    panel->refreshSetup();
    // The refresh must still be running when refreshSetup() returns, or the disabled button could
    // not be caught.
    EXPECT_TRUE(model().setup()->profile().isRefreshing());
    EXPECT_GT(changes, 0) << "the panel is told that a refresh runs";
    EXPECT_FALSE(panel->refreshEnabled());
    EXPECT_FALSE(child("setupRefresh")->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !model().setup()->profile().isRefreshing(); }));
    EXPECT_TRUE(panel->refreshEnabled());
    EXPECT_TRUE(child("setupRefresh")->isEnabled());
}
