#include "base/SolarClock.h"

#include "TestSupport.h"

using namespace quelt;

namespace {

// A zone whose clock runs three hours ahead of UTC all year, so results can
// be read on its clock without daylight saving.
const QTimeZone plusThree(3 * 3600);

QDateTime at(const QTimeZone& zone, int y, int mo, int d, int h = 12, int mi = 0, int s = 0,
             int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), zone);
}

QTimeZone zone(const char* id) {
    return QTimeZone(QByteArray(id));
}

}  // namespace

TEST(SolarClock, SunriseAndSunsetToTheMillisecond) {
    struct Case {
        const char* what;
        QTimeZone zone;
        QDate day;
        double latitude;
        QDateTime sunrise;  // on the zone's clock
        QDateTime sunset;
    };
    const QTimeZone berlin = zone("Europe/Berlin");
    const QTimeZone sydney = zone("Australia/Sydney");
    const QTimeZone moscow = zone("Europe/Moscow");
    const Case cases[] = {
        {"midsummer at 55.75 (day 172)", plusThree, QDate(2026, 6, 21), 55.75,
         at(plusThree, 2026, 6, 21, 3, 14, 44, 418), at(plusThree, 2026, 6, 21, 20, 48, 9, 275)},
        {"midwinter at 55.75 (day 355)", plusThree, QDate(2026, 12, 21), 55.75,
         at(plusThree, 2026, 12, 21, 8, 28, 34, 558), at(plusThree, 2026, 12, 21, 15, 28, 39, 527)},
        {"equator at the series' equinox (day 81)", plusThree, QDate(2026, 3, 22), 0,
         at(plusThree, 2026, 3, 22, 6, 4, 11, 880), at(plusThree, 2026, 3, 22, 18, 10, 51, 720)},
        // Counted from the day's start, so the spring-forward hour moves both
        // times on the clock (the day before shows where they would be).
        {"Berlin on the day before the jump", berlin, QDate(2026, 3, 28), 52.52,
         at(berlin, 2026, 3, 28, 5, 47, 30, 365), at(berlin, 2026, 3, 28, 18, 23, 44, 52)},
        {"Berlin on the spring-forward day", berlin, QDate(2026, 3, 29), 52.52,
         at(berlin, 2026, 3, 29, 6, 45, 4, 842), at(berlin, 2026, 3, 29, 19, 25, 31, 159)},
        {"Sydney at midwinter", sydney, QDate(2026, 6, 21), -33.87,
         at(sydney, 2026, 6, 21, 7, 4, 33, 824), at(sydney, 2026, 6, 21, 16, 58, 19, 868)},
        {"Moscow on 31 December", moscow, QDate(2026, 12, 31), 55.75,
         at(moscow, 2026, 12, 31, 8, 30, 3, 785), at(moscow, 2026, 12, 31, 15, 36, 26, 963)},
    };
    for (const auto& c : cases) {
        // Any moment of the day gives that day's times: its first and last
        // minutes as well as noon.
        for (const QTime& when : {QTime(0, 0), QTime(12, 0), QTime(23, 59, 59)}) {
            const auto t = SolarClock::times(QDateTime(c.day, when, c.zone), c.zone, c.latitude);
            ASSERT_TRUE(t) << c.what;
            EXPECT_NEAR(double(c.sunrise.msecsTo(t->sunrise)), 0, 1)
                << c.what << " sunrise "
                << t->sunrise.toTimeZone(c.zone).toString(Qt::ISODateWithMs).toStdString();
            EXPECT_NEAR(double(c.sunset.msecsTo(t->sunset)), 0, 1)
                << c.what << " sunset "
                << t->sunset.toTimeZone(c.zone).toString(Qt::ISODateWithMs).toStdString();
        }
    }
}

TEST(SolarClock, TheDayIsTheZonesDayNotUtcs) {
    // 23:30 UTC on 20 June is already 21 June in Sydney: its times are those
    // of 21 June.
    const QTimeZone sydney = zone("Australia/Sydney");
    const auto t =
        SolarClock::times(QDateTime(QDate(2026, 6, 20), QTime(23, 30), Qt::UTC), sydney, -33.87);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->sunrise.toTimeZone(sydney).date(), QDate(2026, 6, 21));
}

