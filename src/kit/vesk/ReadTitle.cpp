/*
 * Compares two title pages in full; the same genres, authors or chapters in another order make
 * them unequal.
 */
#include "vesk/ReadTitle.h"

#include "vesk/ReadEquality.h"

namespace quelt {

bool operator==(const ReadTitle& a, const ReadTitle& b) {
    using ReadEquality::same;
    return a.item == b.item && a.uploaded == b.uploaded && same(a.about, b.about) &&
           same<QString>(a.genres, b.genres) && same<QString>(a.authors, b.authors) &&
           a.licensed == b.licensed && same(a.chapters, b.chapters);
}

}  // namespace quelt
