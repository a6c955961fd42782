// The sky in its five states and three modes, drawn as the application
// draws it once its pictures have faded in: every picture is painted (not
// black, not the window's white, not one flat colour), shows its state's
// colours (the night dark and blue, the dawn warm, the day blue, the
// overcast grey, the aurora green), and the five states of a mode differ.
// With QUELT_SKY_SHOTS naming a folder the pictures and a sheet of all
// fifteen are saved there for a person to look at (under Xvfb:
// QUELT_SKY_SHOTS=/tmp/shots QT_QPA_PLATFORM=xcb tools/test-session.sh
// build/tests/design/design_tests --gtest_filter=SkyScreenshots.*).
#include "sky/SkyCanvas.h"

#include "PaintedPixels.h"
#include "QmlTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QPainter>
#include <QQuickWindow>
#include <QTest>

#include <functional>

using quelt::design::SkyCanvas;
using quelt::test::QmlScene;
using namespace quelt::test::PaintedPixels;

namespace {

// The mean colour of a picture.
QColor meanColor(const QImage& image) {
    qint64 red = 0, green = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red();
            green += c.green();
            blue += c.blue();
        }
    const qint64 n = qint64(image.width()) * image.height();
    return QColor(int(red / n), int(green / n), int(blue / n));
}

// The share of a picture's pixels that are the aurora's green.
double greenShare(const QImage& image) {
    return shareWhere(image, image.rect(),
                      [](QColor c) { return c.green() > c.red() + 40 && c.green() > c.blue(); });
}

// The clouds and the aurora's curtains that the sky builds have arrived and
// faded in completely.
bool picturesIn(const SkyCanvas& canvas) {
    const auto layers = canvas.renderer().surface().layers();
    return (!layers.clouds || canvas.renderer().cloudsShown() >= 1) &&
           (!layers.aurora || canvas.renderer().curtainsShown() >= 1);
}

}  // namespace

TEST(SkyScreenshots, FiveStatesInThreeModes) {
    const QString folder = qEnvironmentVariable("QUELT_SKY_SHOTS");
    if (!folder.isEmpty()) QDir().mkpath(folder);
    const struct {
        const char* name;
        std::function<bool(QColor mean, const QImage&)> looks;
    } states[] = {
        {"Night", [](QColor m, const QImage&) { return m.value() < 110 && m.blue() > m.red(); }},
        {"Dawn", [](QColor m, const QImage&) { return m.red() > m.blue() + 10; }},
        {"Day", [](QColor m, const QImage&) { return m.blue() > m.red() + 60; }},
        {"Overcast",
         [](QColor m, const QImage&) { return m.hsvSaturation() < 130 && m.blue() > m.red(); }},
        {"Aurora", [](QColor, const QImage& image) { return greenShare(image) > 0.03; }},
    };
    const char* modes[] = {"Full", "Calm", "Ambient"};
    const QSize shot(480, 300);

    // All fifteen at once, so that their pictures load and fade in together.
    QmlScene scene;
    std::vector<std::unique_ptr<QObject>> roots;
    for (const char* mode : modes)
        for (const auto& state : states) {
            const QByteArray source = QByteArray("Window { width: ") +
                                      QByteArray::number(shot.width()) +
                                      "; height: " + QByteArray::number(shot.height()) +
                                      "; visible: true\n SkyBackdrop { anchors.fill: parent; "
                                      "sceneActive: true; skyState: SkyCanvas." +
                                      state.name + "; mode: SkyCanvas." + mode + " } }";
            roots.push_back(scene.create(source));
            ASSERT_TRUE(roots.back()) << scene.errors.toStdString();
        }
    std::vector<const SkyCanvas*> canvases;
    for (const auto& root : roots) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(qobject_cast<QQuickWindow*>(root.get())));
        canvases.push_back(QmlScene::find<SkyCanvas>(root.get(), "skyCanvas"));
        ASSERT_TRUE(canvases.back());
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(canvases.begin(), canvases.end(),
                               [](auto* c) { return picturesIn(*c); });
        },
        10000))
        << "the clouds and the curtains fade in";

    QImage sheet(shot.width() * 5, shot.height() * 3, QImage::Format_RGB32);
    sheet.fill(Qt::black);
    QPainter painter(&sheet);
    for (int m = 0; m < 3; ++m) {
        std::vector<QImage> row;
        for (int s = 0; s < 5; ++s) {
            SCOPED_TRACE(std::string(states[s].name) + " " + modes[m]);
            auto* window = qobject_cast<QQuickWindow*>(roots[m * 5 + s].get());
            const QImage image = window->grabWindow();
            const QRect all = image.rect();
            ASSERT_FALSE(all.isEmpty());
            EXPECT_GT(shareDiffering(image, all, flat(Qt::black), 12), 0.9) << "not black";
            EXPECT_GT(shareDiffering(image, all, flat(Qt::white)), 0.9) << "not the window's white";
            EXPECT_GT(shareDiffering(image, all, flat(image.pixelColor(0, 0))), 0.3)
                << "not one flat colour";
            const QColor mean = meanColor(image);
            EXPECT_TRUE(states[s].looks(mean, image))
                << "mean colour " << mean.red() << "," << mean.green() << "," << mean.blue()
                << "; green share " << greenShare(image);
            for (int before = 0; before < s; ++before)
                EXPECT_GT(shareDiffering(image, all,
                                         [&other = row[before]](int x, int y) {
                                             return other.pixelColor(x, y);
                                         }),
                          0.5)
                    << "differs from " << states[before].name;
            row.push_back(image);
            if (!folder.isEmpty()) {
                EXPECT_TRUE(image.save(
                    QDir(folder).filePath(QStringLiteral("sky-%1-%2.png")
                                              .arg(QString::fromLatin1(states[s].name).toLower(),
                                                   QString::fromLatin1(modes[m]).toLower()))));
            }
            painter.drawImage(QPoint(s * shot.width(), m * shot.height()), image.scaled(shot));
        }
    }
    painter.end();
    if (!folder.isEmpty()) {
        EXPECT_TRUE(sheet.save(QDir(folder).filePath(QStringLiteral("sky-sheet.png"))));
    }
}
