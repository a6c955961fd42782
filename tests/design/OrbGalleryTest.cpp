/*
 * Draws two gallery pages and probes single points of the picture: the orb's discs by phase, then
 * the sun and the wordmark. Each test hands grabWhen the condition the picture must meet, keeps
 * the image and then states the same bounds as expectations, so that a failure names the value
 * that missed.
 */
#include "TestSupport.h"

#include "RenderSupport.h"

#include <QFile>

#include <cstdlib>

using quelt::test::RenderedScene;

namespace {

// A file that cannot be opened gives an empty page and no failure of its own.
QByteArray page(const char* name) {
    QFile file(QStringLiteral(QUELT_TEST_DATA "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(DesignGallery, OrbPageDrawsEveryPhase) {
    QQmlEngine engine;
    RenderedScene scene(engine);
    ASSERT_TRUE(scene.load(page("OrbGallery.qml"), QSize(1100, 760)))
        << scene.errors().toStdString();
    // The lit sun is bright at the disc's centre; the dark glass is not.
    const auto discAt = [&](const QImage& image, const char* name) {
        // The offset counts from the item's centre with y downwards, so this reads 30 below it.
        return RenderedScene::colorAt(
            image, RenderedScene::findItem(scene.item(), QLatin1String(name)), QPointF(0, 30));
    };
    const QImage image = scene.grabWhen([&](const QImage& i) {
        // The bounds leave a gap: a half-lit disc of lightness 150 meets neither of them.
        return discAt(i, "orb-on").lightness() > 180 && discAt(i, "orb-off").lightness() < 120;
    });
    RenderedScene::keep(image, QStringLiteral("orb"));
    EXPECT_GT(discAt(image, "orb-on").lightness(), 180);
    EXPECT_LT(discAt(image, "orb-off").lightness(), 120);
}

TEST(DesignGallery, SunPageDrawsTheSunAndTheWordmark) {
    QQmlEngine engine;
    RenderedScene scene(engine);
    ASSERT_TRUE(scene.load(page("SunGallery.qml"), QSize(700, 380)))
        << scene.errors().toStdString();
    const auto sunAt = [&](const QImage& image) {
        return RenderedScene::colorAt(
            image, RenderedScene::findItem(scene.item(), QStringLiteral("sun")), QPointF(0, 20));
    };
    // The lit wordmark, 92 wide (u = 92 / 62): its gold dot at (58.5, 4.5) u and
    // the white stroke of the V through (7.25, 16) u, as offsets from its centre.
    QQuickItem* wordmark = RenderedScene::findItem(scene.item(), QStringLiteral("wordmark"));
    ASSERT_TRUE(wordmark);
    const double u = 92.0 / 62.0;
    const QPointF centre(wordmark->width() / 2, wordmark->height() / 2);
    const auto dotAt = [&](const QImage& image) {
        // With u about 1.484 the dot's x is 86.8 from the left edge; half the width, 46, comes off
        // and leaves about 40.8.
        return RenderedScene::colorAt(image, wordmark, QPointF(58.5 * u, 4.5 * u) - centre);
    };
    const auto strokeAt = [&](const QImage& image) {
        return RenderedScene::colorAt(image, wordmark, QPointF(7.25 * u, 16 * u) - centre);
    };
    const QImage image = scene.grabWhen([&](const QImage& i) {
        const QColor dot = dotAt(i);
        // Blue may be off by 12, red and green by 6. The same limits stand in the expectations
        // below and must change together with these.
        return sunAt(i).lightness() > 180 && std::abs(dot.red() - 255) <= 6 &&
               std::abs(dot.green() - 201) <= 6 && std::abs(dot.blue() - 64) <= 12 &&
               strokeAt(i).lightness() > 240;
    });
    RenderedScene::keep(image, QStringLiteral("sun"));
    EXPECT_GT(sunAt(image).lightness(), 180);
    const QColor dot = dotAt(image);
    EXPECT_NEAR(dot.red(), 255, 6);
    EXPECT_NEAR(dot.green(), 201, 6);
    EXPECT_NEAR(dot.blue(), 64, 12);
    EXPECT_GT(strokeAt(image).lightness(), 240);
}
