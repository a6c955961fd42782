// The tray item and its popover over a connection model with a scripted
// tunnel: the look per phase, the glyph drawn once per look, one panel kept
// and started afresh for every opening, placement, the context menu and the approval prompt.
#include "tray/ConnectionUI.h"

#include "ConnectionParts.h"
#include "ScriptedStatusItem.h"
#include "TestSupport.h"
#include "base/VirtualTime.h"

#include "tokens/SkyType.h"
#include "tray/ConnectionPanelSource.h"
#include "tray/PopoverPlacement.h"
#include "tunnel/TunnelWire.h"
#include "vpn/ServiceActivation.h"

#include <QAction>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPainter>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace vesk;
using Kind = ConnectionModel::PhaseKind;
using platform::ScriptedStatusItem;

TEST(StatusGlyph, DimmedLookAndTooltipPerPhase) {
    const struct {
        Kind phase;
        bool dimmed;
        const char* tip;
    } cases[] = {
        {Kind::on, false, "Vesk — подключено"},
        {Kind::approving, false, "Vesk — связь выключена"},
        {Kind::starting, false, "Vesk — связь выключена"},
        {Kind::off, true, "Vesk — связь выключена"},
        {Kind::noSetup, true, "Vesk — связь выключена"},
        {Kind::failed, true, "Vesk — не подключилось"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StatusGlyph::dimmed(c.phase), c.dimmed) << int(c.phase);
        EXPECT_EQ(StatusGlyph::toolTip(c.phase), QString::fromUtf8(c.tip)) << int(c.phase);
    }
}

TEST(StatusGlyph, DrawsTheLettersInTheirFrame) {
    const QSizeF frame = StatusGlyph::frame(26);
    EXPECT_DOUBLE_EQ(frame.width(), 26);
    EXPECT_NEAR(frame.height(), 15.42, 0.005);
    const QImage image = StatusGlyph::draw(26, 2, Qt::white);
    EXPECT_EQ(image.size(), QSize(52, 31));
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 128;
    EXPECT_GT(inked, 150) << "the letters are drawn";
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the background stays clear";
    EXPECT_EQ(StatusGlyph::draw(0, 2, Qt::white).size(), StatusGlyph::emptySize);
}

