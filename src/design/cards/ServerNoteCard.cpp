/*
 * Splits a note into headline and text by counting user-perceived characters, while the cutting
 * itself uses string positions.
 */
#include "cards/ServerNoteCard.h"

#include "cards/Graphemes.h"

namespace quelt::design::ServerNoteCard {

Note split(const QString& note) {
    const QString trimmed = note.trimmed();
    const qsizetype stop = trimmed.indexOf(QLatin1String(". "));
    // Trimming leaves no space at the end, so something always follows the ". " found here.
    if (stop >= 0 && Graphemes::count(QStringView(trimmed).first(stop)) <= headlineLimit)
        return {trimmed.first(stop), trimmed.sliced(stop + 2)};
    // A note whose first sentence was too long fails here too.
    if (Graphemes::count(trimmed) <= headlineLimit) {
        // Inner full stops stay; a note of nothing but full stops gives an empty headline.
        qsizetype from = 0;
        qsizetype to = trimmed.size();
        while (from < to && trimmed.at(from) == u'.') ++from;
        while (to > from && trimmed.at(to - 1) == u'.') --to;
        return {trimmed.sliced(from, to - from), std::nullopt};
    }
    return {QString(), trimmed};
}

}  // namespace quelt::design::ServerNoteCard
