/*
 * Cuts a text at the grapheme boundaries found by Qt. Counting and splitting share one walk, so
 * count() equals the length of split() for the same text.
 */
#include "cards/Graphemes.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace quelt::design::Graphemes {

namespace {

// Calls `each(from, to)` for every character of `text`.
template <typename Each>
void walk(QStringView text, Each each) {
    if (text.isEmpty()) return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    qsizetype from = 0;
    // toNextBoundary() returns -1 past the end, which stops the loop. An "e" with a combining
    // accent followed by "x" gives (0, 2), then (2, 3).
    for (qsizetype to = finder.toNextBoundary(); to > 0; to = finder.toNextBoundary()) {
        each(from, to);
        from = to;
    }
}

}  // namespace

qsizetype count(QStringView text) {
    qsizetype n = 0;
    walk(text, [&](qsizetype, qsizetype) { ++n; });
    return n;
}

QStringList split(const QString& text) {
    QStringList characters;
    walk(text,
         [&](qsizetype from, qsizetype to) { characters.append(text.sliced(from, to - from)); });
    return characters;
}

}  // namespace quelt::design::Graphemes
