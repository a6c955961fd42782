// The cinema window's menu bar and its commands: every menu opens with its
// items, the bar sits above the page, its editing and zoom commands act on
// the page.
#include "CinemaWindowFixture.h"

#include "menu/MainMenuBar.h"

#include "DrawnFrames.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace vesk::test::cinema {
namespace {

// Each menu of the window's bar opens, by a click on its title, with its
// items laid out in the open menu.
TEST_F(CinemaWindow, EveryMenuOpensWithItsItems) {
    // As with a page without history: going back and forward is off.
    MenuAnswerer answerer;
    answerer.validate = [](const QString& action) {
        return MainMenu::State{action != u"veskBack:"_s && action != u"veskForward:"_s,
                               std::nullopt};
    };
    MainMenuBar bar(MainMenu::build(), answerer);
    auto c = make(page(u"/"_s));
    c->setMenu(&bar);
    c->show();
    ASSERT_TRUE(waitFor([&] { return c->pageShown(); }));
    QList<QQuickItem*> titles;
    ASSERT_TRUE(waitFor([&] {
        titles.clear();
        for (QQuickItem* item : c->window()->findChildren<QQuickItem*>())
            if (item->inherits("QQuickMenuBarItem") && item->x() >= 0 && item->width() > 0)
                titles.append(item);
        return titles.size() == 6 && titles.last()->x() > 0;
    }));
    std::sort(titles.begin(), titles.end(),
              [](QQuickItem* a, QQuickItem* b) { return a->x() < b->x(); });
    const QByteArray folder = qgetenv("VESK_SCREENSHOT_DIR");
    const int counts[] = {8, 9, 7, 9, 5, 5};
    for (int i : {3, 0, 1, 2, 4, 5}) {
        const QString name = titles[i]->property("text").toString();
        auto* menu = titles[i]->property("menu").value<QObject*>();
        ASSERT_NE(menu, nullptr) << name.toStdString();
        const QPointF middle =
            titles[i]->mapToScene(QPointF(titles[i]->width() / 2, titles[i]->height() / 2));
        QTest::mouseClick(c->window(), Qt::LeftButton, {}, middle.toPoint());
        ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }, 30000))
            << name.toStdString();
        EXPECT_EQ(menu->property("count").toInt(), counts[i]) << name.toStdString();
        auto* list = menu->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(
            waitFor([&] { return list->property("contentHeight").toDouble() > 100; }, 30000))
            << name.toStdString() << " shows its items";
        EXPECT_GT(menu->property("height").toDouble(), 100) << name.toStdString();
        if (!folder.isEmpty() && name == u"Переход"_s) {
            EXPECT_TRUE(quelt::test::drawFrames(*c->window()));
            c->window()->grabWindow().save(QString::fromLocal8Bit(folder) +
                                           u"/cinema-go-menu.png"_s);
        }
        // A second click on the title closes its menu.
        QTest::mouseClick(c->window(), Qt::LeftButton, {}, middle.toPoint());
        ASSERT_TRUE(waitFor([&] { return !menu->property("visible").toBool(); }, 30000))
            << name.toStdString();
    }
}

TEST_F(CinemaWindow, MenuBarAboveThePageAndItsEditingCommands) {
    MainMenuBar bar(MainMenu::build(), {});  // outlives the window, as the owner's does
    auto c = make(page(u"/"_s));
    auto* view = qobject_cast<QQuickItem*>(c->webView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->y(), 0) << "no menu, no bar";
    c->setMenu(&bar);
    auto* menuBar = c->window()->findChild<QQuickItem*>(u"menuBar"_s);
    ASSERT_NE(menuBar, nullptr);
    ASSERT_TRUE(waitFor([&] { return menuBar->height() > 0 && view->height() > 0; }));
    EXPECT_EQ(view->y(), menuBar->height()) << "the page starts under the bar";
    EXPECT_EQ(view->y() + view->height(), c->window()->height());
    QList<QRectF>& buttons = events.buttons;
    ASSERT_TRUE(waitFor([&] { return c->pageShown(); }));

    // The page's connection button, in the window's coordinates.
    eval(*c, u"document.querySelector('.side-conn').click()"_s);
    ASSERT_TRUE(waitFor([&] { return buttons.size() == 1; }));
    EXPECT_EQ(buttons.first(), QRectF(100, 60 + menuBar->height(), 40, 20));

    // Cut and paste from the menu act on the page's focused field.
    const QString field = u"document.querySelector('.entry-form input')"_s;
    eval(*c, field + u".focus()"_s);
    c->perform(MainWindowController::Command::selectAll);
    c->perform(MainWindowController::Command::cut);
    ASSERT_TRUE(waitFor([&] { return eval(*c, field + u".value"_s).isEmpty(); }));
    c->perform(MainWindowController::Command::paste);
    EXPECT_TRUE(
        waitFor([&] { return eval(*c, field + u".value"_s) == u" https://sub.example/abc"_s; }));
}

TEST_F(CinemaWindow, ZoomCommands) {
    auto c = make(page(u"/feed"_s));
    ASSERT_TRUE(waitFor([&] { return c->pageShown(); }));
    // A section of the menu the page has no link for goes through the
    // page's history.
    c->perform(MainWindowController::Command::go, u"/t/1"_s);
    EXPECT_TRUE(waitFor([&] { return c->url() == page(u"/t/1"_s); }));

    EXPECT_FALSE(c->validate(MainWindowController::Command::zoomReset));
    c->perform(MainWindowController::Command::zoomIn);
    EXPECT_DOUBLE_EQ(c->pageZoom(), 1.1);
    EXPECT_EQ(events.zooms, QList<double>{1.1});
    EXPECT_FALSE(defaults->contains(u"pageZoom"_s));
    EXPECT_TRUE(c->validate(MainWindowController::Command::zoomReset));
    for (int i = 0; i < 20; ++i) c->perform(MainWindowController::Command::zoomIn);
    EXPECT_DOUBLE_EQ(c->pageZoom(), 3.0);
    EXPECT_FALSE(c->validate(MainWindowController::Command::zoomIn));
    c->perform(MainWindowController::Command::zoomReset);
    EXPECT_DOUBLE_EQ(c->pageZoom(), 1.0);
    EXPECT_FALSE(c->validate(MainWindowController::Command::back));

    c->perform(MainWindowController::Command::zoomOut);
    EXPECT_DOUBLE_EQ(events.zooms.last(), 0.9);

    // The next window starts at the zoom its owner gives it, kept within
    // the steps; anything but a positive number leaves it alone.
    auto next = make(page(u"/feed"_s));
    const struct {
        double given;
        double zoom;
    } cases[] = {{0.9, 0.9},    {0, 0.9},   {-2, 0.9},  {qQNaN(), 0.9},
                 {qInf(), 0.9}, {7.5, 3.0}, {0.1, 0.5}, {1.25, 1.25}};
    for (const auto& z : cases) {
        next->setPageZoom(z.given);
        EXPECT_DOUBLE_EQ(next->pageZoom(), z.zoom) << z.given;
    }
}

}  // namespace
}  // namespace vesk::test::cinema
