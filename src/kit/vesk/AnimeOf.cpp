/*
 * Compares two links: the numbers exactly, both texts through ReadEquality::same.
 */
#include "vesk/AnimeOf.h"

#include "vesk/ReadEquality.h"

namespace quelt {

bool operator==(const AnimeOf& a, const AnimeOf& b) {
    using ReadEquality::same;
    return a.titleID == b.titleID && a.v == b.v && same(a.name, b.name) && same(a.label, b.label);
}

}  // namespace quelt
