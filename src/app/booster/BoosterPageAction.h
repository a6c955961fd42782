// One action the booster page posts: JSON text with the action under "a".
// The page is untrusted: the reader accepts only a JSON object with a text
// "a" and takes every other member by its type, with the fixed defaults.
#pragma once

#include <QString>

#include <optional>

namespace vesk {

struct BoosterPageAction {
    QString a;        // "ready", "play", "boost", "games", "addgame", "rmgame", "region", "conn"
    QString id;       // "id" when it is text, else empty
    bool on = false;  // "on" when it is a boolean, else false
    QString region;   // "region" when it is text, else "auto"

    bool operator==(const BoosterPageAction&) const = default;

    // Messages above this size are not read.
    static constexpr qsizetype sizeLimit = 1 << 20;

    // Nothing for text that is not a non-empty JSON object with a text "a".
    static std::optional<BoosterPageAction> read(const QString& text);
};

}  // namespace vesk