TEST(StatusGlyph, TheTrayGetsThePictureInPixels) {
    // Trays scale the pixels to their size; a picture marked 2x was put into
    // the status item protocol's square at half its size.
    const QIcon icon = StatusGlyph::icon({true, false});
    ASSERT_EQ(icon.availableSizes(),
              (QList<QSize>{QSize(52, 31), QSize(16, 16), QSize(22, 22), QSize(24, 24),
                            QSize(32, 32), QSize(44, 44), QSize(48, 48)}));
    const QImage square = [&] {
        QImage out(52, 52, QImage::Format_ARGB32);
        out.fill(Qt::transparent);
        QPainter painter(&out);
        const QImage picture = icon.pixmap(QSize(52, 31)).toImage();
        painter.drawImage(0, (52 - 31) / 2, picture);
        return out;
    }();
    int left = square.width();
    int right = -1;
    for (int y = 0; y < square.height(); ++y)
        for (int x = 0; x < square.width(); ++x)
            if (qAlpha(square.pixel(x, y)) > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GT(right - left, 40) << "the letters span the square's width";
}

// At a tray's own sizes where the letters read, they fill the slot's width,
// centred, with lines at least two pixels thick in full ink.
TEST(StatusGlyph, SquarePicturesForSmallTrays) {
    for (const int side : StatusGlyph::traySides) {
        if (side < StatusGlyph::lettersFromSide) continue;
        const QImage image = StatusGlyph::drawSquare(side, Qt::white);
        ASSERT_EQ(image.size(), QSize(side, side));
        int left = side, right = -1, top = side, bottom = -1, thickest = 0;
        for (int x = 0; x < side; ++x) {
            int run = 0;
            for (int y = 0; y < side; ++y) {
                const bool ink = qAlpha(image.pixel(x, y)) > 0;
                if (ink) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
                run = qAlpha(image.pixel(x, y)) > 230 ? run + 1 : 0;
                thickest = std::max(thickest, run);
            }
        }
        EXPECT_GE(right - left + 1, side - 2) << side;
        EXPECT_LE(std::abs(top - (side - 1 - bottom)), 2) << side << ": centred";
        EXPECT_GE(thickest, 2) << side << ": a line two pixels thick";
    }
    EXPECT_TRUE(StatusGlyph::drawSquare(0, Qt::white).isNull());
}

namespace {

// The runs of ink (alpha half or more) along row `y` of `image`, as
// [first, last] columns.
QList<std::pair<int, int>> inkRuns(const QImage& image, int y, int fromX = 0, int toX = -1) {
    if (toX < 0) toX = image.width() - 1;
    QList<std::pair<int, int>> runs;
    for (int x = fromX; x <= toX; ++x) {
        if (qAlpha(image.pixel(x, y)) < 128) continue;
        if (!runs.isEmpty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.append({x, x});
    }
    return runs;
}

}  // namespace

// Where the letters cannot read (a tray's 16, 22 and 24 pixel slots), the
// picture is the mark: a V across the slot's height and width, open at the
// top, its arms meeting in one stroke at the bottom, and a round dot of its
// own in the upper right corner, over the right arm and apart from it.
TEST(StatusGlyph, TheMarkStandsInWhereTheLettersCannotRead) {
    const QList<int> markSides = [] {
        QList<int> out;
        for (const int side : StatusGlyph::traySides)
            if (side < StatusGlyph::lettersFromSide) out.append(side);
        return out;
    }();
    EXPECT_EQ(markSides, (QList<int>{16, 22, 24}));
    for (const int side : markSides) {
        const QImage image = StatusGlyph::drawSquare(side, Qt::white);
        ASSERT_EQ(image.size(), QSize(side, side));
        const StatusGlyph::Mark m = StatusGlyph::mark(side, 0);
        const int dotLeft = int(std::floor(m.dotCentre.x() - m.dotDiameter / 2));
        // The V alone, left of the dot: two arms near the top (where the
        // right one, under the dot, begins)...
        const int upper = int(std::ceil(m.rightTop.y())) + 1;
        EXPECT_EQ(inkRuns(image, upper, 0, dotLeft - 1).size(), 2) << side << ": two arms";
        // ...one stroke near the bottom, under the arms' middle...
        const int lower = side - 1 - int(std::ceil(m.stroke / 2));
        const auto bottomRuns = inkRuns(image, lower);
        ASSERT_EQ(bottomRuns.size(), 1) << side << ": the arms meet";
        const auto [armsLeft, armsRight] =
            std::pair{inkRuns(image, upper).front().first,
                      inkRuns(image, upper, 0, dotLeft - 1).back().second};
        const double middle = (bottomRuns.front().first + bottomRuns.front().second) / 2.0;
        EXPECT_NEAR(middle, (armsLeft + armsRight) / 2.0, 1.0) << side;
        // ...and lines two pixels thick or more.
        EXPECT_GE(m.stroke, 2) << side;
        EXPECT_GE(bottomRuns.front().second - bottomRuns.front().first + 1, 2) << side;
        // The V spans the height and nearly all the width the dot leaves.
        int top = side, bottom = -1, left = side;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (qAlpha(image.pixel(x, y)) >= 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                }
        EXPECT_LE(top, 1) << side;
        EXPECT_GE(bottom, side - 2) << side;
        EXPECT_LE(left, 1) << side;
        // The dot: a blob in the upper right corner, wider than the line,
        // with clear pixels between it and the V on its row.
        const int dotRow = int(std::lround(m.dotCentre.y()));
        const auto dotRowRuns = inkRuns(image, dotRow);
        ASSERT_GE(dotRowRuns.size(), 2) << side << ": the dot stands apart";
        EXPECT_GE(dotRowRuns.back().second, side - 2) << side << ": at the right edge";
        EXPECT_GT(m.dotDiameter, m.stroke) << side;
        EXPECT_LE(m.dotCentre.y(), side / 4.0) << side << ": in the upper part";
        // The halo, when drawn, rings everything inside the square.
        const QImage ringed = StatusGlyph::drawSquare(side, Qt::white, Qt::black);
        for (int i = 0; i < side; ++i)
            for (const QPoint edge :
                 {QPoint(i, 0), QPoint(0, i), QPoint(side - 1, i), QPoint(i, side - 1)})
                EXPECT_NE(ringed.pixel(edge), qRgba(255, 255, 255, 255))
                    << side << " at " << edge.x() << "," << edge.y();
    }
}

namespace {

using quelt::test::settle;
using quelt::test::waitFor;

class ConnectionUITest : public ::testing::Test {
protected:
    void SetUp() override { parts.make(); }
    void TearDown() override { ui.reset(); }

    void makeUI(bool tray = true, bool light = false) {
        auto item = std::make_unique<ScriptedStatusItem>();
        item->available = tray;
        status = item.get();
        ConnectionUI::Services services;
        services.statusItem = std::move(item);
        services.cursor = [] { return QPoint(500, 10); };
        services.quit = [this] { ++quits; };
        services.lightTray = [light] { return light; };
        services.sleeper = time;
        ui = std::make_unique<ConnectionUI>(*parts.model, nullptr, std::move(services));
        ui->onShow = [this] { ++shows; };
    }
    ConnectionModel& model() { return *parts.model; }
    void connectUp() {
        model().connect();
        parts.activation->finish();
        settle();
        parts.session().setStatus(platform::TunnelSession::connecting);
        parts.session().setStatus(platform::TunnelSession::connected);
        settle();
        ASSERT_EQ(model().phase(), Kind::on);
    }
    QQuickItem* child(const char* name) {
        return ui->panelItem()->findChild<QQuickItem*>(QString::fromLatin1(name));
    }
    // A click in the middle of a panel item, as the user makes it.
    void click(const char* name) {
        QQuickItem* item = child(name);
        ASSERT_TRUE(item) << name;
        ASSERT_TRUE(item->isVisible()) << name;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ui->window()));
        const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(ui->window(), Qt::LeftButton, {}, middle.toPoint());
    }
    QString storedLink() {
        return parts.cache->read(QString(DesktopProfile::linkAccount)).value_or(QString());
    }
    static QString otherLink() { return vesk::test::serviceLink().replace("Tok3n", "0ther"); }

    vesk::test::ConnectionParts parts;
    std::shared_ptr<quelt::VirtualTime> time = std::make_shared<quelt::VirtualTime>();
    std::unique_ptr<ConnectionUI> ui;
    ScriptedStatusItem* status = nullptr;
    int shows = 0;
    int quits = 0;
};

}  // namespace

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

