#include "TestSupport.h"

#include "RenderSupport.h"

#include <QFile>

using quelt::test::RenderedScene;

TEST(DesignGallery, ControlsPageDrawsEveryControl) {
    QFile file(QStringLiteral(QUELT_TEST_DATA "/ControlsGallery.qml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QQmlEngine engine;
    RenderedScene scene(engine);
    ASSERT_TRUE(scene.load(file.readAll(), QSize(900, 760))) << scene.errors().toStdString();
    const QImage image = scene.grab(200);
    RenderedScene::keep(image, QStringLiteral("controls"));
    ASSERT_FALSE(image.isNull());
    // The gold capsule is drawn in the gold ink.
    auto* gold = RenderedScene::findItem(scene.item(), QStringLiteral("gold"));
    ASSERT_TRUE(gold);
    EXPECT_EQ(RenderedScene::colorAt(image, gold, QPointF(-gold->width() / 2 + 12, 0)),
              QColor(255, 201, 64));
}
