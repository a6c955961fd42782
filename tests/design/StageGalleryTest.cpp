// The stage page with the timeline views on it, drawn for a person to look at
// (QUELT_SCREENSHOTS=folder keeps them; under Xvfb: QT_QPA_PLATFORM=xcb
// tools/test-session.sh build/tests/design/design_tests --gtest_filter=StageGallery.*)
// and checked where it must draw a known colour.
#include "TestSupport.h"

#include "RenderSupport.h"
#include "environment/SkyPlatform.h"

#include <QFile>

using quelt::design::SkyPlatform;
using quelt::test::RenderedScene;

namespace {

QByteArray gallery() {
    QFile file(QStringLiteral(QUELT_TEST_DATA "/StageGallery.qml"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return "Item {\n" + file.readAll() + "}\n";
}

struct Shot {
    const char* name;
    QSize size;
    const char* textSize;
    const char* scheme;
};

}  // namespace

TEST(StageGallery, EachWidthAndTextSizeDraws) {
    const Shot shots[] = {
        {"stage-wide", {1000, 1100}, "large", "light"},
        {"stage-narrow", {640, 1300}, "large", "dark"},
        {"stage-accessibility", {640, 1300}, "accessibility2", "light"},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        SkyPlatform::instance()->setTextSizeText(QLatin1String(shot.textSize));
        SkyPlatform::instance()->setColorSchemeText(QLatin1String(shot.scheme));
        QQmlEngine engine;
        RenderedScene scene(engine);
        ASSERT_TRUE(scene.load(gallery(), shot.size)) << scene.errors().toStdString();
        scene.item()->setSize(shot.size);
        // The trailing pill's dot is drawn in the gold ink, once the page
        // has laid out and drawn its header.
        const QColor gold(255, 201, 64);
        const auto dotColour = [&](const QImage& image) {
            QQuickItem* pill = RenderedScene::findItem(scene.item(), QStringLiteral("livePill"));
            QQuickItem* dot =
                pill ? RenderedScene::findItem(pill, QStringLiteral("pillDot")) : nullptr;
            return dot ? RenderedScene::colorAt(image, dot) : QColor();
        };
        const QImage image = scene.grabWhen([&](const QImage& i) { return dotColour(i) == gold; });
        RenderedScene::keep(image, QLatin1String(shot.name));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(dotColour(image), gold);
    }
    SkyPlatform::instance()->reset();
}
