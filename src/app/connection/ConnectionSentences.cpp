/*
 * Gives each of the model's own sentences as a function rather than a stored string, so the text
 * passes through tr when it is asked for, not once at start-up.
 */
#include "ConnectionSentences.h"

#include "base/Localized.h"

namespace vesk::ConnectionSentences {

QString notConnected() {
    return quelt::tr("Не подключилось");
}

QString noSetupFetched() {
    return quelt::tr("Настройка не загрузилась. Проверь интернет и попробуй ещё раз.");
}

QString startNotTaken() {
    return quelt::tr(
        "Служба подключения не приняла запуск. Подключись ещё раз — Vesk проверит её заново.");
}

QString lostOnTheWay() {
    return quelt::tr(
        "Подключение оборвалось, пока устанавливалось, и служба не назвала причину. "
        "Попробуй ещё раз.");
}

}  // namespace vesk::ConnectionSentences
