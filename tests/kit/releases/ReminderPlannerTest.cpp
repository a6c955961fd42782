/*
 * Checks how release events turn into planned reminders: which events survive, when each one
 * fires, which of two rivals stays, in what order they come and what text they carry. Most tests
 * go through the local plan() wrapper, which builds Russian phrases and defaults to the Moscow
 * calendar, hour 9 and the planner's own limit. The current time is passed in, so the expected
 * times are fixed dates. The translator test changes process-wide state and undoes it before it
 * checks its results.
 */
#include "releases/ReminderPlanner.h"

#include "ReleaseTestEvents.h"
#include "TestSupport.h"
#include "releases/ReleaseCalendar.h"

#include <QCoreApplication>
#include <QTranslator>

using namespace quelt;
using test::dated;
using test::moscowTime;
using test::timed;

namespace {

// Expected times around clock changes are given in UTC, because a local 02:00 may be missing or
// occur twice on those days.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

QString plannerText(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Fixes the decimal comma that "Вышла 12,5 серия" expects, whatever locale the machine runs under.
const QLocale plannerLocale(QLocale::Russian, QLocale::Russia);

// plan() calls this with the same now and calendar that it hands to the planner, so phrases and
// firing times refer to one moment.
ReleaseText plannerReleaseText(const QDateTime& now, const Calendar& calendar) {
    return ReleaseText(now, calendar, plannerLocale, {u"ru"_qs});
}

QList<PlannedReminder> plan(const QList<ReleaseEvent>& events, const QSet<qint64>& titles,
                            const QDateTime& now,
                            const Calendar& calendar = ReleaseCalendar::moscow(),
                            int morningHour = 9, int limit = ReminderPlanner::limit) {
    return ReminderPlanner::plan(events, titles, now, calendar, morningHour,
                                 plannerReleaseText(now, calendar), limit);
}

QStringList ids(const QList<PlannedReminder>& reminders) {
    QStringList out;
    for (const auto& r : reminders) out.append(r.id);
    return out;
}

}  // namespace

TEST(ReminderPlanner, TakesOnlyFollowedTitlesAndFirstIds) {
    const QDateTime now = moscowTime(2026, 12, 10, 12);
    const QList<ReleaseEvent> events{timed(1, 10, now.addSecs(3600)),
                                     timed(2, 11, now.addSecs(3600))};
    // An empty set of followed titles means that nothing is planned, not that the filter is off.
    EXPECT_TRUE(plan(events, {}, now).isEmpty());
    EXPECT_TRUE(plan({}, {10}, now).isEmpty());
    EXPECT_EQ(ids(plan(events, {10}, now)), QStringList{u"rel-1"_qs});

    // The first of an id decides, even when it is itself dropped as too soon.
    const QList<ReleaseEvent> repeated{timed(5, 10, now.addSecs(10)),
                                       timed(5, 10, now.addSecs(7200))};
    // The copy two hours ahead would pass on its own, so the empty result shows that repeated ids
    // are dropped before the time test.
    EXPECT_TRUE(plan(repeated, {10}, now).isEmpty());
    // A negative id keeps its sign.
    EXPECT_EQ(ids(plan({timed(-7, 10, now.addSecs(3600))}, {10}, now)), QStringList{u"rel--7"_qs});
}

// The bound is strict: a release exactly 30 s ahead is dropped, one 31 s ahead stays, and one
// already past is dropped too.
TEST(ReminderPlanner, DropsWhatIsDueWithinThirtySeconds) {
    const QDateTime now = moscowTime(2026, 12, 10, 18, 29, 50);
    EXPECT_TRUE(plan({timed(1, 1, now.addSecs(30))}, {1}, now).isEmpty());
    EXPECT_TRUE(plan({timed(1, 1, now.addSecs(-600))}, {1}, now).isEmpty());
    EXPECT_EQ(plan({timed(1, 1, now.addSecs(31))}, {1}, now).size(), 1);
    // 18:30:45 passes the test and fires at 18:30:00, before now + 30 s.
    const auto reminders = plan({timed(1, 1, moscowTime(2026, 12, 10, 18, 30, 45))}, {1}, now);
    // The release is 55 s ahead when tested, but only 10 s ahead once its seconds are cut off. The
    // test therefore uses the uncut time; testing the cut one would lose this reminder.
    ASSERT_EQ(reminders.size(), 1);
    EXPECT_EQ(reminders[0].fireAt, moscowTime(2026, 12, 10, 18, 30));
}

TEST(ReminderPlanner, DateReleasesFireAtTheMorningHour) {
    const QDateTime now = moscowTime(2026, 3, 1, 12);
    const ReleaseEvent march10 = dated(1, 1, moscowTime(2026, 3, 10));
    const Calendar moscow = ReleaseCalendar::moscow();
    EXPECT_EQ(plan({march10}, {1}, now, moscow, 9)[0].fireAt, moscowTime(2026, 3, 10, 9));
    // The hour is held within 0 to 23 rather than refused or carried into another day: 30 becomes
    // 23:00 on the same date, and -2 becomes 00:00.
    EXPECT_EQ(plan({march10}, {1}, now, moscow, 30)[0].fireAt, moscowTime(2026, 3, 10, 23));
    EXPECT_EQ(plan({march10}, {1}, now, moscow, -2)[0].fireAt, moscowTime(2026, 3, 10, 0));
    // Here 09:00 is exactly 30 s away, so the strict bound applies to the computed morning time as
    // well.
    EXPECT_TRUE(plan({march10}, {1}, moscowTime(2026, 3, 10, 8, 59, 30), moscow, 9).isEmpty());
    // In Tokyo the Moscow date's morning comes six hours earlier.
    const Calendar tokyo(QTimeZone(QByteArrayLiteral("Asia/Tokyo")));
    // 09:00 in Tokyo is 00:00 UTC, while 09:00 in Moscow would be 06:00 UTC.
    EXPECT_EQ(plan({march10}, {1}, now, tokyo, 9)[0].fireAt, utc(2026, 3, 10, 0));
}

TEST(ReminderPlanner, MorningHourAcrossDaylightSavingJumps) {
    const Calendar berlin(QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    const QDateTime now = utc(2026, 3, 1);
    // 2026-03-29: 02:00 does not exist in Berlin; the first moment after the
    // jump is 03:00 CEST, 01:00 UTC.
    const auto spring = plan({dated(1, 1, moscowTime(2026, 3, 29))}, {1}, now, berlin, 2);
    ASSERT_EQ(spring.size(), 1);
    EXPECT_EQ(spring[0].fireAt, utc(2026, 3, 29, 1));
    // 2026-10-25: 02:00 happens twice; the first is 02:00 CEST, 00:00 UTC.
    const auto autumn = plan({dated(2, 1, moscowTime(2026, 10, 25))}, {1}, now, berlin, 2);
    ASSERT_EQ(autumn.size(), 1);
    EXPECT_EQ(autumn[0].fireAt, utc(2026, 10, 25, 0));
    // Hours clear of the jumps are read on the day's own offset.
    EXPECT_EQ(plan({dated(3, 1, moscowTime(2026, 3, 29))}, {1}, now, berlin, 9)[0].fireAt,
              utc(2026, 3, 29, 7));
    EXPECT_EQ(plan({dated(4, 1, moscowTime(2026, 10, 25))}, {1}, now, berlin, 9)[0].fireAt,
              utc(2026, 10, 25, 8));
}

TEST(ReminderPlanner, KeepsOneReminderPerTitleAndMinute) {
    const QDateTime now = moscowTime(2026, 12, 10, 12);
    const QDateTime at = moscowTime(2026, 12, 10, 18, 30);
    struct Case {
        double first;
        double second;
        qint64 kept;  // the id that stays
    };
    // With two numbered episodes the lower number stays, and the first event wins a tie. As soon
    // as either number is 0 the second event stays, so {0, 5} keeps id 2 although 0 is the lower
    // number.
    const Case cases[] = {{3, 2, 2}, {2, 3, 1}, {2, 2, 1}, {0, 0, 2}, {0, 5, 2}, {5, 0, 2}};
    for (const auto& c : cases) {
        // The events are 20 s apart, but both are cut to 18:30 and share a title, which makes them
        // rivals for one reminder.
        const QList<ReleaseEvent> events{timed(1, 7, at, ReleaseKind::show, c.first),
                                         timed(2, 7, at.addSecs(20), ReleaseKind::show, c.second)};
        const auto reminders = plan(events, {7}, now);
        ASSERT_EQ(reminders.size(), 1) << c.first << " then " << c.second;
        EXPECT_EQ(reminders[0].event.id, c.kept) << c.first << " then " << c.second;
    }
    // Adjacent minutes are two reminders.
    EXPECT_EQ(plan({timed(1, 7, at), timed(2, 7, at.addSecs(60))}, {7}, now).size(), 2);
}

TEST(ReminderPlanner, OrdersByTimeThenIdAsText) {
    const QDateTime now = moscowTime(2026, 12, 10, 12);
    const QDateTime at = moscowTime(2026, 12, 10, 18, 30);
    // 99 and 100 both fire at 18:30 once the seconds are cut. As text "rel-100" comes before
    // "rel-99", since '1' is below '9'; as numbers they would be the other way round. The titles
    // differ, so neither event replaces the other.
    const QList<ReleaseEvent> events{
        timed(99, 1, at.addSecs(5)),
        timed(100, 2, at),
        timed(9, 3, at.addSecs(-60)),
        timed(10, 4, at.addSecs(3600)),
    };
    EXPECT_EQ(ids(plan(events, {1, 2, 3, 4}, now)),
              (QStringList{u"rel-9"_qs, u"rel-100"_qs, u"rel-99"_qs, u"rel-10"_qs}));
}

TEST(ReminderPlanner, CutsAtTheLimit) {
    const QDateTime now = moscowTime(2026, 12, 10, 12);
    QList<ReleaseEvent> events;
    QSet<qint64> titles;
    // Events are added from the latest to the earliest, so the planner has to sort before it cuts.
    // Cutting the list as given would keep ids 75 to 16 instead of 1 to 60.
    for (int i = 75; i >= 1; --i) {
        events.append(timed(i, i, now.addSecs(i * 600)));
        titles.insert(i);
    }
    const auto reminders = plan(events, titles, now);
    ASSERT_EQ(reminders.size(), 60);
    EXPECT_EQ(reminders.front().event.id, 1);
    EXPECT_EQ(reminders.back().event.id, 60);
    // A limit of zero or below gives an empty plan and is not read as "no limit".
    EXPECT_TRUE(plan(events, titles, now, ReleaseCalendar::moscow(), 9, 0).isEmpty());
    EXPECT_TRUE(plan(events, titles, now, ReleaseCalendar::moscow(), 9, -5).isEmpty());
}

TEST(ReminderPlanner, TitlesAndBodies) {
    const QDateTime now = moscowTime(2026, 12, 10, 12);
    const QDateTime at = moscowTime(2026, 12, 11, 18, 30);
    struct Case {
        ReleaseEvent event;
        const char* title;
        const char* body;
    };
    // With the name cleared, the reminder's title falls back to the word for the kind, "аниме".
    ReleaseEvent nameless = timed(8, 1, at, ReleaseKind::anime, 3);
    nameless.name.clear();
    // Releases known only by date are announced in the morning as coming out today; timed ones
    // fire at the release itself and say it is out. The episode is named for shows and anime, but
    // not for the movie or the game even when a number is given. Episode 0 gives the general
    // phrase, and season 0 is left out.
    const Case cases[] = {
        {dated(1, 1, moscowTime(2026, 12, 11), ReleaseKind::show, 5), "Тайтл 1",
         "Сегодня выходит 5 серия"},
        {dated(2, 1, moscowTime(2026, 12, 11), ReleaseKind::movie, 1), "Тайтл 1",
         "Выходит сегодня"},
        {timed(3, 1, at, ReleaseKind::anime, 12, 2), "Тайтл 1", "Вышла 12 серия, 2 сезон"},
        {timed(4, 1, at, ReleaseKind::anime, 12.5, 2), "Тайтл 1", "Вышла 12,5 серия, 2 сезон"},
        {timed(5, 1, at, ReleaseKind::anime, 12, 0), "Тайтл 1", "Вышла 12 серия"},
        {timed(6, 1, at, ReleaseKind::game, 3), "Тайтл 1", "Уже вышло"},
        {timed(7, 1, at, ReleaseKind::show, 0), "Тайтл 1", "Уже вышло"},
        {nameless, "аниме", "Вышла 3 серия"},
    };
    for (const auto& c : cases) {
        // Each event is planned alone, because the timed ones share title 1 and the same minute
        // and would otherwise replace one another.
        const auto reminders = plan({c.event}, {1}, now);
        ASSERT_EQ(reminders.size(), 1) << c.body;
        EXPECT_EQ(reminders[0].title, plannerText(c.title));
        EXPECT_EQ(reminders[0].body, plannerText(c.body));
        EXPECT_EQ(reminders[0].event, c.event);
        EXPECT_EQ(reminders[0].id, u"rel-"_qs + QString::number(c.event.id));
    }
}

namespace {

// Stands in for the user's string tables: the Russian text is the key.
class OneKeyTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char* = nullptr,
                      int = -1) const override {
        if (QByteArray(context) == "quelt" &&
            QString::fromUtf8(source) == plannerText("Выходит сегодня"))
            return QStringLiteral("Out today");
        // The plural form is part of the key. A count of 5 asks for "%lld серий" and finds it,
        // while 2 asks for another form that has no entry here.
        if (QByteArray(context) == "Counts" && QByteArray(source) == "%lld серий")
            return QStringLiteral("%lld episodes");
        // A null string tells Qt that there is no entry, so the lookup ends at the Russian source
        // text. An empty but non-null string would count as a translation.
        return {};
    }
    // No translation file is loaded, so the base class would report this translator as empty.
    bool isEmpty() const override { return false; }
};

}  // namespace

