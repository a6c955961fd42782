/*
 * Words a past moment in Russian and picks the noun form after a count. Below twelve hours the
 * elapsed time decides; beyond that, calendar days in the given zone do.
 */
#include "booster/GamePhrases.h"

#include "RussianPlural.h"
#include "base/Localized.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quelt::GameFinder {

// ---- phrases -----------------------------------------------------------------------------

QString plural(qint64 n, const QString& one, const QString& few, const QString& many) {
    return russianPlural(n, one, few, many);
}

QString ago(const QDateTime& moment, const QDateTime& now, const QTimeZone& zone) {
    // A moment in the future gives a negative value and so reads as "just now". The divisions
    // below round down: 7199 seconds is one hour.
    const double t = double(moment.msecsTo(now)) / 1000.0;
    if (t < 120) return quelt::tr("только что");
    if (t < 3600) return quelt::tr("%lld мин назад", qint64(t / 60));
    if (t < 43200) return quelt::tr("%lld ч назад", qint64(t / 3600));
    const QDate day = moment.toTimeZone(zone).date();
    const QDate today = now.toTimeZone(zone).date();
    // Thirteen hours can be today or yesterday: from 23:00 to noon the next day the difference is
    // 1.
    const qint64 d = (day.isValid() && today.isValid()) ? day.daysTo(today) : 0;
    if (d <= 0) return quelt::tr("сегодня");
    if (d == 1) return quelt::tr("вчера");
    if (d <= 4) return quelt::tr("%lld дня назад", d);
    if (d <= 6) return quelt::tr("%lld дней назад", d);
    static const char* const months[] = {"января",   "февраля", "марта",  "апреля",
                                         "мая",      "июня",    "июля",   "августа",
                                         "сентября", "октября", "ноября", "декабря"};
    // From seven days on, the day and month are shown without a year.
    const int dayOfMonth = day.isValid() ? day.day() : 1;
    const int month = std::clamp(day.isValid() ? day.month() : 1, 1, 12);
    return QString::number(dayOfMonth) + u' ' + quelt::tr(months[month - 1]);
}

}  // namespace quelt::GameFinder
