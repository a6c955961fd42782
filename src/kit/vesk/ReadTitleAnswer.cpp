/*
 * Compares two answers in full; an absent anime list and an empty one are unequal.
 */
#include "vesk/ReadTitleAnswer.h"

#include "vesk/ReadEquality.h"

namespace quelt {

bool operator==(const ReadTitleAnswer& a, const ReadTitleAnswer& b) {
    using ReadEquality::same;
    return a.title == b.title && same(a.mark, b.mark) && a.saved == b.saved &&
           same(a.anime, b.anime);
}

}  // namespace quelt
