#include "base/SolarClock.h"

#include "base/Calendar.h"

#include <cmath>
#include <numbers>

namespace quelt::SolarClock {

namespace {

constexpr double axialTilt = 0.40910517666747087;  // 23.44° in radians
constexpr double horizon = -0.014538080502496949;  // sin(-0.833°)
constexpr int dayOffset = 81;                      // the declination crosses zero
constexpr double yearLength = 365;
constexpr double darkMargin = 1200;         // seconds
constexpr double twilightHalfWidth = 1800;  // seconds

// The season's angle of a day: zero at the March equinox of the series.
double seasonAngle(int dayOfYear) {
    return 2 * std::numbers::pi * double(dayOfYear - dayOffset) / yearLength;
}

// The day of the year of a moment on the zone's calendar; absent for a moment
// that has no date there.
std::optional<int> dayOfYear(const QDateTime& at, const QTimeZone& timeZone) {
    if (!at.isValid()) return std::nullopt;
    const QDate date = Calendar(timeZone).date(at);
    if (!date.isValid()) return std::nullopt;
    const int day = date.dayOfYear();
    if (day < 1) return std::nullopt;
    return day;
}

// A moment plus a span of seconds that is known to be small (under a few
// days), kept to the millisecond.
QDateTime plusSeconds(const QDateTime& start, double seconds) {
    return start.addMSecs(qint64(std::llround(seconds * 1000)));
}

}  // namespace

std::optional<double> sunHourAngle(int dayOfYear, double latitude) {
    const double declination = axialTilt * std::sin(seasonAngle(dayOfYear));
    const double phi = latitude * std::numbers::pi / 180;
    const double c =
        (horizon - std::sin(phi) * std::sin(declination)) / (std::cos(phi) * std::cos(declination));
    // NaN (a non-finite latitude, or a pole whose cosine vanishes) fails
    // this test as it should.
    if (!(std::abs(c) < 1)) return std::nullopt;
    return std::acos(c) * 180 / std::numbers::pi;
}

std::optional<Times> times(const QDateTime& on, const QTimeZone& timeZone, double latitude) {
    const auto day = dayOfYear(on, timeZone);
    if (!day) return std::nullopt;
    const auto hourAngle = sunHourAngle(*day, latitude);
    if (!hourAngle) return std::nullopt;
    const double b = seasonAngle(*day);
    const double equationOfTime = 9.87 * std::sin(2 * b) - 7.53 * std::cos(b) - 1.5 * std::sin(b);
    const double noon = 12 - equationOfTime / 60;
    const double halfDay = *hourAngle / 15;
    const QDateTime start = Calendar(timeZone).startOfDay(on);
    if (!start.isValid()) return std::nullopt;
    return Times{plusSeconds(start, (noon - halfDay) * 3600),
                 plusSeconds(start, (noon + halfDay) * 3600)};
}

bool isDark(const QDateTime& at, const QTimeZone& timeZone, double latitude) {
    const auto t = times(at, timeZone, latitude);
    if (!t) {
        const int day = dayOfYear(at, timeZone).value_or(1);
        // Polar night: the sun's declination and the latitude lie on opposite
        // sides of the equator. Exactly zero is not dark.
        return std::sin(seasonAngle(day)) * axialTilt * latitude < 0;
    }
    const qint64 ms = at.toMSecsSinceEpoch();
    const auto margin = qint64(darkMargin * 1000);
    return ms < t->sunrise.toMSecsSinceEpoch() - margin ||
           ms > t->sunset.toMSecsSinceEpoch() + margin;
}

bool isTwilight(const QDateTime& at, const QTimeZone& timeZone, double latitude) {
    const auto t = times(at, timeZone, latitude);
    if (!t) return false;
    const qint64 ms = at.toMSecsSinceEpoch();
    const auto half = qint64(twilightHalfWidth * 1000);
    return std::abs(ms - t->sunrise.toMSecsSinceEpoch()) < half ||
           std::abs(ms - t->sunset.toMSecsSinceEpoch()) < half;
}

}  // namespace quelt::SolarClock
