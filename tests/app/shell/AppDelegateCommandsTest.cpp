// The commands: the connection items following the phase, the keys, the
// page commands for the focused cinema window and the menu bar's items.
#include "AppDelegateFixture.h"

#include "menu/MenuKeys.h"

#include <QKeyEvent>
#include <QWindow>

namespace {

// The connection commands' titles and enabling follow the connection: a
// window that shows them in another process is told of every change.
TEST_F(AppDelegateTest, AWindowIsToldWhenTheConnectionCommandsMayHaveChanged) {
    launch();
    const int before = cinema->commandChanges;
    conn->phase_ = Kind::starting;
    conn->booster.announce();
    EXPECT_EQ(cinema->commandChanges, before + 1);
    EXPECT_EQ(delegate->validate(u"veskToggleConnection:"_s).title, u"Отключить"_s);
    cinema->close();
    settle();
    conn->booster.announce();  // no window: nothing to tell
}

struct Validation {
    Kind phase;
    bool enabled;
    const char* title;
};

TEST_F(AppDelegateTest, ConnectionItemFollowsThePhase) {
    make();
    EXPECT_FALSE(delegate->validate(u"veskToggleConnection:"_s).enabled);  // no model yet
    EXPECT_FALSE(delegate->validate(u"veskOpenCabinet:"_s).enabled);
    launch();
    for (const Validation& v :
         {Validation{Kind::on, true, "Отключить"}, Validation{Kind::starting, true, "Отключить"},
          Validation{Kind::approving, true, "Отключить"}, Validation{Kind::off, true, "Подключить"},
          Validation{Kind::failed, true, "Подключить"},
          Validation{Kind::noSetup, false, "Подключить"}}) {
        conn->phase_ = v.phase;
        const auto state = delegate->validate(u"veskToggleConnection:"_s);
        EXPECT_EQ(state.enabled, v.enabled) << int(v.phase);
        EXPECT_EQ(state.title, QString::fromUtf8(v.title)) << int(v.phase);
    }
    EXPECT_FALSE(delegate->validate(u"veskOpenCabinet:"_s).enabled);
    conn->cabinet_ = true;
    EXPECT_TRUE(delegate->validate(u"veskOpenCabinet:"_s).enabled);
    EXPECT_TRUE(delegate->validate(u"veskShowBooster:"_s).enabled);
}

TEST_F(AppDelegateTest, CtrlKTogglesTheConnection) {
    prepareConnection = [](FakeConnection& c) { c.phase_ = Kind::off; };
    launch();
    EXPECT_TRUE(delegate->handleKey(Qt::ControlModifier | Qt::Key_K));
    EXPECT_EQ(conn->toggles, 1);
    // Through the key filter, as a window receives it.
    MenuKeys keys([this](QKeyCombination k) { return delegate->handleKey(k); });
    QWindow window;
    window.installEventFilter(&keys);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
    QCoreApplication::sendEvent(&window, &press);
    EXPECT_EQ(conn->toggles, 2);
    EXPECT_TRUE(press.isAccepted());
    // Without a setup the item is disabled and the key goes on to the window.
    conn->phase_ = Kind::noSetup;
    EXPECT_FALSE(delegate->handleKey(Qt::ControlModifier | Qt::Key_K));
    // Ctrl+Alt+K shows the controls; a plain K is typing.
    EXPECT_TRUE(delegate->handleKey(Qt::AltModifier | Qt::ControlModifier | Qt::Key_K));
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, u"k"_s);
    QCoreApplication::sendEvent(&window, &typed);
    EXPECT_EQ(conn->toggles, 2);
}

TEST_F(AppDelegateTest, PageCommandsGoToTheFocusedCinemaWindow) {
    launch();
    EXPECT_TRUE(delegate->handleKey(Qt::ControlModifier | Qt::Key_6));
    ASSERT_EQ(cinema->performed.size(), 1);
    EXPECT_EQ(cinema->performed[0].first, PageCommand::go);
    EXPECT_EQ(cinema->performed[0].second.toString(), u"/cabinet"_s);
    // Shift for "+" on this layout: still zoom in.
    EXPECT_TRUE(delegate->handleKey(Qt::ShiftModifier | Qt::ControlModifier | Qt::Key_Plus));
    EXPECT_TRUE(delegate->handleKey(Qt::ControlModifier | Qt::Key_Equal));
    EXPECT_EQ(cinema->performed[1].first, PageCommand::zoomIn);
    EXPECT_EQ(cinema->performed[2].first, PageCommand::zoomIn);
    // The window's own validation disables a command.
    cinema->validates = false;
    EXPECT_FALSE(delegate->handleKey(Qt::ControlModifier | Qt::Key_R));
    // Another window has the focus: the page commands are off, Ctrl+G is not.
    cinema->validates = true;
    cinema->focused = false;
    EXPECT_FALSE(delegate->handleKey(Qt::ControlModifier | Qt::Key_R));
    EXPECT_TRUE(delegate->handleKey(Qt::ControlModifier | Qt::Key_G));
    EXPECT_NE(delegate->boosterWindow(), nullptr);
    EXPECT_TRUE(delegate->handleKey(Qt::ControlModifier | Qt::Key_Q));
    EXPECT_EQ(quits, 1);
}

