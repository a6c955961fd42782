// The last-game card as the panel shows it, once with a picture and a logo,
// once with the name only, and once for a game whose hero picture is gone
// (its header is not shown): the card is drawn over the panel's navy, its
// note, name or logo and play button over the card, the picture's warm
// colours only where it has one, and the dark logo white. With VESK_SHOTS
// naming a folder the pictures are saved there for a person to look at.
#include "PaintedPixels.h"
#include "TestSupport.h"
#include "VisualTree.h"

#include "booster/LastGameCardSource.h"
#include "booster/LastGameImages.h"
#include "tray/ConnectionPanelSource.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

Q_IMPORT_QML_PLUGIN(QueltDesignPlugin)

TEST(LastGameCardShot, Screenshot) {
    using namespace quelt::test::PaintedPixels;
    const QString folder = qEnvironmentVariable("VESK_SHOTS");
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
        QStringList drawn;  // the card's parts drawn over it
        bool picture;       // the hero picture shows
    } shots[] = {
        {"last-game-card.png",
         {{"name", "Counter-Strike 2"},
          {"note", "Последняя игра · 5 мин назад"},
          {"playing", false},
          {"canPlay", true},
          {"art", QUrl("image://vesk-lastgame/art?1")},
          {"logo", QUrl("image://vesk-lastgame/logo?1")}},
         {"pill", "logo", "playButton"},
         true},
        {"last-game-card-playing.png",
         {{"name", "Очень длинное название игры, которое не влезает в одну строку карточки"},
          {"note", "Играешь · 1 ч 12 мин"},
          {"playing", true},
          {"canPlay", true}},
         {"pill", "name"},
         false},
        {"last-game-card-missing-hero.png",
         {{"name", "Counter-Strike 2"},
          {"note", "Играешь · 3 мин"},
          {"playing", true},
          {"canPlay", true},
          {"art", goneArt ? QUrl("image://vesk-lastgame/art?1") : QUrl()},
          {"logo", QUrl("image://vesk-lastgame/logo?1")}},
         {"pill", "logo"},
         false},
    };
    vesk::ConnectionPanelSource::registerTypes();
    QQuickView view;
    view.engine()->addImportPath("qrc:/qt/qml");
    view.engine()->addImageProvider(vesk::LastGameImages::providerId, images);
    const QColor navy(10, 18, 40);
    view.setColor(navy);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(360, 142);
    const auto warm = [](QColor c) { return c.red() > c.blue() + 10; };
    const auto white = [](QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; };
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.file);
        view.setInitialProperties(shot.properties);
        view.setSource(QUrl("qrc:/qt/qml/VeskShell/LastGameCard.qml"));
        ASSERT_EQ(view.status(), QQuickView::Ready);
        QQuickItem* card = view.rootObject();
        card->setPosition(QPointF(10, 10));
        // The card as the panel lays it out, in a margin of the panel's navy.
        card->setSize(QSizeF(340, 122));
        view.show();
        // What the picture fails to show, one line each.
        const auto unpainted = [&](const QImage& image) {
            QStringList missing;
            const auto boxOf = [&image](const QQuickItem* item) {
                return inPixels(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())),
                                image.devicePixelRatio());
            };
            const QRect box = boxOf(card);
            if (differs(image.pixelColor(2, 2), navy, 8)) missing.append("the navy around");
            const double drawn = shareDiffering(image, box, flat(navy));
            if (drawn < 0.3) missing.append(QStringLiteral("the card is not drawn: %1").arg(drawn));
            // Beside each part: the card itself, just inside its left edge.
            const int inside = box.left() + int(3 * image.devicePixelRatio());
            for (const QString& name : shot.drawn) {
                QQuickItem* part = quelt::test::findItem(card, name);
                const double share = part && part->isVisible()
                                         ? shareDiffering(image, boxOf(part), rowAt(image, inside))
                                         : 0;
                if (share < 0.05)
                    missing.append(QStringLiteral("%1 is not drawn: %2").arg(name).arg(share));
            }
            const QRect left(box.left(), box.top(), box.width() / 4, box.height());
            const double warmth = shareWhere(image, left, warm);
            if (shot.picture != (warmth > 0.3))
                missing.append(QStringLiteral("the picture's warm share is %1").arg(warmth));
            if (QQuickItem* logo = quelt::test::findItem(card, "logo");
                shot.drawn.contains("logo") && logo) {
                const double whiteness = shareWhere(image, boxOf(logo), white);
                if (whiteness < 0.05)
                    missing.append(QStringLiteral("the logo is not white: %1").arg(whiteness));
            }
            return missing;
        };
        QImage image;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                image = view.grabWindow();
                return unpainted(image).isEmpty();
            },
            10000));
        EXPECT_EQ(unpainted(image), QStringList{});
        if (!folder.isEmpty()) {
            EXPECT_TRUE(image.save(folder + "/" + shot.file));
        }
    }
}
