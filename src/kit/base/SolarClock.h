// Sunrise and sunset for choosing a sky by the time of day: a short
// astronomical approximation (declination and equation of time from sine
// series of the day of the year, the usual -0.833° horizon). Solar noon sits
// at 12:00 on the zone's clock, corrected only by the equation of time: the
// longitude is not an input, so a city far from its zone's meridian is off by
// that distance. Pure: no state, no input or output.
#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <optional>

namespace quelt::SolarClock {

struct Times {
    QDateTime sunrise;
    QDateTime sunset;

    bool operator==(const Times&) const = default;
};

// The sunrise and sunset of the calendar day that contains `on` in `timeZone`
// (latitude in degrees, north positive). Absent on a polar day or night, at
// the poles themselves and for a moment whose day cannot be found. On a day
// with a daylight-saving jump the times are counted from the day's start, so
// they move with the jump.
std::optional<Times> times(const QDateTime& on, const QTimeZone& timeZone, double latitude);

// Dark: more than 20 minutes before sunrise or after sunset; on a day without
// times, when the sun stays below the horizon (declination and latitude of
// opposite signs).
bool isDark(const QDateTime& at, const QTimeZone& timeZone, double latitude);

// Within 30 minutes of sunrise or sunset, either side; never on a day without
// times.
bool isTwilight(const QDateTime& at, const QTimeZone& timeZone, double latitude);

// The hour angle of sunrise in degrees for a day of the year; absent when the
// sun does not cross the horizon that day.
std::optional<double> sunHourAngle(int dayOfYear, double latitude);

}  // namespace quelt::SolarClock
