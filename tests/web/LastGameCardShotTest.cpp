// Not a check: with VESK_SHOTS set, saves the last-game card as the panel
// shows it, once with a picture and a logo, once with the name only, and
// once for a game whose hero picture is gone (its header is not shown).
#include "TestSupport.h"

#include "booster/LastGameCardSource.h"
#include "booster/LastGameImages.h"
#include "tray/ConnectionPanelSource.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

Q_IMPORT_QML_PLUGIN(QueltDesignPlugin)

TEST(LastGameCardShot, Screenshot) {
    const QString folder = qEnvironmentVariable("VESK_SHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "set VESK_SHOTS to a folder to save a screenshot";
    QTemporaryDir dir;
    QImage hero(800, 300, QImage::Format_ARGB32);
    {
        QPainter p(&hero);
        QLinearGradient g(0, 0, 800, 300);
        g.setColorAt(0, QColor(200, 90, 40));
        g.setColorAt(1, QColor(40, 120, 200));
        p.fillRect(hero.rect(), g);
        p.setBrush(QColor(255, 230, 150));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(600, 120), 70, 70);
    }
    hero.save(dir.filePath("hero.png"));
    QImage logo(240, 80, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    {
        QPainter p(&logo);
        p.setPen(Qt::black);
        QFont f;
        f.setPixelSize(52);
        f.setBold(true);
        p.setFont(f);
        p.drawText(logo.rect(), Qt::AlignCenter, "GAME");
    }
    logo.save(dir.filePath("logo.png"));

    quelt::BoosterLastGame gone;
    gone.hero = dir.filePath("gone.png");
    gone.header = dir.filePath("hero.png");
    const std::optional<QString> goneArt = vesk::LastGameCardSource::artPath(gone);

    auto* images = new vesk::LastGameImages;
    // The black logo is dark: the card shows it white.
    images->setPaths({{"art", dir.filePath("hero.png")}, {"logo", dir.filePath("logo.png")}},
                     {"logo"});
    const struct {
        const char* file;
        QVariantMap properties;
    } shots[] = {
        {"last-game-card.png",
         {{"name", "Counter-Strike 2"},
          {"note", "Последняя игра · 5 мин назад"},
          {"playing", false},
          {"canPlay", true},
          {"art", QUrl("image://vesk-lastgame/art?1")},
          {"logo", QUrl("image://vesk-lastgame/logo?1")}}},
        {"last-game-card-playing.png",
         {{"name", "Очень длинное название игры, которое не влезает в одну строку карточки"},
          {"note", "Играешь · 1 ч 12 мин"},
          {"playing", true},
          {"canPlay", true}}},
        {"last-game-card-missing-hero.png",
         {{"name", "Counter-Strike 2"},
          {"note", "Играешь · 3 мин"},
          {"playing", true},
          {"canPlay", true},
          {"art", goneArt ? QUrl("image://vesk-lastgame/art?1") : QUrl()},
          {"logo", QUrl("image://vesk-lastgame/logo?1")}}},
    };
    vesk::ConnectionPanelSource::registerTypes();
    QQuickView view;
    view.engine()->addImportPath("qrc:/qt/qml");
    view.engine()->addImageProvider(vesk::LastGameImages::providerId, images);
    view.setColor(QColor(10, 18, 40));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(360, 142);
    for (const auto& shot : shots) {
        view.setInitialProperties(shot.properties);
        view.setSource(QUrl("qrc:/qt/qml/VeskShell/LastGameCard.qml"));
        ASSERT_EQ(view.status(), QQuickView::Ready);
        view.rootObject()->setPosition(QPointF(10, 10));
        view.rootObject()->setSize(QSizeF(340, 122));
        view.setResizeMode(QQuickView::SizeViewToRootObject);
        view.resize(360, 142);
        view.show();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 800) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(view.grabWindow().save(folder + "/" + shot.file));
    }
}
