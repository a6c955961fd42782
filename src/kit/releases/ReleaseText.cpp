/*
 * Turns release events, days and counts into phrases for people, measured against the one moment
 * now_ given at construction. Day phrases reduce a time to the start of its day, take its distance
 * from today through offset, and choose a word, a weekday or a date from that number; words then
 * joins the day with an optional clock text. The phrases what and reminder ask isNumbered whether
 * to name an episode. No method changes a member, so phrases for a later moment need a new object.
 */
#include "releases/ReleaseText.h"

#include "RussianPlural.h"
#include "base/DateText.h"
#include "base/Localized.h"
#include "base/PreferredLocalizations.h"
#include "releases/ReleaseCalendar.h"

#include <charconv>
#include <cmath>
#include <string>

namespace quelt {

namespace {

// A count in the table "Counts", the count in decimal digits.
QString counted(const char* key, qint64 count) {
    return fillPlaceholders(localized(key, "Counts"), {QString::number(count)});
}

// The three Russian forms (one, few, many); negative counts take the third.
using RussianForm = RussianPluralForm;

RussianForm russianForm(qint64 n) {
    return russianPlural(n);
}

// Rounds a plain decimal text ("12.25") to one fraction digit, a tie going to
// the even digit; the result has no fraction when its digit is 0.
std::string roundToTenths(const std::string& plain) {
    const auto dot = plain.find('.');
    if (dot == std::string::npos) return plain;
    // The point is taken out so that a carry can run from the tenths into the whole part: "12.25"
    // becomes the digits "122" with the rest "5".
    std::string digits = plain.substr(0, dot) + plain.substr(dot + 1, 1);
    const std::string rest = plain.substr(dot + 2 < plain.size() ? dot + 2 : plain.size());
    bool up = false;
    if (!rest.empty()) {
        // Above 5 rounds up and below 5 down. A 5 followed by any nonzero digit is more than a tie
        // and goes up; an exact tie goes up only from an odd digit, so "0.35" gives 0.4 while
        // "12.25" stays 12.2.
        if (rest[0] > '5')
            up = true;
        else if (rest[0] == '5')
            up = rest.find_first_not_of('0', 1) != std::string::npos ||
                 ((digits.back() - '0') % 2 == 1);
    }
    if (up) {
        std::size_t i = digits.size();
        // Adds one tenth from the right, turning each 9 into 0 until a smaller digit absorbs the
        // carry. For "9.96" the digits "99" become "00" and then "100", which ends as "10".
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
            // Reached at the first digit only when that digit was a 9, since the break above
            // leaves the loop otherwise; the number then grows by one place.
            if (i == 0) digits.insert(digits.begin(), '1');
        }
    }
    const char tenths = digits.back();
    digits.pop_back();
    if (tenths == '0') return digits;
    return digits + '.' + tenths;
}

}  // namespace

ReleaseText::ReleaseText(QDateTime now, Calendar calendar, QLocale locale)
    : ReleaseText(std::move(now), std::move(calendar), std::move(locale),
                  PreferredLocalizations::current()) {}

// Members are initialised in the order of their declaration, calendar_ before locale_, so
// withLocale still reads the locale before it is moved from. Declaring locale_ first would hand
// the calendar a moved-from locale.
ReleaseText::ReleaseText(QDateTime now, Calendar calendar, QLocale locale,
                         QStringList preferredLocalizations)
    : now_(std::move(now)),
      calendar_(calendar.withLocale(locale)),
      locale_(std::move(locale)),
      preferredLocalizations_(std::move(preferredLocalizations)) {}

bool ReleaseText::usesRussianForms() const {
    if (locale_.language() == QLocale::Russian) return true;
    // An empty list yields an empty text here, which does not match. The prefix test accepts "ru"
    // as well as regional forms such as "ru-RU".
    return preferredLocalizations_.value(0).startsWith(u"ru");
}

QString ReleaseText::number(double value, const QLocale& locale) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    const bool negative = std::signbit(value);
    QString text;
    if (std::isinf(value)) {
        text = QStringLiteral("∞");
    } else {
        // The shortest decimal that reads back as the value, then rounded on
        // its decimal digits, as a number formatter rounds: 12.25 → 12.2,
        // 0.35 → 0.4.
        char buffer[1100];
        // Fixed notation never writes an exponent, so roundToTenths sees only digits and at most
        // one point. Even the largest double, with 309 digits before the point, fits the buffer.
        // The sign is left out and put back at the end.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                          std::chars_format::fixed);
        const std::string rounded = roundToTenths(std::string(buffer, result.ptr));
        const QString zero = locale.zeroDigit();
        const char32_t zeroCode = zero.isEmpty() ? U'0' : zero.toUcs4().value(0, U'0');
        for (const char c : rounded) {
            if (c == '.') {
                text += locale.decimalPoint();
            } else {
                // A locale's ten digits follow its zero in code order: with the Arabic-Indic zero
                // U+0660, '5' becomes U+0665. Whole code points are used because some digits lie
                // outside the 16-bit range.
                const char32_t digit = zeroCode + char32_t(c - '0');
                text += QString::fromUcs4(&digit, 1);
            }
        }
        // Tested after rounding, so a small negative value loses its sign as well: -0.04 gives the
        // digits "00" with the rest "4", which ends as "0".
        if (rounded == "0") return text;  // never "-0"
    }
    return negative ? locale.negativeSign() + text : text;
}

