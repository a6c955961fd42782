// The cinema window as the user sees it, each picture checked pixel by
// pixel: its error page, the site in its colour, the menu open over it.
#include "CinemaWindowFixture.h"

#include "menu/MainMenuBar.h"
#include "tokens/SkyInk.h"

#include "PaintedPixels.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace vesk::test::cinema {
namespace {

// The window as the user sees it: the error page (the sky's navy and the
// gold retry button where the page lays it out), the site in its theme
// colour with its buttons drawn, and the menu bar with its "Связь" menu
// open over the page. With VESK_SCREENSHOT_DIR naming a folder the pictures
// are saved there for a person to look at.
TEST_F(CinemaWindow, Screenshot) {
    using namespace quelt::test::PaintedPixels;
    const QString folder = qEnvironmentVariable("VESK_SCREENSHOT_DIR");
    const auto keep = [&folder](const QImage& image, const QString& name) {
        if (!folder.isEmpty()) {
            EXPECT_TRUE(image.save(folder + u'/' + name));
        }
    };
    // Where an element of the page lies in the window's picture.
    const auto placeOf = [this](MainWindowController& c, const QString& selector,
                                const QImage& image) {
        const QStringList r =
            eval(
                c,
                u"(function(){var e=document.querySelector('%1');if(!e)return '';"
                u"var r=e.getBoundingClientRect();return [r.x,r.y,r.width,r.height].join(' ')})()"_s
                    .arg(selector))
                .split(u' ', Qt::SkipEmptyParts);
        if (r.size() != 4) return QRect();
        return inPixels(QRectF(r[0].toDouble(), r[1].toDouble(), r[2].toDouble(), r[3].toDouble()),
                        image.devicePixelRatio());
    };
    const QColor gold = quelt::design::SkyInk::gold.toQColor();
    const QColor theme(u"#336699"_s);  // the colour the site's page names

    auto c = make(page(u"/stall"_s), 300ms);
    ASSERT_TRUE(waitFor([&] { return c->url().scheme() == u"data"; }));
    QImage image;
    QRect retry;
    EXPECT_TRUE(waitFor([&] {
        image = c->window()->grabWindow();
        retry = placeOf(*c, u"a[href^=\"vesk-retry\"]"_s, image);
        return !retry.isEmpty() && 1 - shareDiffering(image, retry, flat(gold), 40) > 0.4;
    })) << "the retry button is gold: "
        << 1 - shareDiffering(image, retry, flat(gold), 40);
    const QColor corner = image.pixelColor(2, 2);
    EXPECT_TRUE(corner.blue() > corner.red() + 20 && corner.value() > 20)
        << corner.name().toStdString();
    keep(image, u"cinema-error.png"_s);
    c.reset();

    auto shown = make(page(u"/"_s));
    ASSERT_TRUE(waitFor([&] { return shown->pageShown(); }));
    // The buttons the page places at 350 and 500, 420 down, 100 by 40.
    const auto buttonsDrawn = [&image, theme] {
        const qreal ratio = image.devicePixelRatio();
        return std::min(
            shareDiffering(image, inPixels(QRectF(352, 422, 96, 36), ratio), flat(theme)),
            shareDiffering(image, inPixels(QRectF(502, 422, 96, 36), ratio), flat(theme)));
    };
    EXPECT_TRUE(waitFor([&] {
        image = shown->window()->grabWindow();
        return !differs(image.pixelColor(image.width() - 3, image.height() - 3), theme, 8) &&
               buttonsDrawn() > 0.8;
    })) << "the page's colour and buttons: "
        << image.pixelColor(image.width() - 3, image.height() - 3).name().toStdString() << ", "
        << buttonsDrawn();
    keep(image, u"cinema-page.png"_s);

    // The menu bar with its "Связь" menu open.
    MainMenuBar bar(MainMenu::build(), {});
    shown->setMenu(&bar);
    QQuickItem* title = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QQuickItem* item : shown->window()->findChildren<QQuickItem*>())
            if (item->inherits("QQuickMenuBarItem") && item->property("text") == u"Связь"_s)
                title = item;
        return title != nullptr && title->x() > 0;
    }));
    const QPointF middle = title->mapToScene(QPointF(title->width() / 2, title->height() / 2));
    QTest::mouseClick(shown->window(), Qt::LeftButton, {}, middle.toPoint());
    // Under the title the open menu covers the page: next to none of its
    // pixels are the page's colour.
    const QRectF under(title->mapToScene(QPointF(0, title->height())) + QPointF(4, 8),
                       QSizeF(160, 80));
    EXPECT_TRUE(waitFor([&] {
        image = shown->window()->grabWindow();
        return shareDiffering(image, inPixels(under, image.devicePixelRatio()), flat(theme)) > 0.9;
    })) << "the menu is drawn: "
        << shareDiffering(image, inPixels(under, image.devicePixelRatio()), flat(theme));
    keep(image, u"cinema-menu.png"_s);
    shown.reset();
}

}  // namespace
}  // namespace vesk::test::cinema
