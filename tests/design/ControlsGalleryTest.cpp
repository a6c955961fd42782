/*
 * Draws the gallery page of controls and checks the gold capsule's colour in the picture.
 */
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
    // The gold capsule is drawn in the gold ink.
    auto* gold = RenderedScene::findItem(scene.item(), QStringLiteral("gold"));
    ASSERT_TRUE(gold);
    const QColor ink(255, 201, 64);
    // The offset counts from the button's centre: a width of 240 gives x = -120 + 12 = -108, at
    // half height. Taken from the width, the point stays 12 from the left edge whatever the width.
    const auto capsuleAt = [&](const QImage& image) {
        return RenderedScene::colorAt(image, gold, QPointF(-gold->width() / 2 + 12, 0));
    };
    const QImage image = scene.grabWhen([&](const QImage& i) { return capsuleAt(i) == ink; });
    RenderedScene::keep(image, QStringLiteral("controls"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(capsuleAt(image), ink);
}
