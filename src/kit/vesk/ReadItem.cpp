/*
 * Compares two items in full and tells from the type word whether an item is a strip.
 */
#include "vesk/ReadItem.h"

#include "vesk/ReadEquality.h"
#include "vesk/ReadText.h"

namespace quelt {

bool ReadItem::isStrip() const {
    return ReadText::stripTypes().contains(type);
}

bool operator==(const ReadItem& a, const ReadItem& b) {
    using ReadEquality::same;
    // An absent year, from, mark or ch equals only another absent one, so a missing ch differs
    // from an empty text.
    return same(a.shelf, b.shelf) && same(a.slug, b.slug) && same(a.name, b.name) &&
           same(a.orig, b.orig) && same(a.cover, b.cover) && same(a.type, b.type) &&
           a.age == b.age && a.rating == b.rating && a.votes == b.votes && a.year == b.year &&
           same(a.status, b.status) && same(a.from, b.from) && same(a.mark, b.mark) &&
           same(a.ch, b.ch) && a.chAt == b.chAt;
}

}  // namespace quelt