// Games and films never count as numbered, even when the event carries a number; a number of 0 or
// less, or NaN, means there is none to show.
bool ReleaseText::isNumbered(const ReleaseEvent& event) const {
    return event.number > 0 && event.kind != ReleaseKind::game && event.kind != ReleaseKind::movie;
}

QString ReleaseText::kindWord(ReleaseKind kind) const {
    switch (kind) {
        case ReleaseKind::anime:
            return tr("аниме");
        case ReleaseKind::show:
            return tr("сериал");
        case ReleaseKind::movie:
            return tr("кино");
        case ReleaseKind::game:
            return tr("игра");
        case ReleaseKind::other:
            break;
    }
    return tr("релиз");
}

QString ReleaseText::what(const ReleaseEvent& event) const {
    if (!isNumbered(event)) return kindWord(event.kind);
    const QString n = number(event.number, locale_);
    // The template takes the season first and the episode second, the reverse of the one in
    // reminder. A season of 0 or less is left out.
    if (event.season > 0) return tr("%@ сезон, %@ серия", QString::number(event.season), n);
    return tr("%@ серия", n);
}

QString ReleaseText::episodes(qint64 count) const {
    if (usesRussianForms()) {
        switch (russianForm(count)) {
            case RussianForm::one:
                return counted("%lld серия", count);
            case RussianForm::few:
                return counted("%lld серии", count);
            case RussianForm::many:
                return counted("%lld серий", count);
        }
    }
    // Reached only without the Russian forms, where just the singular and the "many" keys are
    // looked up. A language with two forms therefore needs no translation of the "few" key for its
    // own texts.
    return count == 1 ? counted("%lld серия", count) : counted("%lld серий", count);
}

QString ReleaseText::titles(qint64 count) const {
    if (usesRussianForms()) {
        switch (russianForm(count)) {
            case RussianForm::one:
                return counted("%lld тайтл", count);
            case RussianForm::few:
                return counted("%lld тайтла", count);
            case RussianForm::many:
                return counted("%lld тайтлов", count);
        }
    }
    return count == 1 ? counted("%lld тайтл", count) : counted("%lld тайтлов", count);
}

std::optional<QString> ReleaseText::statusWord(TitleDetail::Status status) const {
    switch (status) {
        case TitleDetail::Status::ongoing:
            return tr("выходит");
        case TitleDetail::Status::announced:
            return tr("анонс");
        case TitleDetail::Status::released:
            return tr("вышло");
        case TitleDetail::Status::ended:
            return tr("завершено");
        case TitleDetail::Status::unknown:
            break;
    }
    return std::nullopt;
}

QString ReleaseText::clock(const QDateTime& t) const {
    return DateText::clock(t, calendar_, locale_);
}

std::optional<QString> ReleaseText::time(const ReleaseEvent& event) const {
    if (event.precision == ReleaseEvent::Precision::instant) return clock(event.at);
    return std::nullopt;
}

// Compares starts of days rather than moments: at 23:50 a release at 00:10 is only twenty minutes
// away, yet its offset is 1. Callers must pass the start of a day.
qint64 ReleaseText::offset(const QDateTime& dayStart) const {
    return calendar_.daysBetween(calendar_.startOfDay(now_), dayStart);
}

qint64 ReleaseText::dayOffset(const ReleaseEvent& event) const {
    return offset(ReleaseCalendar::day(event, calendar_));
}

// Weekdays count from 1 for Sunday, and Saturday falls to the default. The preposition belongs to
// each phrase because Tuesday takes "во" where the others take "в".
QString ReleaseText::shortWeekday(const QDateTime& t) const {
    switch (calendar_.weekday(t)) {
        case 1:
            return tr("в вс");
        case 2:
            return tr("в пн");
        case 3:
            return tr("во вт");
        case 4:
            return tr("в ср");
        case 5:
            return tr("в чт");
        case 6:
            return tr("в пт");
        default:
            return tr("в сб");
    }
}

QString ReleaseText::wideWeekday(const QDateTime& t) const {
    switch (calendar_.weekday(t)) {
        case 1:
            return tr("в воскресенье");
        case 2:
            return tr("в понедельник");
        case 3:
            return tr("во вторник");
        case 4:
            return tr("в среду");
        case 5:
            return tr("в четверг");
        case 6:
            return tr("в пятницу");
        default:
            return tr("в субботу");
    }
}

QString ReleaseText::shortDate(const QDateTime& t, bool fullMonth) const {
    return DateText::format(
        t, calendar_, locale_,
        fullMonth ? DateText::Fields::dayMonth : DateText::Fields::dayShortMonth);
}

