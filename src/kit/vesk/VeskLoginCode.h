// Pulls a login code out of what the user pastes: the bare code, or a link or
// text that ends in it.
#pragma once

#include <QString>

#include <optional>

namespace quelt::VeskLoginCode {

// 6 to 64 of A-Z, a-z, 0-9, "_" and "-", at the start of the trimmed text or
// right after "/", "=" or a blank, followed at most by one "/" and a query or
// fragment up to the end. Nothing when there is no such code.
std::optional<QString> of(const QString& text);

}  // namespace quelt::VeskLoginCode
