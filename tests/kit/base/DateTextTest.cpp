/*
 * Checks the texts DateText produces for dates and clock times in several languages. Moments are
 * given in UTC and formatted for Moscow, three hours ahead in 2026, so a late evening in UTC must
 * come out as the next day. Tables of cases go through check(), which compares whole strings; the
 * expected texts therefore rest on Qt's locale data and can change with it.
 */
#include "base/DateText.h"

#include "TestSupport.h"

using namespace quelt;

namespace {

QDateTime dateUtc(int y, int mo, int d, int h = 0, int mi = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

const Calendar moscow(QTimeZone(QByteArray("Europe/Moscow")));

// The expected text is UTF-8 in the source and must be decoded with fromUtf8 before it is
// compared.
struct Case {
    QLocale locale;
    QDateTime at;
    DateText::Fields fields;
    const char* text;
};

void check(const Case& c) {
    // The message names the locale, moment and field set, because the cases share this one line
    // and its number would not tell them apart.
    EXPECT_EQ(DateText::format(c.at, moscow, c.locale, c.fields), QString::fromUtf8(c.text))
        << c.locale.name().toStdString() << " " << testing::PrintToString(c.at) << " "
        << int(c.fields);
}

}  // namespace

TEST(DateText, WritesRussianMonthsInTheGenitive) {
    using F = DateText::Fields;
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    // With a day the month is in the genitive, "17 декабря"; alone or with a year it is in the
    // nominative, "декабрь". 21:00 UTC on the 16th is already midnight on the 17th in Moscow.
    const Case cases[] = {
        {ru, dateUtc(2026, 12, 16, 21), F::dayShortMonth, "17 дек."},
        {ru, dateUtc(2026, 12, 16, 21), F::dayMonth, "17 декабря"},
        {ru, dateUtc(2026, 5, 9, 12), F::dayShortMonth, "9 мая"},
        {ru, dateUtc(2026, 5, 9, 12), F::dayMonth, "9 мая"},
        {ru, dateUtc(2026, 6, 1, 12), F::dayShortMonth, "1 июн."},
        {ru, dateUtc(2026, 9, 20, 12), F::dayShortMonth, "20 сент."},
        {ru, dateUtc(2026, 9, 20, 12), F::dayMonth, "20 сентября"},
        {ru, dateUtc(2026, 12, 10, 12), F::weekdayDayMonth, "четверг, 10 декабря"},
        {ru, dateUtc(2026, 12, 10, 12), F::month, "декабрь"},
        {ru, dateUtc(2026, 5, 10, 12), F::yearMonth, "май 2026 г."},
        // The Moscow date, not the UTC one.
        {ru, dateUtc(2026, 12, 31, 21, 30), F::dayMonth, "1 января"},
    };
    // The names come from Qt's own locale data, whatever the C library's
    // locale is.
    for (const auto& c : cases) check(c);
    // This object stays in scope to the end of the test, so the second pass over the same cases
    // runs with it in place and must give the same texts.
    test::RussianLocale russian;
    for (const auto& c : cases) check(c);
}

TEST(DateText, FollowsEachLanguagesOrder) {
    using F = DateText::Fields;
    // One moment serves all the cases, so differences between the texts come from the locale and
    // the fields alone.
    const QDateTime at = dateUtc(2026, 12, 10, 12);
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), at, F::dayShortMonth, "Dec 10"},
        {QLocale(QLocale::English, QLocale::UnitedStates), at, F::weekdayDayMonth,
         "Thursday, December 10"},
        {QLocale(QLocale::English, QLocale::UnitedStates), at, F::yearMonth, "December 2026"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), at, F::dayMonth, "10 December"},
        {QLocale(QLocale::German, QLocale::Germany), at, F::dayMonth, "10. Dezember"},
        {QLocale(QLocale::Ukrainian, QLocale::Ukraine), at, F::dayMonth, "10 грудня"},
        {QLocale(QLocale::Ukrainian, QLocale::Ukraine), at, F::yearMonth, "грудень 2026 р."},
        {QLocale(QLocale::Japanese, QLocale::Japan), at, F::dayMonth, "12月10日"},
        {QLocale::c(), at, F::dayMonth, "10 December"},
    };
    for (const auto& c : cases) check(c);
}

TEST(DateText, RendersQuotesAndNumbers) {
    const QLocale ru(QLocale::Russian);
    const QDateTime at = dateUtc(2026, 3, 4, 12);
    // Text between single quotes is copied as it stands. A doubled quote stands for one quote,
    // both inside quoted text (г''од gives г'од) and outside it, as at the end of this pattern.
    EXPECT_EQ(DateText::render(u"dd.MM.yy 'г''од' ''"_qs, at, moscow, ru), u"04.03.26 г'од '"_qs);
    EXPECT_EQ(DateText::render(u"y"_qs, at, moscow, ru), u"2026"_qs);  // no grouping
    // Without a closing quote, the rest of the pattern counts as quoted, so its letters are not
    // read as date fields.
    EXPECT_EQ(DateText::render(u"'unterminated"_qs, at, moscow, ru), u"unterminated"_qs);
}

TEST(DateText, ClockFollowsTheHourCycle) {
    const QDateTime at = dateUtc(2026, 12, 10, 6, 5);  // 09:05 in Moscow
    struct ClockCase {
        QLocale locale;
        const char* text;
    };
    // The 24-hour texts pad the hour to two digits and keep the locale's separator, a dot in
    // Finnish. The 12-hour text leaves the hour as 9.
    const ClockCase cases[] = {
        {QLocale(QLocale::Russian, QLocale::Russia), "09:05"},
        {QLocale::c(), "09:05"},
        {QLocale(QLocale::Japanese, QLocale::Japan), "09:05"},  // H:mm made two-digit
        {QLocale(QLocale::Finnish, QLocale::Finland), "09.05"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "9:05 AM"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateText::clock(at, moscow, c.locale), QString::fromUtf8(c.text))
            << c.locale.name().toStdString();
    }
    EXPECT_FALSE(DateText::uses12HourClock(QLocale(QLocale::Russian)));
    EXPECT_TRUE(DateText::uses12HourClock(QLocale(QLocale::English, QLocale::UnitedStates)));
}
