// How an episode number is written wherever it becomes part of a key or a
// stream address: a whole number below 1e15 in magnitude as plain digits (3.0
// gives "3", -0.0 gives "0"), any other number as the shortest C-locale text
// that reads back as the same double ("10.5", "0.30000000000000004",
// "1e+21", "nan", "inf").
#pragma once

#include <QString>

namespace quelt {

QString veskNumText(double number);

}  // namespace quelt
