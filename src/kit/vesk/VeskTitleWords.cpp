/*
 * Formats a number for display, with a comma for the point.
 */
#include "vesk/VeskTitleWords.h"

#include "base/Numbers.h"

namespace quelt::VeskTitleWords {

QString score(double value) {
    return Numbers::fixed(value, 1).replace(u'.', u',');
}

}  // namespace quelt::VeskTitleWords