// A while after the start the panel and its window are made, hidden, so the
// first opening only shows them; before that nothing is made.
TEST_F(ConnectionUITest, ThePanelIsMadeHiddenAWhileAfterTheStart) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    settle();
    time->advance(ConnectionUI::prebuildDelay - 0.5);
    EXPECT_EQ(ui->panelItem(), nullptr) << "not during the start-up";
    time->advance(0.5);
    QPointer<QQuickItem> made = ui->panelItem();
    QPointer<QQuickWindow> window = ui->window();
    ASSERT_TRUE(made && window);
    EXPECT_FALSE(ui->isShown());
    EXPECT_FALSE(window->isVisible());
    ui->showFromMenuBar();
    EXPECT_TRUE(ui->isShown());
    EXPECT_EQ(ui->window(), window.data()) << "the first opening makes nothing new";
    EXPECT_EQ(ui->panelItem(), made.data());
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

TEST_F(ConnectionUITest, AnOfferedLinkAsksAndDecliningKeepsTheSetupAndItsServer) {
    ASSERT_TRUE(parts.addSetup());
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
        ui->panel()->setLink(QStringLiteral("not a setup"));
        click("addButton");
        ASSERT_TRUE(waitFor([&] { return child("addError")->isVisible(); })) << text.toStdString();
        ui->panel()->setLink(text);
        EXPECT_TRUE(waitFor([&] { return !child("addError")->isVisible(); })) << text.toStdString();
    }
}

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
    child("linkField")->forceActiveFocus();
    QTest::keyClick(ui->window(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return storedLink() == vesk::test::serviceLink(); }));
    EXPECT_TRUE(waitFor([&] { return child("controls")->isVisible(); }));
}

