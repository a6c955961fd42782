/*
 * Compares two chapters on all seven fields, the texts, optional ones included, under canonical
 * equivalence.
 */
#include "vesk/ReadChapter.h"

#include "vesk/ReadEquality.h"

namespace quelt {

bool operator==(const ReadChapter& a, const ReadChapter& b) {
    using ReadEquality::same;
    return a.i == b.i && same(a.key, b.key) && same(a.v, b.v) && same(a.n, b.n) &&
           same(a.name, b.name) && same(a.opens, b.opens) && same(a.team, b.team);
}

}  // namespace quelt
