// Every symbol of the design is drawn, whichever renderer draws the window
// and at one and two device pixels per point: each one's box shows its ink
// over the window's colour, read off the screen as a person sees it (in a
// picture of the window where the display is not an X one).
#include "TestSupport.h"

#include "EveryRenderer.h"
#include "PaintedPixels.h"
#include "PrivateDisplay.h"
#include "RenderSupport.h"

#include "DisplayGraphics.h"
#include "controls/SkySymbols.h"

#include <QTest>

#include <iostream>

using quelt::test::RenderedScene;

namespace {

const QColor symbolGround(0x0E, 0x1B, 0x4A);
const QColor symbolInk(Qt::white);

}  // namespace

TEST(SkySymbolDrawing, EverySymbolIsDrawnOnThisDisplay) {
    // Drawn as the program draws on this display.
    if (vesk::platform::drawsInSoftware(vesk::platform::displayFacts()))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    const QStringList names = quelt::design::SkySymbols::names();
    ASSERT_FALSE(names.isEmpty());
    QQmlEngine engine;
    RenderedScene scene(engine);
    QString symbols;
    for (const QString& name : names)
        symbols += QStringLiteral(
                       "SkySymbol { objectName: \"%1\"; name: \"%1\"; size: 24; "
                       "color: \"white\" }\n")
                       .arg(name);
    ASSERT_TRUE(
        scene.load(("Grid { x: 8; y: 8; columns: 6; spacing: 12\n" + symbols + "}").toUtf8(),
                   QSize(240, 240), symbolGround))
        << scene.errors().toStdString();
    scene.window()->setTitle(QStringLiteral("Symbols"));
    std::cout << quelt::test::EveryRenderer::drawnWith(*scene.window()).toStdString() << std::endl;

    const auto missing = [&](const QImage& image) {
        QStringList blank;
        for (const QString& name : names) {
            QQuickItem* symbol = RenderedScene::findItem(scene.item(), name);
            const QRect box = quelt::test::PaintedPixels::inPixels(
                symbol->mapRectToScene(QRectF(0, 0, symbol->width(), symbol->height())),
                scene.window()->devicePixelRatio());
            const double share = quelt::test::PaintedPixels::shareInked(
                image, box, quelt::test::PaintedPixels::flat(symbolGround), symbolInk);
            if (share < 0.04)
                blank.append(QStringLiteral("%1 (%2)").arg(name).arg(share, 0, 'f', 3));
        }
        return blank;
    };
    QImage image;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            image = quelt::test::EveryRenderer::picture(*scene.window());
            return missing(image).isEmpty();
        },
        30000));
    EXPECT_EQ(missing(image), QStringList{});
    RenderedScene::keep(
        image, QStringLiteral("symbols-") + quelt::test::EveryRenderer::drawnWith(*scene.window())
                                                .replace(QLatin1Char(' '), QLatin1Char('-')));
}

// The same, in a program of its own for each renderer and scale.
TEST(SkySymbolDrawing, EverySymbolIsDrawnByEveryRendererAtEveryScale) {
    const quelt::test::PrivateDisplay display;
    ASSERT_FALSE(display.name.isEmpty()) << "Xvfb did not start";
    for (const auto& drawing : quelt::test::EveryRenderer::drawings) {
        SCOPED_TRACE(drawing.name);
        const auto outcome = quelt::test::EveryRenderer::rerun(
            "SkySymbolDrawing.EverySymbolIsDrawnOnThisDisplay", drawing, display.name);
        EXPECT_EQ(outcome.status, 0) << outcome.output.toStdString();
        EXPECT_TRUE(outcome.output.contains(QStringLiteral("drawn with ") +
                                            QString::fromLatin1(drawing.name)))
            << outcome.output.toStdString();
    }
}
