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
    ASSERT_TRUE(scene.load(page("OrbGallery.qml"), QSize(1100, 760))) << scene.errors().toStdString();
    const QImage image = scene.grab(400);
    RenderedScene::keep(image, QStringLiteral("orb"));
    // The lit sun is bright at the disc's centre; the dark glass is not.
    const QColor on = RenderedScene::colorAt(image, RenderedScene::findItem(scene.item(), QStringLiteral("orb-on")),
                                             QPointF(0, 30));
    const QColor off = RenderedScene::colorAt(image, RenderedScene::findItem(scene.item(), QStringLiteral("orb-off")),
                                              QPointF(0, 30));
    EXPECT_GT(on.lightness(), 180);
    EXPECT_LT(off.lightness(), 120);
}

TEST(DesignGallery, SunPageDrawsTheSunAndTheWordmark) {
    QQmlEngine engine;
    RenderedScene scene(engine);
    ASSERT_TRUE(scene.load(page("SunGallery.qml"), QSize(700, 380))) << scene.errors().toStdString();
    const QImage image = scene.grab(600);
    RenderedScene::keep(image, QStringLiteral("sun"));
    EXPECT_GT(RenderedScene::colorAt(image, RenderedScene::findItem(scene.item(), QStringLiteral("sun")), QPointF(0, 20))
                  .lightness(),
              180);
}
