#include "TestSupport.h"

#include "RenderSupport.h"

#include <QFile>

using quelt::test::RenderedScene;

namespace {

QByteArray galleryPage(const char* name) {
    QFile file(QStringLiteral(QUELT_TEST_DATA "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

}  // namespace

// The gallery shows the three palettes, the sky gradients and the type scale;
// it must load and draw the token colours where it says.
TEST(DesignGallery, TokensPageDrawsThePalettes) {
    QQmlEngine engine;
    RenderedScene scene(engine);
    ASSERT_TRUE(scene.load(galleryPage("TokensGallery.qml"), QSize(900, 720)))
        << scene.errors().toStdString();
    // The first swatch of the light row is sky1 (#7AB4EE).
    auto* swatch = RenderedScene::findItem(scene.item(), QStringLiteral("light-sky1"));
    ASSERT_TRUE(swatch);
    auto* note = RenderedScene::findItem(scene.item(), QStringLiteral("note-paper"));
    ASSERT_TRUE(note);
    const QColor sky1(0x7A, 0xB4, 0xEE), paper(0xFF, 0xF4, 0xC2);
    const QImage image = scene.grabWhen([&](const QImage& i) {
        return RenderedScene::colorAt(i, swatch) == sky1 &&
               RenderedScene::colorAt(i, note) == paper;
    });
    RenderedScene::keep(image, QStringLiteral("tokens"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(RenderedScene::colorAt(image, swatch), sky1);
    EXPECT_EQ(RenderedScene::colorAt(image, note), paper);
}
