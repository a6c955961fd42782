/*
 * Turns a span of seconds into clock text or Russian words, and works out which characters of the
 * clock move and when it next ticks. The overloads that take two moments reduce them to seconds
 * and hand over to the ones that take a number, so the rounding and sign rules live in one place.
 * Nothing is kept between calls; the caller supplies the old text and the current time.
 */
#include "controls/SkyStatusLine.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>

namespace quelt::design::SkyStatusLine {

namespace {

// Truncates toward zero into a signed 64-bit count, saturating; NaN is 0.
qint64 wholeSeconds(double seconds) {
    // NaN fails every comparison below, so it has to be caught before the cast.
    if (std::isnan(seconds)) return 0;
    // The limit lies just under 2^63 (about 9.223e18), because casting a double outside the qint64
    // range is undefined.
    if (seconds >= 9.2e18) return std::numeric_limits<qint64>::max();
    if (seconds <= -9.2e18) return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(seconds));
}

// Signed: negative when `to` is the earlier moment. An invalid moment counts as no time at all.
double span(const QDateTime& from, const QDateTime& to) {
    if (!from.isValid() || !to.isValid()) return 0;
    return double(from.msecsTo(to)) / 1000.0;
}

// Expects 0 or more: 5 gives "05", 42 stays "42".
QString twoDigits(qint64 value) {
    return value < 10 ? QLatin1Char('0') + QString::number(value) : QString::number(value);
}

// Joins the number and the translated word form that agrees with it: 1 takes `one`, 3 `few`, 11
// `many`.
QString counted(qint64 count, const char* one, const char* few, const char* many) {
    const char* word = many;
    switch (russianPlural(count)) {
        case Plural::one:
            word = one;
            break;
        case Plural::few:
            word = few;
            break;
        case Plural::many:
            break;
    }
    return QString::number(count) + QLatin1Char(' ') +
           QCoreApplication::translate("QueltDesign", word);
}

}  // namespace

Plural russianPlural(qint64 count) {
    return quelt::russianPlural(count, NegativeCount::byMagnitude);
}

// 3725.9 is cut to 3725, which is 1 h, 2 min and 5 s, so "1:02:05"; 65 gives "1:05" with the
// minutes unpadded.
QString stopwatch(double seconds) {
    const qint64 i = wholeSeconds(seconds);
    const qint64 s = i > 0 ? i : 0;
    const qint64 h = s / 3600, m = (s % 3600) / 60, c = s % 60;
    if (i < 3600) return QString::number(m) + QLatin1Char(':') + twoDigits(c);
    return QString::number(h) + QLatin1Char(':') + twoDigits(m) + QLatin1Char(':') + twoDigits(c);
}

QString stopwatch(const QDateTime& from, const QDateTime& to) {
    return stopwatch(span(from, to));
}

// Minutes are cut before the choice of units, so 59.9 s is still told in seconds (59). 3725 s is
// 62 minutes, told as 1 hour and 2 minutes. Above zero minutes at least one of the two parts is
// non-zero, so the joined text is never empty.
QString spoken(double seconds) {
    const qint64 minutes = std::isnan(seconds) ? 0 : wholeSeconds(seconds / 60);
    if (minutes > 0) {
        const qint64 hours = minutes / 60, rest = minutes % 60;
        QStringList parts;
        if (hours > 0) parts << counted(hours, "час", "часа", "часов");
        if (rest > 0) parts << counted(rest, "минута", "минуты", "минут");
        return parts.join(QLatin1Char(' '));
    }
    const qint64 whole = wholeSeconds(seconds);
    return counted(whole > 0 ? whole : 0, "секунда", "секунды", "секунд");
}

QString spoken(const QDateTime& from, const QDateTime& to) {
    return spoken(span(from, to));
}

// From "9:59" to "10:00" the shift is 1: the leading 1 has no partner and rolls, the colon meets
// the old colon and stays, and the other digits differ and roll.
QList<bool> rollingCharacters(const QString& from, const QString& to) {
    QList<bool> rolls(to.size(), true);
    const qsizetype shift = to.size() - from.size();
    for (qsizetype i = 0; i < to.size(); ++i) {
        const qsizetype j = i - shift;
        rolls[i] = j < 0 || j >= from.size() || from[j] != to[i];
    }
    return rolls;
}

// A start still ahead is itself the next firing. After 2300 ms k is 3 and 700 ms remain; exactly
// on a tick, at 2000 ms, the answer is a full 1000, never 0.
qint64 millisecondsToNextTick(const QDateTime& since, const QDateTime& now) {
    const qint64 elapsed = since.msecsTo(now);
    if (elapsed < 0) return -elapsed;
    const qint64 k = elapsed / 1000 + 1;
    return k * 1000 - elapsed;
}

}  // namespace quelt::design::SkyStatusLine
