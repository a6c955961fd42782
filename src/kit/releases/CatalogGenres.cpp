/*
 * Keeps the fixed genre names in display order and picks the list that fits a kind. Each list is a
 * function-local static, built on first use, so the returned references stay valid between calls
 * and callers need no copy.
 */
#include "releases/CatalogGenres.h"

using namespace Qt::StringLiterals;

namespace quelt::CatalogGenres {

const QStringList& screen() {
    static const QStringList names{
        u"Комедия"_s,        u"Драма"_s,           u"Боевик"_s,     u"Фантастика"_s,
        u"Фэнтези"_s,        u"Приключения"_s,     u"Романтика"_s,  u"Триллер"_s,
        u"Ужасы"_s,          u"Детектив"_s,        u"Криминал"_s,   u"Мистика"_s,
        u"Повседневность"_s, u"Психологическое"_s, u"Исэкай"_s,     u"Школа"_s,
        u"Меха"_s,           u"Спорт"_s,           u"Музыка"_s,     u"Исторический"_s,
        u"Военный"_s,        u"Семейный"_s,        u"Мультфильм"_s, u"Документальный"_s,
        u"Биография"_s,      u"Вестерн"_s,
    };
    return names;
}

const QStringList& game() {
    static const QStringList names{
        u"Экшен"_s,     u"Инди"_s,       u"Приключения"_s, u"RPG"_s,   u"Стратегия"_s,
        u"Симулятор"_s, u"Казуальная"_s, u"Гонки"_s,       u"Спорт"_s, u"MMO"_s,
    };
    return names;
}

const QStringList& of(BrowseKind kind) {
    // Built once from the other two lists. "Приключения" and "Спорт" stand in both and are taken
    // from the screen list, so 26 + 10 - 2 = 34 names remain.
    static const QStringList all = [] {
        QStringList names = screen();
        for (const QString& name : game())
            if (!screen().contains(name)) names.append(name);
        return names;
    }();
    // The screen kinds leave the switch, so the final return serves them and also a value outside
    // the enumerators.
    switch (kind) {
        case BrowseKind::all:
            return all;
        case BrowseKind::game:
            return game();
        case BrowseKind::anime:
        case BrowseKind::show:
        case BrowseKind::movie:
            break;
    }
    return screen();
}

}  // namespace quelt::CatalogGenres