TEST(SolarClock, HourAngle) {
    EXPECT_NEAR(*SolarClock::sunHourAngle(172, 55.75), 131.68, 0.005);
    EXPECT_NEAR(*SolarClock::sunHourAngle(81, 0), 90.833, 0.001);
    for (const double latitude :
         {90.0, -90.0, 70.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(SolarClock::sunHourAngle(172, latitude)) << latitude;
}

TEST(SolarClock, PolarDayAndNight) {
    struct Case {
        QDate day;
        double latitude;
        bool dark;
    };
    const Case cases[] = {
        {QDate(2026, 6, 21), 70, false},  // polar day
        {QDate(2026, 12, 21), 70, true},  // polar night
        {QDate(2026, 6, 21), -70, true},  // the south's winter
        {QDate(2026, 12, 21), -70, false},
        {QDate(2026, 6, 21), 90, false},  // the pole itself has no sunrise
        {QDate(2026, 12, 21), -90, false},
    };
    for (const auto& c : cases) {
        for (const QTime& when : {QTime(0, 0), QTime(12, 0)}) {
            const QDateTime moment(c.day, when, plusThree);
            EXPECT_FALSE(SolarClock::times(moment, plusThree, c.latitude)) << c.latitude;
            EXPECT_EQ(SolarClock::isDark(moment, plusThree, c.latitude), c.dark)
                << c.day.toString().toStdString() << " " << c.latitude;
            EXPECT_FALSE(SolarClock::isTwilight(moment, plusThree, c.latitude));
        }
    }
    // A latitude that is no number has no times and is never dark.
    EXPECT_FALSE(SolarClock::isDark(at(plusThree, 2026, 12, 21), plusThree, std::nan("")));
}

TEST(SolarClock, DarkAndTwilightEdgesToTheSecond) {
    // Day 172 at 55.75: sunrise 03:14:44.418, sunset 20:48:09.275.
    struct Case {
        QTime time;
        bool dark;
        bool twilight;
    };
    // Twilight is half an hour either side of sunrise and sunset, so it
    // overlaps the dark margins.
    const Case cases[] = {
        {QTime(0, 0), true, false},       {QTime(2, 44, 44), true, false},
        {QTime(2, 44, 45), true, true},   {QTime(2, 54, 44), true, true},
        {QTime(2, 54, 45), false, true},  {QTime(3, 14, 44), false, true},
        {QTime(3, 44, 44), false, true},  {QTime(3, 44, 45), false, false},
        {QTime(12, 0), false, false},     {QTime(20, 18, 9), false, false},
        {QTime(20, 18, 10), false, true}, {QTime(21, 8, 9), false, true},
        {QTime(21, 8, 10), true, true},   {QTime(21, 18, 9), true, true},
        {QTime(21, 18, 10), true, false}, {QTime(23, 59, 59), true, false},
    };
    for (const auto& c : cases) {
        const QDateTime moment(QDate(2026, 6, 21), c.time, plusThree);
        EXPECT_EQ(SolarClock::isDark(moment, plusThree, 55.75), c.dark)
            << c.time.toString().toStdString();
        EXPECT_EQ(SolarClock::isTwilight(moment, plusThree, 55.75), c.twilight)
            << c.time.toString().toStdString();
    }
}

TEST(SolarClock, AnInvalidMomentHasNoTimes) {
    EXPECT_FALSE(SolarClock::times(QDateTime(), plusThree, 55.75));
    EXPECT_FALSE(SolarClock::isTwilight(QDateTime(), plusThree, 55.75));
    // Day 1 stands in: midwinter in the north is dark, summer in the south is not.
    EXPECT_TRUE(SolarClock::isDark(QDateTime(), plusThree, 80));
    EXPECT_FALSE(SolarClock::isDark(QDateTime(), plusThree, -80));
}
