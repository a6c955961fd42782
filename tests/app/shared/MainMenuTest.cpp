/*
 * Checks the main menu on two levels: the plain description that MainMenu::build returns, and the
 * item models that MainMenuBar makes of it for display. The first tests compare whole menus as
 * text, look items up by pressed keys and check how keys are written. The later ones read the
 * models through their roles, then let a MenuAnswerer decide titles and enabled states. There the
 * order matters: validate asks the answerer and updates the rows, and choose then passes on only
 * rows that are enabled.
 */
#include "menu/MainMenu.h"
#include "menu/MainMenuBar.h"

#include "TestSupport.h"

#include <QKeySequence>
#include <QSignalSpy>

using namespace vesk;
using namespace Qt::StringLiterals;

namespace {

// One line per item: title, action and key as the desktop writes it; "-" a
// separator; "(alt)" an item that is not shown.
QStringList lines(const MainMenu::Menu& menu) {
    QStringList out;
    for (const MainMenu::Item& i : menu.items) {
        // A separator is written before its other members are looked at, as it has no title or
        // action worth comparing.
        if (i.separator) {
            out.append(u"-"_s);
            continue;
        }
        QString line = i.title + u" | "_s + i.action;
        // PortableText gives the same text on every platform and in every language; NativeText
        // would make the expected lists depend on the system.
        if (i.hasKey()) line += u" | "_s + QKeySequence(i.key).toString(QKeySequence::PortableText);
        // The path comes after the key, so a full line reads "Лента | veskGo: | Ctrl+2 | /feed".
        // An item with neither ends after its action.
        if (!i.path.isEmpty()) line += u" | "_s + i.path;
        if (i.alternate) line += u" (alt)"_s;
        out.append(line);
    }
    return out;
}

TEST(MainMenu, BuildsTheWholeMenu) {
    const QList<MainMenu::Menu> menu = MainMenu::build();
    QStringList titles;
    for (const auto& m : menu) titles.append(m.title);
    EXPECT_EQ(titles,
              (QStringList{u"Vesk"_s, u"Правка"_s, u"Вид"_s, u"Переход"_s, u"Связь"_s, u"Окно"_s}));
    // Stops the test here if the count is wrong, since menu[0] to menu[5] are indexed below.
    ASSERT_EQ(menu.size(), 6);
    EXPECT_EQ(lines(menu[0]), (QStringList{
                                  u"О программе Vesk | orderFrontStandardAboutPanel:"_s,
                                  u"Проверить обновления… | veskCheckUpdates:"_s,
                                  u"-"_s,
                                  u"Скрыть Vesk | hide: | Ctrl+H"_s,
                                  u"Скрыть остальные | hideOtherApplications: | Ctrl+Alt+H"_s,
                                  u"Показать все | unhideAllApplications:"_s,
                                  u"-"_s,
                                  u"Завершить Vesk | terminate: | Ctrl+Q"_s,
                              }));
    EXPECT_EQ(lines(menu[1]), (QStringList{
                                  u"Отменить | undo: | Ctrl+Z"_s,
                                  u"Повторить | redo: | Ctrl+Shift+Z"_s,
                                  u"-"_s,
                                  u"Вырезать | cut: | Ctrl+X"_s,
                                  u"Скопировать | copy: | Ctrl+C"_s,
                                  u"Вставить | paste: | Ctrl+V"_s,
                                  u"Выбрать все | selectAll: | Ctrl+A"_s,
                                  u"-"_s,
                                  u"Найти | veskSearch: | Ctrl+F"_s,
                              }));
    // Zooming in appears twice with the same action. The second entry exists only for its key: on
    // layouts where plus is typed as Shift with "=", Ctrl+= works without Shift. It is marked as
    // alternate so that the title is not shown twice.
    EXPECT_EQ(lines(menu[2]), (QStringList{
                                  u"Обновить страницу | veskReload: | Ctrl+R"_s,
                                  u"-"_s,
                                  u"Фактический размер | veskZoomReset: | Ctrl+0"_s,
                                  u"Увеличить | veskZoomIn: | Ctrl++"_s,
                                  u"Увеличить | veskZoomIn: | Ctrl+= (alt)"_s,
                                  u"Уменьшить | veskZoomOut: | Ctrl+-"_s,
                                  u"-"_s,
                                  u"Во весь экран | toggleFullScreen: | F11"_s,
                              }));
    // The six pages share the action veskGo: and differ only by path, so an item's action alone
    // does not tell where it leads.
    EXPECT_EQ(lines(menu[3]), (QStringList{
                                  u"Назад | veskBack: | Ctrl+["_s,
                                  u"Вперёд | veskForward: | Ctrl+]"_s,
                                  u"-"_s,
                                  u"Главная | veskGo: | Ctrl+1 | /"_s,
                                  u"Лента | veskGo: | Ctrl+2 | /feed"_s,
                                  u"Календарь | veskGo: | Ctrl+3 | /calendar"_s,
                                  u"Моё | veskGo: | Ctrl+4 | /mine"_s,
                                  u"Раздачи | veskGo: | Ctrl+5 | /torrents"_s,
                                  u"Кабинет | veskGo: | Ctrl+6 | /cabinet"_s,
                              }));
    // The first title is the one the item is built with; validation can replace it with
    // "Отключить" while the action stays the same.
    EXPECT_EQ(lines(menu[4]), (QStringList{
                                  u"Подключить | veskToggleConnection: | Ctrl+K"_s,
                                  u"Показать «Связь» | veskShowConnection: | Ctrl+Alt+K"_s,
                                  u"Ускоритель игр | veskShowBooster: | Ctrl+G"_s,
                                  u"-"_s,
                                  u"Открыть кабинет | veskOpenCabinet:"_s,
                              }));
    EXPECT_EQ(lines(menu[5]), (QStringList{
                                  u"Закрыть | performClose: | Ctrl+W"_s,
                                  u"Свернуть | performMiniaturize: | Ctrl+M"_s,
                                  u"Масштаб | performZoom:"_s,
                                  u"-"_s,
                                  u"Все окна — на передний план | arrangeInFront:"_s,
                              }));
}

TEST(MainMenu, KeysFindTheirItems) {
    const QList<MainMenu::Menu> menu = MainMenu::build();
    struct Row {
        QKeyCombination pressed;
        const char* action;  // nullptr: no item
    };
    // Shift counts for letters, where Ctrl+Z and Ctrl+Shift+Z are different items, but is ignored
    // for plus, which many layouts type with Shift. The keypad modifier is ignored there as well,
    // so both plus keys zoom in. K without Ctrl finds nothing.
    const Row rows[] = {
        {Qt::ControlModifier | Qt::Key_K, "veskToggleConnection:"},
        {Qt::AltModifier | Qt::ControlModifier | Qt::Key_K, "veskShowConnection:"},
        {Qt::ShiftModifier | Qt::ControlModifier | Qt::Key_K, nullptr},  // letters keep Shift
        {Qt::ControlModifier | Qt::Key_Z, "undo:"},
        {Qt::ShiftModifier | Qt::ControlModifier | Qt::Key_Z, "redo:"},
        {Qt::ControlModifier | Qt::Key_Plus, "veskZoomIn:"},
        {Qt::ShiftModifier | Qt::ControlModifier | Qt::Key_Plus, "veskZoomIn:"},
        {Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus, "veskZoomIn:"},
        {Qt::ControlModifier | Qt::Key_Equal, "veskZoomIn:"},
        {Qt::ControlModifier | Qt::Key_Minus, "veskZoomOut:"},
        {Qt::ControlModifier | Qt::Key_1, "veskGo:"},
        {QKeyCombination(Qt::Key_F11), "toggleFullScreen:"},
        {Qt::Key_K, nullptr},
        {Qt::ControlModifier | Qt::Key_J, nullptr},
    };
    for (const Row& r : rows) {
        const auto item = MainMenu::forKey(menu, r.pressed);
        const QString name = QKeySequence(r.pressed).toString();
        if (!r.action) {
            EXPECT_FALSE(item) << name.toStdString();
            // Leaves before the comparison below, which needs both a found item and a non-null
            // action.
            continue;
        }
        ASSERT_TRUE(item) << name.toStdString();
        EXPECT_EQ(item->action, QString::fromLatin1(r.action)) << name.toStdString();
    }
    // The action is the same for all pages, so the path shows that the right one was found. The
    // lookup can be dereferenced unchecked because the table holds the same key, and its
    // ASSERT_TRUE would have ended the test had nothing been found.
    EXPECT_EQ(MainMenu::forKey(menu, Qt::ControlModifier | Qt::Key_1)->path, u"/"_s);
}

TEST(MainMenu, ItemsShowTheirKeysAsTheDesktopWritesThem) {
    // The modifiers are flags, so the order they are combined in is lost: Alt with Ctrl still
    // reads "Ctrl+Alt+K". The last row is an item without a key, whose text must be empty.
    const struct {
        QKeyCombination key;
        const char* text;
    } rows[] = {
        {Qt::ControlModifier | Qt::Key_K, "Ctrl+K"},
        {Qt::AltModifier | Qt::ControlModifier | Qt::Key_K, "Ctrl+Alt+K"},
        {Qt::ShiftModifier | Qt::ControlModifier | Qt::Key_Z, "Ctrl+Shift+Z"},
        {Qt::MetaModifier | Qt::ControlModifier | Qt::Key_F, "Meta+Ctrl+F"},
        {QKeyCombination(Qt::Key_F11), "F11"},
        {Qt::ControlModifier | Qt::Key_Plus, "Ctrl++"},
        {Qt::ControlModifier | Qt::Key_BracketLeft, "Ctrl+["},
        {Qt::ControlModifier | Qt::Key_6, "Ctrl+6"},
        {{}, ""},
    };
    for (const auto& r : rows) {
        // Only the key matters here; the other members are filler.
        MainMenu::Item item{u"x"_s, u"x:"_s, r.key, false, false, {}};
        EXPECT_EQ(MainMenu::keyText(item), QString::fromLatin1(r.text)) << r.text;
    }
    EXPECT_EQ(MainMenu::keyText(MainMenu::Item::separatorItem()), QString());
}

// One line per shown row of a menu bar's menu: title, key text, "-" for a
// separator, "(off)" for a disabled item.
QStringList shown(const MainMenuItems& items) {
    // Goes through index and data with the roles, as a view would, so the tests see what the model
    // really offers and not its inner items.
    QStringList out;
    for (int i = 0; i < items.rowCount(); ++i) {
        const QModelIndex at = items.index(i);
        if (items.data(at, MainMenuItems::SeparatorRole).toBool()) {
            out.append(u"-"_s);
            continue;
        }
        QString line = items.data(at, MainMenuItems::TitleRole).toString();
        const QString key = items.data(at, MainMenuItems::KeyTextRole).toString();
        if (!key.isEmpty()) line += u" | "_s + key;
        // Comes last, after any key, as in "Подключить | Ctrl+K (off)".
        if (!items.data(at, MainMenuItems::EnabledRole).toBool()) line += u" (off)"_s;
        out.append(line);
    }
    return out;
}

TEST(MainMenuBar, ShowsTheMenusWithoutTheHiddenAlternate) {
    // The answerer is empty and validate is not called, yet no row below is "(off)": items start
    // out enabled.
    MainMenuBar bar(MainMenu::build(), {});
    ASSERT_EQ(bar.rowCount(), 6);
    EXPECT_EQ(bar.data(bar.index(2), MainMenuBar::TitleRole).toString(), u"Вид"_s);
    // The role must hand out the very object that items(2) returns, so that validating one updates
    // what is displayed.
    EXPECT_EQ(bar.data(bar.index(2), MainMenuBar::ItemsRole).value<MainMenuItems*>(), bar.items(2));
    // Seven rows from the eight items built: the alternate for Ctrl+= is left out of the model
    // altogether. Row numbers therefore count shown rows, not the items of the menu.
    EXPECT_EQ(shown(*bar.items(2)), (QStringList{
                                        u"Обновить страницу | Ctrl+R"_s,
                                        u"-"_s,
                                        u"Фактический размер | Ctrl+0"_s,
                                        u"Увеличить | Ctrl++"_s,
                                        u"Уменьшить | Ctrl+-"_s,
                                        u"-"_s,
                                        u"Во весь экран | F11"_s,
                                    }));
    // QML delegates reach the roles by these names, so a renamed one would break them without a
    // compile error.
    const QHash<int, QByteArray> roles = bar.items(0)->roleNames();
    EXPECT_EQ(roles.value(MainMenuItems::TitleRole), "title");
    EXPECT_EQ(roles.value(MainMenuItems::KeyTextRole), "keyText");
    EXPECT_EQ(roles.value(MainMenuItems::SeparatorRole), "separator");
    EXPECT_EQ(roles.value(MainMenuItems::EnabledRole), "enabled");
}

TEST(MainMenuBar, ValidationAsTheMenuOpensAndChoosingOnlyWhatIsEnabled) {
    // Three states matter: empty disables the item, false enables it as "Подключить", true enables
    // it as "Отключить".
    std::optional<bool> on;  // the connection: none without a setup
    QStringList chosen;
    // Both lambdas capture by reference, so a later change to "on" shows in the next validate, and
    // "chosen" gathers the actions across the whole test.
    MenuAnswerer answerer{
        .validate = [&](const QString& action) -> MainMenu::State {
            if (action == u"veskToggleConnection:")
                return {on.has_value(), on.value_or(false) ? u"Отключить"_s : u"Подключить"_s};
            // No title in the answer means that the item keeps the one it was built with.
            return {action != u"veskOpenCabinet:", std::nullopt};
        },
        .choose = [&](const MainMenu::Item& item) { chosen.append(item.action); },
    };
    MainMenuBar bar(MainMenu::build(), answerer);
    MainMenuItems& connection = *bar.items(4);
    // The spy has to exist before the first validate, or its changes would go uncounted.
    QSignalSpy changes(&connection, &QAbstractItemModel::dataChanged);
    connection.validate();
    EXPECT_EQ(shown(connection), (QStringList{
                                     u"Подключить | Ctrl+K (off)"_s,
                                     u"Показать «Связь» | Ctrl+Alt+K"_s,
                                     u"Ускоритель игр | Ctrl+G"_s,
                                     u"-"_s,
                                     u"Открыть кабинет (off)"_s,
                                 }));
    // Rows 0 and 4 went from enabled to disabled. Rows 1 and 2 were answered with what they
    // already had, so they send no signal.
    EXPECT_EQ(changes.size(), 2) << "one change per item that changed";
    // Rows 0 and 4 are disabled and row 3 is the separator. With five rows, numbered 0 to 4, both
    // -1 and 5 lie outside.
    connection.choose(0);
    connection.choose(3);
    connection.choose(4);
    connection.choose(-1);
    connection.choose(5);
    EXPECT_TRUE(chosen.isEmpty()) << "disabled items, separators and rows out of range";

    on = true;
    changes.clear();
    connection.validate();
    EXPECT_EQ(shown(connection).first(), u"Отключить | Ctrl+K"_s);
    // Row 0 changed its title and its enabled state together, and that still makes a single
    // signal.
    EXPECT_EQ(changes.size(), 1);
    connection.validate();
    EXPECT_EQ(changes.size(), 1) << "nothing changed, nothing told";
    connection.choose(0);
    connection.choose(1);
    // The action is recorded and not the title, so the first entry reads the same whether the item
    // offered to connect or to disconnect.
    EXPECT_EQ(chosen, (QStringList{u"veskToggleConnection:"_s, u"veskShowConnection:"_s}));
}

}  // namespace
