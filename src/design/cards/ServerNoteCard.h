// The note card: a note from the service on a raised glass card, split into a
// headline and a smaller, dimmer text by fixed rules.
#pragma once

#include <QString>

#include <optional>

namespace quelt::design::ServerNoteCard {

struct Note {
    QString headline;             // possibly empty
    std::optional<QString> text;  // shown only when present and not empty
    bool operator==(const Note&) const = default;
};

// At most this many user-perceived characters before the first ". " for the
// note to split there (and at most this many in a note that is all headline).
inline constexpr int headlineLimit = 60;

// Trims the note; splits it at its first ". " when at most 60 characters
// stand before it; else a note of at most 60 characters is all headline (its
// leading and trailing full stops removed); else it is all text.
Note split(const QString& note);

// Layout of the card.
inline constexpr double spacing = 8;
inline constexpr double horizontalPadding = 18;
inline constexpr double verticalPadding = 16;
inline constexpr double cornerRadius = 22;

}  // namespace quelt::design::ServerNoteCard