// Builds the day part and adds the clock only when one is given. Two to six days ahead a weekday
// is unambiguous; seven days ahead it would be today's weekday again, so a date is shown. Days
// before yesterday get a date too.
QString ReleaseText::words(const QDateTime& dayStart, const std::optional<QString>& time) const {
    const qint64 o = offset(dayStart);
    switch (o) {
        case -1:
            return time ? tr("вчера в %@", *time) : tr("вчера");
        case 0:
            return time ? tr("сегодня в %@", *time) : tr("сегодня");
        case 1:
            return time ? tr("завтра в %@", *time) : tr("завтра");
        default:
            break;
    }
    const QString dayText =
        (o >= 2 && o <= 6) ? shortWeekday(dayStart) : shortDate(dayStart, false);
    return time ? tr("%@ в %@", dayText, *time) : dayText;
}

// For an event known only by its day, time gives nothing and the phrase stops at the day.
QString ReleaseText::when(const ReleaseEvent& event) const {
    return words(ReleaseCalendar::day(event, calendar_), time(event));
}

QString ReleaseText::when(const QDateTime& t) const {
    return words(calendar_.startOfDay(t), clock(t));
}

QString ReleaseText::day(const QDateTime& t) const {
    return words(calendar_.startOfDay(t), std::nullopt);
}

// With an exact time the day is named only for yesterday and tomorrow; at any other offset the
// clock stands alone. Without one the day itself is the text, with no weekday form.
QString ReleaseText::pill(const ReleaseEvent& event) const {
    const QDateTime releaseDay = ReleaseCalendar::day(event, calendar_);
    const qint64 o = offset(releaseDay);
    if (event.precision == ReleaseEvent::Precision::instant) {
        const QString t = clock(event.at);
        if (o == 1) return tr("завтра %@", t);
        if (o == -1) return tr("вчера %@", t);
        return t;
    }
    switch (o) {
        case -1:
            return tr("вчера");
        case 0:
            return tr("сегодня");
        case 1:
            return tr("завтра");
        default:
            return shortDate(releaseDay, false);
    }
}

QString ReleaseText::subtitle(const ReleaseEvent& event, bool underDayHeader) const {
    static const QString separator = QStringLiteral(" · ");
    const QString w = what(event);
    // Under a day header the day is already named, so only the clock is added, and an event
    // without an exact time shows nothing after what.
    if (!underDayHeader) return w + separator + when(event);
    if (event.precision == ReleaseEvent::Precision::instant) return w + separator + clock(event.at);
    return w;
}

ReleaseText::Countdown ReleaseText::countdown(const ReleaseEvent& to) const {
    const double seconds =
        (now_.isValid() && to.at.isValid()) ? double(now_.msecsTo(to.at)) / 1000.0 : NAN;
    // The negated comparison also catches the NaN that stands for an invalid time. Written as
    // seconds >= 86400 it would let NaN through to the integer conversion below, whose result is
    // undefined.
    if (to.precision == ReleaseEvent::Precision::date || !(seconds < 86400))
        return {tr("следующий выход"), when(to)};
    // Covers negative values too, so a release whose moment has passed also reads as now.
    if (seconds < 60) return {tr("выходит"), tr("сейчас")};
    const qint64 minutes = qint64(seconds / 60);  // 1 to 1439
    QString value;
    if (minutes < 60) {
        value = tr("%@ мин", QString::number(minutes));
    } else {
        // For example, 5400 seconds are 90 minutes, shown as 1 hour 30 minutes, while 7200 seconds
        // leave no rest and show the hours alone.
        const qint64 hours = minutes / 60;
        const qint64 rest = minutes % 60;
        value = rest == 0 ? tr("%@ ч", QString::number(hours))
                          : tr("%@ ч %@ мин", QString::number(hours), QString::number(rest));
    }
    return {tr("следующий выход через"), value};
}

QString ReleaseText::dayHeader(const QDateTime& t) const {
    const qint64 o = offset(calendar_.startOfDay(t));
    switch (o) {
        case -1:
            return tr("Вчера");
        case 0:
            return tr("Сегодня");
        case 1:
            return tr("Завтра");
        default:
            break;
    }
    // Looks back where words looks ahead: the weekday names two to six days ago, and days beyond
    // tomorrow take a date with the full month name.
    if (o >= -6 && o <= -2) return wideWeekday(t);
    return shortDate(t, true);
}

QString ReleaseText::todayEyebrow() const {
    return DateText::format(now_, calendar_, locale_, DateText::Fields::weekdayDayMonth);
}

// The tense follows the moment at which ReminderPlanner fires: a release known by its day is
// announced that morning as coming out today, one with an exact time at that time as already out.
QString ReleaseText::reminder(const ReleaseEvent& event) const {
    const bool numbered = isNumbered(event);
    if (event.precision == ReleaseEvent::Precision::date) {
        if (numbered) return tr("Сегодня выходит %@ серия", number(event.number, locale_));
        return tr("Выходит сегодня");
    }
    if (!numbered) return tr("Уже вышло");
    const QString n = number(event.number, locale_);
    if (event.season > 0) return tr("Вышла %@ серия, %@ сезон", n, QString::number(event.season));
    return tr("Вышла %@ серия", n);
}

}  // namespace quelt
