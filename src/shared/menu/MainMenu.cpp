/*
 * Builds the main menu as plain values and matches key presses against them. build() fills the
 * numbered entries from the table in sections(), and forKey() and keyText() work on the items it
 * returned, so no state is kept here beyond that constant table. Each command is carried as a
 * string, so choosing an entry and pressing its key lead to the same action name.
 */
#include "MainMenu.h"

#include <QCoreApplication>
#include <QKeySequence>

namespace vesk::MainMenu {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("MainMenu", text);
}

constexpr auto ctrl = Qt::ControlModifier;
constexpr auto alt = Qt::AltModifier;
constexpr auto shift = Qt::ShiftModifier;

// Without a key argument the combination holds Qt::Key_unknown, which hasKey() reads as no key.
Item item(const char* title, const char* action, QKeyCombination key = {}) {
    return Item{tr(title), QString::fromLatin1(action), key, false, false, {}};
}

Item none(const char* title, const char* action) {
    return item(title, action);
}

// Covers the Latin letters only: a key with any other code, a Cyrillic letter's included, counts
// as not a letter in forKey().
bool isLetter(Qt::Key key) {
    return key >= Qt::Key_A && key <= Qt::Key_Z;
}

}  // namespace

const std::array<Section, 6>& sections() {
    static const std::array<Section, 6> table{{
        {"Главная", "/"},
        {"Лента", "/feed"},
        {"Календарь", "/calendar"},
        {"Моё", "/mine"},
        {"Раздачи", "/torrents"},
        {"Кабинет", "/cabinet"},
    }};
    return table;
}

QList<Menu> build() {
    const Item sep = Item::separatorItem();
    // The desktop has no services menu; the rest of the application menu
    // stays as it is.
    Menu app{tr("Vesk"),
             {
                 none("О программе Vesk", "orderFrontStandardAboutPanel:"),
                 none("Проверить обновления…", "veskCheckUpdates:"),
                 sep,
                 item("Скрыть Vesk", "hide:", ctrl | Qt::Key_H),
                 item("Скрыть остальные", "hideOtherApplications:", alt | ctrl | Qt::Key_H),
                 none("Показать все", "unhideAllApplications:"),
                 sep,
                 item("Завершить Vesk", "terminate:", ctrl | Qt::Key_Q),
             }};
    Menu edit{tr("Правка"),
              {
                  item("Отменить", "undo:", ctrl | Qt::Key_Z),
                  item("Повторить", "redo:", shift | ctrl | Qt::Key_Z),
                  sep,
                  item("Вырезать", "cut:", ctrl | Qt::Key_X),
                  item("Скопировать", "copy:", ctrl | Qt::Key_C),
                  item("Вставить", "paste:", ctrl | Qt::Key_V),
                  item("Выбрать все", "selectAll:", ctrl | Qt::Key_A),
                  sep,
                  item("Найти", "veskSearch:", ctrl | Qt::Key_F),
              }};
    // On layouts where "+" is Shift with "=", pressing Ctrl and that key alone reports "=", which
    // the "Ctrl++" entry would not match. This twin lends the second key to the same command.
    Item zoomInAlternate = item("Увеличить", "veskZoomIn:", ctrl | Qt::Key_Equal);
    zoomInAlternate.alternate = true;
    Menu view{tr("Вид"),
              {
                  item("Обновить страницу", "veskReload:", ctrl | Qt::Key_R),
                  sep,
                  item("Фактический размер", "veskZoomReset:", ctrl | Qt::Key_0),
                  item("Увеличить", "veskZoomIn:", ctrl | Qt::Key_Plus),
                  zoomInAlternate,
                  item("Уменьшить", "veskZoomOut:", ctrl | Qt::Key_Minus),
                  sep,
                  // Where Linux desktops and browsers have it.
                  item("Во весь экран", "toggleFullScreen:", Qt::Key_F11),
              }};
    Menu go{tr("Переход"),
            {
                item("Назад", "veskBack:", ctrl | Qt::Key_BracketLeft),
                item("Вперёд", "veskForward:", ctrl | Qt::Key_BracketRight),
                sep,
            }};
    // The key follows the index, since Qt's digit keys have consecutive codes: i = 0 gives Ctrl+1
    // and i = 5 gives Ctrl+6. This holds for at most nine sections, because the code after
    // Qt::Key_9 is not a digit. All the entries share one action, and the path tells them apart.
    for (int i = 0; i < int(sections().size()); ++i) {
        Item section = item(sections()[i].title, "veskGo:", ctrl | Qt::Key(Qt::Key_1 + i));
        section.path = QString::fromLatin1(sections()[i].path);
        go.items.append(section);
    }
    Menu connection{tr("Связь"),
                    {
                        item("Подключить", "veskToggleConnection:", ctrl | Qt::Key_K),
                        item("Показать «Связь»", "veskShowConnection:", alt | ctrl | Qt::Key_K),
                        item("Ускоритель игр", "veskShowBooster:", ctrl | Qt::Key_G),
                        sep,
                        none("Открыть кабинет", "veskOpenCabinet:"),
                    }};
    Menu window{tr("Окно"),
                {
                    item("Закрыть", "performClose:", ctrl | Qt::Key_W),
                    item("Свернуть", "performMiniaturize:", ctrl | Qt::Key_M),
                    none("Масштаб", "performZoom:"),
                    sep,
                    none("Все окна — на передний план", "arrangeInFront:"),
                }};
    return {app, edit, view, go, connection, window};
}

std::optional<Item> forKey(const QList<Menu>& menu, QKeyCombination pressed) {
    // Keys on the numeric keypad carry an extra modifier; dropping it lets the keypad's "+", "-"
    // and "0" match the zoom items.
    const Qt::KeyboardModifiers mods = pressed.keyboardModifiers() & ~Qt::KeypadModifier;
    for (const Menu& m : menu) {
        for (const Item& i : m.items) {
            if (i.separator || !i.hasKey() || i.key.key() != pressed.key()) continue;
            const Qt::KeyboardModifiers want = i.key.keyboardModifiers();
            if (mods == want) return i;
            // Ctrl+Shift+"+" matches the item asking for Ctrl+"+", because Shift is taken off
            // before comparing. Letters are left out since Shift makes a different command there:
            // "Отменить" stands before "Повторить" in the menu, so Ctrl+Shift+Z would otherwise
            // return undo and never get as far as redo.
            if (!isLetter(pressed.key()) && !want.testFlag(Qt::ShiftModifier) &&
                (mods & ~Qt::ShiftModifier) == want)
                return i;
        }
    }
    return std::nullopt;
}

QString keyText(const Item& item) {
    if (item.separator || !item.hasKey()) return {};
    return QKeySequence(item.key).toString(QKeySequence::NativeText);
}

}  // namespace vesk::MainMenu