TEST_F(ConnectionUITest, AnOfferedAddLinkShowsItsLinkDecodedAndAddsIt) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    const QString carried = otherLink() + QStringLiteral("?k=1&m=2");
    ui->offerSetup(QStringLiteral("quelt://add?url=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(carried)));
    EXPECT_EQ(child("linkField")->property("text").toString(), carried);
    click("addButton");
    EXPECT_TRUE(waitFor([&] { return storedLink() == carried; }));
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

TEST_F(ConnectionUITest, ApprovalButtonBringsTheInstallationPromptBack) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    model().connect();
    settle();
    parts.activation->askApproval();
    ASSERT_EQ(model().phase(), Kind::approving);
    ui->showFromMenuBar();
    EXPECT_TRUE(child("approvalCard")->isVisible());
    ASSERT_EQ(parts.activation->submitted.size(), 1);
    ui->panel()->approve();
    EXPECT_EQ(parts.activation->submitted.size(), 2) << "asked again";
    // A press of the orb stops waiting; the card goes and the prompt is not
    // asked for again.
    ui->panel()->toggle();
    EXPECT_EQ(model().phase(), Kind::off);
    EXPECT_FALSE(child("approvalCard")->isVisible());
    ui->panel()->approve();
    EXPECT_EQ(parts.activation->submitted.size(), 2);
}

// A tunnel up over a service of another build: the card offers the update
// in its own words and the tunnel stays up until the press has put the new
// service in place, which then restarts it.
TEST_F(ConnectionUITest, TheUpdateCardComesOverARunningTunnelAndOnlyTheUpdateInPlaceStopsIt) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    connectUp();
    ui->showFromMenuBar();
    settle();
    EXPECT_FALSE(child("approvalCard")->isVisible());
    parts.activation->tellUpdateDue(true);
    settle();
    EXPECT_EQ(model().phase(), Kind::on);
    EXPECT_TRUE(child("approvalCard")->isVisible());
    EXPECT_EQ(child("approvalTitle")->property("text").toString(), "Обнови службу подключения");
    EXPECT_EQ(child("approvalText")->property("text").toString(),
              "Служба подключения обновится. В окне установки разреши Vesk поставить новую "
              "версию.");
    EXPECT_TRUE(child("approveButton")->isVisible());
    const int stopsBefore = int(parts.preferences->journal().count(QStringLiteral("stop")));
    ui->panel()->approve();
    parts.activation->askApproval();
    settle();
    // The password is asked first: the tunnel and the card stay meanwhile.
    EXPECT_EQ(parts.preferences->journal().count(QStringLiteral("stop")), stopsBefore);
    EXPECT_EQ(model().phase(), Kind::on);
    EXPECT_TRUE(child("approvalCard")->isVisible());
    parts.activation->tellUpdateDue(false);
    parts.activation->finish(platform::ExtensionActivation::completed);
    EXPECT_EQ(parts.preferences->journal().count(QStringLiteral("stop")), stopsBefore + 1);
    parts.session().setStatus(platform::TunnelSession::disconnected);
    settle();
    EXPECT_FALSE(child("approvalCard")->isVisible());
}

// The tunnel service's real activation, with the password dialog played by
// the test: it opens when the installation runs and stays until answered
// with pkexec's exit code.
class ServiceApprovalTest : public ConnectionUITest {
protected:
    struct Prompt {
        int opened = 0;
        std::optional<int> answer;
    };

