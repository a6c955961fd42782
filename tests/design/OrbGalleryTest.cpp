#include "TestSupport.h"

#include "RenderSupport.h"

#include <QFile>

using quelt::test::RenderedScene;

namespace {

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
    const QImage image = scene.grab(400);
    RenderedScene::keep(image, QStringLiteral("orb"));
    // The lit sun is bright at the disc's centre; the dark glass is not.
    const QColor on = RenderedScene::colorAt(
        image, RenderedScene::findItem(scene.item(), QStringLiteral("orb-on")), QPointF(0, 30));
    const QColor off = RenderedScene::colorAt(
        image, RenderedScene::findItem(scene.item(), QStringLiteral("orb-off")), QPointF(0, 30));
    EXPECT_GT(on.lightness(), 180);
    EXPECT_LT(off.lightness(), 120);
}

TEST(DesignGallery, SunPageDrawsTheSunAndTheWordmark) {
    QQmlEngine engine;
    RenderedScene scene(engine);
    ASSERT_TRUE(scene.load(page("SunGallery.qml"), QSize(700, 380)))
        << scene.errors().toStdString();
    const QImage image = scene.grab(600);
    RenderedScene::keep(image, QStringLiteral("sun"));
    EXPECT_GT(
        RenderedScene::colorAt(image, RenderedScene::findItem(scene.item(), QStringLiteral("sun")),
                               QPointF(0, 20))
            .lightness(),
        180);
    // The lit wordmark, 92 wide (u = 92 / 62): its gold dot at (58.5, 4.5) u and
    // the white stroke of the V through (7.25, 16) u, as offsets from its centre.
    QQuickItem* wordmark = RenderedScene::findItem(scene.item(), QStringLiteral("wordmark"));
    ASSERT_TRUE(wordmark);
    const double u = 92.0 / 62.0;
    const QPointF centre(wordmark->width() / 2, wordmark->height() / 2);
    const QColor dot = RenderedScene::colorAt(image, wordmark, QPointF(58.5 * u, 4.5 * u) - centre);
    const QColor stroke =
        RenderedScene::colorAt(image, wordmark, QPointF(7.25 * u, 16 * u) - centre);
    EXPECT_NEAR(dot.red(), 255, 6);
    EXPECT_NEAR(dot.green(), 201, 6);
    EXPECT_NEAR(dot.blue(), 64, 12);
    EXPECT_GT(stroke.lightness(), 240);
}
