// The panel's games card with a booster model: the "Все игры" row with a
// catalogue, the last-game card once a game was played, and the booster
// opened after the popover closed; and the note under the games switch as it
// wraps.
#include "BoosterFixture.h"
#include "ConnectionParts.h"
#include "PaintedPixels.h"
#include "ScriptedStatusItem.h"
#include "VisualTree.h"

#include "tray/ConnectionPanelSource.h"
#include "tray/ConnectionUI.h"

#include "environment/SkyPlatform.h"

#include <QFont>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextLayout>

#include <cmath>

using namespace vesk;
using namespace vesk::test;

class ConnectionPanelGames : public BoosterFixture {};

TEST_F(ConnectionPanelGames, CatalogueRowLastGameCardAndTheBooster) {
    ConnectionParts parts;
    parts.make();
    ASSERT_TRUE(parts.addSetup());
    setCatalog({catalogGame("cs", {"cs2"}), catalogGame("dota")});
    installed = {installedGame("cs", {"/g/cs/"})};
    make();
    pass(true);

    ConnectionUI::Services services;
    services.statusItem = std::make_unique<platform::ScriptedStatusItem>();
    ConnectionUI ui(*parts.model, model.get(), std::move(services));
    bool shownWhenOpened = true;
    ui.openBooster = [&] { shownWhenOpened = ui.isShown(); };
    const auto child = [&](const char* name) {
        return ui.panelItem()->findChild<QQuickItem*>(QString::fromLatin1(name));
    };

    ui.showFromMenuBar();
    ASSERT_TRUE(ui.isShown());
    EXPECT_TRUE(child("gamesCard")->isVisible()) << "the setup routes games";
    EXPECT_TRUE(child("boosterRow")->isVisible()) << "the catalogue has games";
    EXPECT_FALSE(child("lastGame")->isVisible()) << "nothing played yet";

    ASSERT_TRUE(model->play("cs"));
    settle();
    EXPECT_TRUE(ui.panel()->showsLastGame());
    EXPECT_TRUE(child("lastGame")->isVisible());

    ui.panel()->openBooster();
    EXPECT_FALSE(shownWhenOpened) << "the popover closes before the booster opens";
    EXPECT_FALSE(ui.isShown());
}

// The card stands where the panel keeps its place, drawn: its pixels differ
// from the games card's background beside it, with a picture and without.
TEST_F(ConnectionPanelGames, TheLastGameCardIsPainted) {
    using quelt::test::PaintedPixels::inPixels;
    using quelt::test::PaintedPixels::rowAt;
    using quelt::test::PaintedPixels::shareDiffering;
    QImage hero(480, 160, QImage::Format_RGB32);
    hero.fill(QColor(214, 140, 60));
    const QString heroPath = dir.filePath(QStringLiteral("hero.png"));
    ASSERT_TRUE(hero.save(heroPath));
    for (const bool withPicture : {false, true}) {
        SCOPED_TRACE(withPicture ? "with a picture" : "without pictures");
        ConnectionParts parts;
        parts.make();
        ASSERT_TRUE(parts.addSetup());
        setCatalog({catalogGame("cs", {"cs2"})});
        installed = {installedGame("cs", {"/g/cs/"})};
        if (withPicture) installed[0].hero = heroPath;
        make();
        pass(true);
        ASSERT_TRUE(model->play("cs"));
        settle();

        ConnectionUI::Services services;
        services.statusItem = std::make_unique<platform::ScriptedStatusItem>();
        services.cursor = [] { return QPoint(400, 0); };
        // Room for the whole panel: nothing scrolls.
        services.screen = [](QPoint) { return QRect(0, 0, 1920, 1080); };
        ConnectionUI ui(*parts.model, model.get(), std::move(services));
        ui.showFromMenuBar();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ui.window()));
        QQuickItem* card = quelt::test::findItem(ui.panelItem(), QStringLiteral("lastGameCard"));
        ASSERT_TRUE(card) << "the card is made";
        ASSERT_TRUE(card->isVisible());
        ASSERT_GT(card->height(), 100);

        const QImage image = ui.window()->grabWindow();
        const qreal ratio = image.devicePixelRatio();
        const QRect box =
            inPixels(card->mapRectToScene(QRectF(0, 0, card->width(), card->height())), ratio);
        // Halfway across the margin left of the card lies the games card's
        // glass over the sky, as the card's place shows it when it is empty.
        const int beside =
            box.left() - int(std::lround(ui.panel()->layout().lastGameSide / 2 * ratio));
        const double share = shareDiffering(image, box, rowAt(image, beside));
        // An empty place shows the glass beside it: next to nothing differs.
        EXPECT_GT(share, 0.25) << "share of the card's pixels drawn: " << share;
        ui.close();
    }
}

// The lines the games note falls into: laid out as the panel's Text lays out
// its plain text (its font, its width, wrapping at word boundaries or
// anywhere), each line's text.
static QStringList noteLines(const QQuickItem& note) {
    const QString text = note.property("text").toString();
    QTextLayout layout(text, note.property("font").value<QFont>());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(note.width());
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

TEST(ConnectionPanelGamesNote, TheLatencyWrapsWithItsUnit) {
    using quelt::design::DynamicTypeSize;
    using quelt::design::SkyPlatform;
    ConnectionParts parts;
    parts.make();
    ASSERT_TRUE(parts.addSetup());
    parts.connectUp();
    ConnectionUI::Services services;
    services.statusItem = std::make_unique<platform::ScriptedStatusItem>();
    ConnectionUI ui(*parts.model, nullptr, std::move(services));
    ui.showFromMenuBar();
    ASSERT_TRUE(ui.isShown());
    auto* note = ui.panelItem()->findChild<QQuickItem*>(QStringLiteral("gamesNote"));
    ASSERT_TRUE(note);
    const DynamicTypeSize before = SkyPlatform::instance()->textSize();
    // Every text size, figures of one to five digits: the note's width and
    // its text's length move where the line breaks fall.
    for (const int ms : {7, 35, 200, 1234, 99999}) {
        parts.gamesThrough(QStringLiteral("gm-1"), ms);
        ASSERT_TRUE(note->property("text").toString().endsWith(u"мс")) << ms;
        for (int size = int(DynamicTypeSize::xSmall); size <= int(DynamicTypeSize::accessibility5);
             ++size) {
            SkyPlatform::instance()->setTextSize(DynamicTypeSize(size));
            const QStringList lines = noteLines(*note);
            ASSERT_FALSE(lines.isEmpty());
            // The figure closes the note: its last line holds the number too.
            EXPECT_TRUE(lines.last().contains(QString::number(ms)))
                << "size " << size << ", " << ms << " ms: " << lines.join(u'|').toStdString();
        }
    }
    SkyPlatform::instance()->setTextSize(before);
}