    void SetUp() override {
        auto activation = std::make_shared<platform::ServiceActivation>(
            parts.dir.filePath(QStringLiteral("none.sock")));
        activation->setServiceProgram(parts.dir.filePath(QStringLiteral("vesk-tunneld")));
        activation->setCoreLookup([](const QString&) { return true; });
        activation->setStartWaitMs(60000);
        activation->setInstaller([prompt = prompt](QString, QString) { return dialog(prompt); });
        parts.realActivation = activation;
        parts.make();
    }
    void TearDown() override {
        prompt->answer = 126;
        ConnectionUITest::TearDown();
    }

    // Connects until the password dialog is open, pressing the card's
    // button when the dialog waits for it.
    void connectToThePrompt(int opened) {
        model().connect();
        // A click that lands while the card is still being laid out misses,
        // as it would for a user, who clicks again.
        ASSERT_TRUE(waitFor([&] {
            if (prompt->opened < opened && child("approveButton")->isVisible()) {
                settle();
                if (child("approveButton")->isVisible()) click("approveButton");
            }
            return prompt->opened == opened;
        }));
        ASSERT_TRUE(waitFor([&] { return model().promptOpen(); }));
    }

    // The dialog, open until the test answers it; the frame holds the
    // prompt, so a dialog answered after the fixture is gone ends quietly.
    static QCoro::Task<std::optional<int>> dialog(std::shared_ptr<Prompt> prompt) {
        ++prompt->opened;
        prompt->answer.reset();
        while (!prompt->answer) {
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(5);
            co_await pause;
        }
        co_return *prompt->answer;
    }

    std::shared_ptr<Prompt> prompt = std::make_shared<Prompt>();
};

TEST_F(ServiceApprovalTest, AMissingCoreIsToldInTheServicesOwnWords) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    ui->showFromMenuBar();
    connectToThePrompt(1);
    prompt->answer = 3;
    ASSERT_TRUE(waitFor([&] { return model().phase() == Kind::failed; }));
    settle();
    EXPECT_EQ(child("statusLine")->property("word").toString(), "Не подключилось");
    EXPECT_TRUE(child("message")->isVisible());
    EXPECT_EQ(child("message")->property("text").toString(),
              "Ядро подключения не найдено. Установи Xray и попробуй ещё раз.");
    EXPECT_FALSE(child("approvalCard")->isVisible());
}

TEST_F(ServiceApprovalTest, TheButtonStaysAwayWhileThePromptIsOpenAndADismissedOneCanComeBack) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    ui->showFromMenuBar();
    connectToThePrompt(1);
    settle();
    EXPECT_EQ(model().phase(), Kind::approving);
    EXPECT_TRUE(child("approvalCard")->isVisible());
    EXPECT_FALSE(child("approveButton")->isVisible()) << "the dialog is already on the screen";
    ui->panel()->approve();
    settle();
    EXPECT_EQ(prompt->opened, 1) << "no second dialog over the first";

    prompt->answer = 126;
    ASSERT_TRUE(waitFor([&] { return model().phase() == Kind::failed; }));
    EXPECT_FALSE(model().promptOpen());
    EXPECT_EQ(model().word(), QStringLiteral("Не подключилось"));
    EXPECT_EQ(model().trouble(), QStringLiteral("Установку подключения отменили."));

    // The next try opens a new dialog.
    connectToThePrompt(2);
    settle();
    EXPECT_FALSE(child("approveButton")->isVisible());
    prompt->answer = 126;
    ASSERT_TRUE(waitFor([&] { return model().phase() == Kind::failed; }));
}

// Once the password is given the service starts, which takes a moment: the
// card says so and asks nothing again.
TEST_F(ServiceApprovalTest, WhileTheApprovedServiceStartsTheCardSaysSoInsteadOfAsking) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    ui->showFromMenuBar();
    connectToThePrompt(1);
    prompt->answer = 0;
    ASSERT_TRUE(waitFor([&] { return model().serviceStarting(); }));
    settle();
    EXPECT_EQ(model().phase(), Kind::approving);
    EXPECT_TRUE(child("approvalCard")->isVisible());
    EXPECT_TRUE(child("approvalStarting")->isVisible());
    EXPECT_FALSE(child("approveButton")->isVisible());
    ui->panel()->approve();
    settle();
    EXPECT_EQ(prompt->opened, 1) << "no second password while the service starts";
}