// The row of the menu bar's item titled `title` in the menu titled `menu`.
std::pair<MainMenuItems*, int> menuItem(MainMenuBar& bar, const QString& menu,
                                        const QString& title) {
    for (int m = 0; m < bar.rowCount(); ++m) {
        if (bar.data(bar.index(m), MainMenuBar::TitleRole).toString() != menu) continue;
        MainMenuItems* items = bar.items(m);
        for (int i = 0; i < items->rowCount(); ++i)
            if (items->data(items->index(i), MainMenuItems::TitleRole).toString() == title)
                return {items, i};
    }
    return {nullptr, -1};
}

TEST_F(AppDelegateTest, MenuBarItemsRunTheCommandsOfTheirKeys) {
    prepareConnection = [](FakeConnection& c) {
        c.needsSetup_ = false;
        c.phase_ = Kind::off;
    };
    launch();
    MainMenuBar* bar = delegate->menuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(cinema->menu, bar) << "the cinema window draws the main menu";
    const auto choose = [&](const char* menu, const char* title) {
        const auto [items, row] = menuItem(*bar, QString::fromUtf8(menu), QString::fromUtf8(title));
        EXPECT_NE(items, nullptr) << title;
        if (!items) return;
        items->validate();
        items->choose(row);
    };
    const auto enabled = [&](const char* menu, const char* title) {
        const auto [items, row] = menuItem(*bar, QString::fromUtf8(menu), QString::fromUtf8(title));
        if (!items) return false;
        items->validate();
        return items->data(items->index(row), MainMenuItems::EnabledRole).toBool();
    };

    // As Ctrl+6 and Ctrl+K do.
    choose("Переход", "Кабинет");
    ASSERT_EQ(cinema->performed.size(), 1);
    EXPECT_EQ(cinema->performed[0].first, PageCommand::go);
    EXPECT_EQ(cinema->performed[0].second.toString(), u"/cabinet"_s);
    choose("Связь", "Подключить");
    EXPECT_EQ(conn->toggles, 1);
    // Opening the menu retitles the connection item by the phase.
    conn->phase_ = Kind::on;
    const auto [connection, toggleRow] = menuItem(*bar, u"Связь"_s, u"Подключить"_s);
    ASSERT_NE(connection, nullptr);
    connection->validate();
    EXPECT_EQ(connection->data(connection->index(toggleRow), MainMenuItems::TitleRole),
              u"Отключить"_s);

    // Editing goes to the page from the menu; the keys stay with the page.
    choose("Правка", "Скопировать");
    choose("Правка", "Выбрать все");
    ASSERT_EQ(cinema->performed.size(), 3);
    EXPECT_EQ(cinema->performed[1].first, PageCommand::copy);
    EXPECT_EQ(cinema->performed[2].first, PageCommand::selectAll);
    EXPECT_FALSE(delegate->handleKey(Qt::ControlModifier | Qt::Key_C));
    EXPECT_EQ(cinema->performed.size(), 3);

    // Nothing here hides other programs; the about item names the version.
    EXPECT_FALSE(enabled("Vesk", "Скрыть остальные"));
    EXPECT_TRUE(enabled("Vesk", "Скрыть Vesk"));
    choose("Vesk", "О программе Vesk");
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].first.title, u"Vesk"_s);
    EXPECT_EQ(alerts[0].first.text, u"Версия 1.0.0"_s);

    // Another window has the focus: page and editing items are off.
    cinema->focused = false;
    EXPECT_FALSE(enabled("Правка", "Вставить"));
    EXPECT_FALSE(enabled("Вид", "Обновить страницу"));
    EXPECT_TRUE(enabled("Связь", "Ускоритель игр"));
    choose("Правка", "Вставить");
    EXPECT_EQ(cinema->performed.size(), 3);
}

}  // namespace