TEST(ReminderPlanner, BodiesAreLookedUpByTheirRussianText) {
    const QDateTime now = moscowTime(2026, 12, 10, 12);
    OneKeyTranslator translator;
    // Qt installs a translator only while a QCoreApplication exists, so the test program has to
    // have created one by now.
    QCoreApplication::installTranslator(&translator);
    const auto reminders =
        plan({dated(1, 1, moscowTime(2026, 12, 11), ReleaseKind::movie)}, {1}, now);
    const QString episodes = plannerReleaseText(now, ReleaseCalendar::moscow()).episodes(5);
    const QString untranslated = plannerReleaseText(now, ReleaseCalendar::moscow()).episodes(2);
    // The texts above are already finished strings, so removing the translator does not alter
    // them, and later tests get Russian phrases again.
    QCoreApplication::removeTranslator(&translator);
    ASSERT_EQ(reminders.size(), 1);
    EXPECT_EQ(reminders[0].body, u"Out today"_qs);
    EXPECT_EQ(episodes, u"5 episodes"_qs);
    EXPECT_EQ(untranslated, plannerText("2 серии"));
}

TEST(ReminderPlanner, MakesItsOwnPhrasesWhenGivenNone) {
    const QDateTime now = moscowTime(2026, 12, 10, 12);
    ReleaseEvent e = dated(1, 1, moscowTime(2026, 12, 11), ReleaseKind::game);
    e.name.clear();
    // Calls the planner directly, because the local plan() always supplies phrases. With
    // std::nullopt the planner has to build its own, and the results match the Russian wording
    // used above.
    const auto reminders = ReminderPlanner::plan({e}, {1}, now, ReleaseCalendar::moscow(), 9,
                                                 std::nullopt, ReminderPlanner::limit);
    ASSERT_EQ(reminders.size(), 1);
    EXPECT_EQ(reminders[0].title, plannerText("игра"));
    EXPECT_EQ(reminders[0].body, plannerText("Выходит сегодня"));
}
