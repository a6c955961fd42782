// Strict UTF-8: bytes from outside become text only when they are valid
// UTF-8. QString::fromUtf8 would replace bad sequences silently, which turns a
// broken value into a different, valid-looking one.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quelt::Utf8 {

// The text of the bytes, or nothing when they are not valid UTF-8 (overlong
// forms, surrogates and truncated sequences included). A byte order mark is
// kept as the character U+FEFF.
std::optional<QString> decode(QByteArrayView bytes);

}  // namespace quelt::Utf8
