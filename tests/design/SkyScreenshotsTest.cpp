// Screenshots of the sky for a person to look at: five states in three
// modes, one sheet. Runs only when QUELT_SKY_SHOTS names a folder (under
// Xvfb: QT_QPA_PLATFORM=xcb tools/test-session.sh build/tests/design/design_tests
// --gtest_filter=SkyScreenshots.*).
#include "sky/SkyCanvas.h"

#include "QmlTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QPainter>
#include <QQuickWindow>
#include <QTest>

using quelt::design::SkyCanvas;
using quelt::test::QmlScene;

TEST(SkyScreenshots, FiveStatesInThreeModes) {
    const QString folder = qEnvironmentVariable("QUELT_SKY_SHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "set QUELT_SKY_SHOTS to a folder";
    QDir().mkpath(folder);
    const char* states[] = {"Night", "Dawn", "Day", "Overcast", "Aurora"};
    const char* modes[] = {"Full", "Calm", "Ambient"};
    const QSize shot(480, 300);
    QImage sheet(shot.width() * 5, shot.height() * 3, QImage::Format_RGB32);
    sheet.fill(Qt::black);
    QPainter painter(&sheet);
    for (int m = 0; m < 3; ++m) {
        for (int s = 0; s < 5; ++s) {
            QmlScene scene;
            const QByteArray source = QByteArray("Window { width: ") +
                                      QByteArray::number(shot.width()) +
                                      "; height: " + QByteArray::number(shot.height()) +
                                      "; visible: true\n SkyBackdrop { anchors.fill: parent; "
                                      "sceneActive: true; skyState: SkyCanvas." +
                                      states[s] + "; mode: SkyCanvas." + modes[m] + " } }";
            auto root = scene.create(source);
            ASSERT_TRUE(root) << scene.errors.toStdString();
            auto* window = qobject_cast<QQuickWindow*>(root.get());
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            // Pictures load, the clouds and curtains fade in.
            QTest::qWait(2500);
            const QImage image = window->grabWindow();
            image.save(QDir(folder).filePath(QStringLiteral("sky-%1-%2.png")
                                                 .arg(QString::fromLatin1(states[s]).toLower(),
                                                      QString::fromLatin1(modes[m]).toLower())));
            painter.drawImage(QPoint(s * shot.width(), m * shot.height()), image.scaled(shot));
        }
    }
    painter.end();
    EXPECT_TRUE(sheet.save(QDir(folder).filePath(QStringLiteral("sky-sheet.png"))));
}
