/*
 * Counts and cuts in graphemes, after trimming, so that outer blanks do not count and no character
 * is split.
 */
#include "releases/SearchQuery.h"

#include "base/TextKit.h"

namespace quelt::SearchQuery {

std::optional<QString> normalized(QStringView text) {
    const QString trimmed = TextKit::trimWhitespaceAndNewlines(text);
    if (TextKit::graphemeCount(trimmed) < range.lowerBound) return std::nullopt;
    return TextKit::graphemePrefix(trimmed, range.upperBound);
}

}  // namespace quelt::SearchQuery
