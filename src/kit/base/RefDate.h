// Dates in stored forms count seconds since 2001-01-01 00:00:00 UTC; documents
// and headers from outside count from 1970. One place converts both ways. A
// date outside QDateTime's range is absent.
#pragma once

#include <QDateTime>

#include <optional>

namespace quelt::RefDate {

inline constexpr double secondsFrom1970To2001 = 978307200.0;

std::optional<QDateTime> from1970(double seconds);
std::optional<QDateTime> from2001(double seconds);
double to1970(const QDateTime& date);
double to2001(const QDateTime& date);

}  // namespace quelt::RefDate
