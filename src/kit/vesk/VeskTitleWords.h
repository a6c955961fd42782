// Display texts of a cinema title.
#pragma once

#include <QString>

namespace quelt::VeskTitleWords {

// One digit after a decimal comma, rounded as C's "%.1f" rounds the exact
// binary value: 8 gives "8,0", 6.96 "7,0", 0.25 "0,2".
QString score(double value);

}  // namespace quelt::VeskTitleWords
