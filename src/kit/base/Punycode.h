// RFC 3492 encoding of domain labels, written out in full: QUrl::toAce adds
// IDNA mapping and refuses some labels, while bypass lists need exactly the
// label the user's text left after lower-casing.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace quelt::Punycode {

// The encoding of one label without the "xn--" prefix. The basic code points
// come first, then "-" when there were any, then the deltas in lower-case
// base 36. A text results for every input (a lone surrogate counts as U+FFFD).
std::optional<QString> encode(QStringView label);

// The ASCII form of a dotted name: every label holding a code point above 127
// becomes "xn--" and its encoding; the others, empty ones included, stay.
std::optional<QString> domain(QStringView name);

}  // namespace quelt::Punycode
