// User-perceived characters (extended grapheme clusters) of a text: what the
// cards count and walk, so a flag or an accented letter is one character.
#pragma once

#include <QString>
#include <QStringView>

namespace quelt::design::Graphemes {

qsizetype count(QStringView text);
// The text's characters in order, each as its own text.
QStringList split(const QString& text);

}  // namespace quelt::design::Graphemes
