// The normalisation of a catalogue search text, the one rule the search
// request and the search field share.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace quelt::SearchQuery {

struct Range {
    int lowerBound;
    int upperBound;
    constexpr bool contains(qsizetype n) const { return n >= lowerBound && n <= upperBound; }
};

// The shortest and longest search text, in user-perceived characters.
inline constexpr Range range{2, 64};

// White space and line breaks trimmed from both ends; nothing when fewer than
// 2 characters remain, else at most the first 64. A letter with combining
// marks or an emoji of several scalars counts as one character.
std::optional<QString> normalized(QStringView text);

}  // namespace quelt::SearchQuery