// The update offered over a running tunnel, its password dialog dismissed:
// the tunnel was never stopped and runs on, and the card stays, to be
// pressed again.
TEST_F(ServiceApprovalTest, ADismissedUpdateDialogLeavesTheRunningTunnelAndTheCard) {
    // The installed service, answering as some build: without a program
    // beside the application any build is kept, and the tunnel comes up.
    const QString socket = parts.dir.filePath(QStringLiteral("none.sock"));
    QLocalServer service;
    ASSERT_TRUE(service.listen(socket));
    QObject::connect(&service, &QLocalServer::newConnection, [&service] {
        while (QLocalSocket* peer = service.nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer] {
                if (!peer->canReadLine()) return;
                peer->readLine();
                peer->write(quelt::TunnelWire::line(
                    quelt::TunnelWire::versionAnswer(QStringLiteral("0f").repeated(32))));
            });
        }
    });
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    ui->showFromMenuBar();
    model().connect();
    ASSERT_TRUE(waitFor(
        [&] { return !parts.preferences->journal().filter(QStringLiteral("start ")).isEmpty(); }));
    parts.session().setStatus(platform::TunnelSession::connecting);
    parts.session().setStatus(platform::TunnelSession::connected);
    ASSERT_TRUE(waitFor([&] { return model().phase() == Kind::on; }));

    // This application's own service program is another build: the card
    // offers the update over the tunnel.
    QFile program(parts.dir.filePath(QStringLiteral("vesk-tunneld")));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("the service program beside this application");
    program.close();
    model().tunnel().checkExtension();
    ASSERT_TRUE(waitFor([&] { return child("approveButton")->isVisible(); }));
    const qsizetype stops = parts.preferences->journal().count(QStringLiteral("stop"));

    for (int opened = 1; opened <= 2; ++opened) {
        SCOPED_TRACE(opened);
        ASSERT_TRUE(waitFor([&] {
            if (prompt->opened < opened && child("approveButton")->isVisible()) {
                settle();
                if (child("approveButton")->isVisible()) click("approveButton");
            }
            return prompt->opened == opened;
        }));
        // Asked first: the tunnel runs on while the dialog is open.
        EXPECT_EQ(parts.preferences->journal().count(QStringLiteral("stop")), stops);
        EXPECT_EQ(model().phase(), Kind::on);
        prompt->answer = 126;
        ASSERT_TRUE(waitFor([&] { return !model().promptOpen(); }));
        settle();
        EXPECT_EQ(parts.preferences->journal().count(QStringLiteral("stop")), stops);
        EXPECT_EQ(model().phase(), Kind::on);
        EXPECT_EQ(child("statusLine")->property("word").toString(), "Подключено");
        EXPECT_TRUE(child("approvalCard")->isVisible());
        EXPECT_EQ(child("approvalTitle")->property("text").toString(), "Обнови службу подключения");
        EXPECT_TRUE(child("approveButton")->isVisible());
    }
}

TEST_F(ConnectionUITest, RefreshIsDisabledWhileTheSetupIsFetchedAgain) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    ui->showFromMenuBar();
    ConnectionPanelSource* panel = ui->panel();
    EXPECT_TRUE(panel->showsRefresh());
    ASSERT_TRUE(panel->refreshEnabled());
    int changes = 0;
    QObject::connect(panel, &ConnectionPanelSource::changed, [&] { ++changes; });
    parts.held = 100;
    panel->refreshSetup();
    EXPECT_TRUE(model().setup()->profile().isRefreshing());
    EXPECT_GT(changes, 0) << "the panel is told that a refresh runs";
    EXPECT_FALSE(panel->refreshEnabled());
    EXPECT_FALSE(child("setupRefresh")->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !model().setup()->profile().isRefreshing(); }));
    EXPECT_TRUE(panel->refreshEnabled());
    EXPECT_TRUE(child("setupRefresh")->isEnabled());
}
