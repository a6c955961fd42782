// The orb's power symbol and the «Все игры» arrow in the tray popover, as
// the program shows them: drawn on this display, and drawn by each renderer
// at one and two device pixels per point. Each symbol's box shows its own
// ink over what lies beside it, read off the screen as a person sees it.
// With VESK_SHELL_SHOTS naming a folder the pictures are saved there.
#include "BoosterFixture.h"
#include "ConnectionParts.h"
#include "EveryRenderer.h"
#include "PaintedPixels.h"
#include "PrivateDisplay.h"
#include "TrayOverParts.h"
#include "VisualTree.h"

#include "shell/AppLaunch.h"
#include "tray/ConnectionPanelSource.h"
#include "tray/ConnectionUI.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <iostream>

using namespace vesk;
using namespace quelt::test::PaintedPixels;

class PanelSymbols : public vesk::test::BoosterFixture {};

TEST_F(PanelSymbols, TheOrbsSymbolAndTheArrowAreDrawnOnThisDisplay) {
    vesk::chooseSceneGraph();  // drawn as the program draws on this display
    vesk::test::ConnectionParts parts;
    parts.make();
    ASSERT_TRUE(parts.addSetup());
    // A catalogue with games: the games card shows the «Все игры» row.
    setCatalog({vesk::test::catalogGame(QStringLiteral("cs"), {QStringLiteral("cs2")}),
                vesk::test::catalogGame(QStringLiteral("dota"))});
    make();
    pass(true);

    const auto shown = vesk::test::openTrayWithGames(parts, model.get());
    ConnectionUI& ui = *shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ui.window()));
    const QString drawn = quelt::test::EveryRenderer::drawnWith(*ui.window());
    std::cout << drawn.toStdString() << std::endl;
    const qreal ratio = ui.window()->devicePixelRatio();
    const QString folder = qEnvironmentVariable("VESK_SHELL_SHOTS");

    for (const char* name : {"powerGlyph", "allGamesArrow"}) {
        SCOPED_TRACE(name);
        QQuickItem* symbol = quelt::test::findItem(ui.panelItem(), QString::fromLatin1(name));
        ASSERT_TRUE(symbol && symbol->isVisible()) << "the symbol is shown";
        // The panel may be taller than the screen at 2x: the symbol comes
        // into view as the keyboard would bring it.
        QMetaObject::invokeMethod(ui.panelItem(), "reveal", Q_ARG(QQuickItem*, symbol));
        const QColor ink = symbol->property("color").value<QColor>();
        QImage image;
        double share = 0;
        const bool shown = QTest::qWaitFor(
            [&] {
                image = quelt::test::EveryRenderer::picture(*ui.window());
                const QRect box = inPixels(
                    symbol->mapRectToScene(QRectF(0, 0, symbol->width(), symbol->height())), ratio);
                // What lies under the symbol: the same row a few points to
                // its left (the orb's disc, the games card's glass).
                const int beside = box.left() - int(4 * ratio);
                share = shareInked(image, box, rowAt(image, beside), ink, 40);
                return share >= 0.04;
            },
            30000);
        EXPECT_TRUE(shown) << drawn.toStdString() << ": share of the box in the symbol's ink "
                           << share;
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            EXPECT_TRUE(image.save(QDir(folder).filePath(
                QStringLiteral("panel-%1-%2.png")
                    .arg(QString::fromLatin1(name), QString(drawn).replace(u' ', u'-')))));
        }
    }
    ui.close();
}

// The same, in a program of its own for each renderer and scale.
TEST(PanelSymbolsEverywhere, TheOrbsSymbolAndTheArrowAreDrawnByEveryRendererAtEveryScale) {
    const quelt::test::PrivateDisplay display;
    ASSERT_FALSE(display.name.isEmpty()) << "Xvfb did not start";
    for (const auto& drawing : quelt::test::EveryRenderer::drawings) {
        SCOPED_TRACE(drawing.name);
        const auto outcome = quelt::test::EveryRenderer::rerun(
            "PanelSymbols.TheOrbsSymbolAndTheArrowAreDrawnOnThisDisplay", drawing, display.name);
        EXPECT_EQ(outcome.status, 0) << outcome.output.toStdString();
        EXPECT_TRUE(outcome.output.contains(QStringLiteral("drawn with ") +
                                            QString::fromLatin1(drawing.name)))
            << outcome.output.toStdString();
    }
}
