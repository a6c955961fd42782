// Text rules shared by the whole kit: what counts as a character for limits,
// and the three kinds of trimming the system uses.
#pragma once

#include <QString>
#include <QStringView>

namespace quelt::TextKit {

// User-perceived characters (extended grapheme clusters): a flag emoji or a
// letter with combining marks counts as one.
qsizetype graphemeCount(QStringView text);

// The first `count` user-perceived characters.
QString graphemePrefix(QStringView text, qsizetype count);

// The code point that starts at `i`: a surrogate pair is read whole (two
// units), anything else, a lone surrogate included, as its one unit.
struct CodePoint {
    char32_t value;
    qsizetype units;
};
inline CodePoint codePointAt(QStringView text, qsizetype i) {
    const char16_t unit = text[i].unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(unit, text[i + 1].unicode()), 2};
    return {unit, 1};
}

// Unicode White_Space characters, line breaks included (U+0009..U+000D, U+0020,
// U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000).
bool isWhitespaceOrNewline(char32_t c);
QString trimWhitespaceAndNewlines(QStringView text);
// The same, as a part of the text (nothing copied).
QStringView whitespaceAndNewlinesTrimmed(QStringView text);

// Only U+0020 and U+0009.
QString trimSpacesAndTabs(QStringView text);

// A blank is a tab or a Unicode space separator (general category Zs).
bool isBlank(char32_t c);
QString trimBlanks(QStringView text);
// The same, as a part of the text (nothing copied).
QStringView blanksTrimmed(QStringView text);

// Canonical equivalence: "é" precomposed equals "e" with a combining acute.
// Copies `text` into `out` up to the first `unit`: the units before it, all
// of them where it does not stand. Returns how many were copied. A text of
// megabytes is read once for both its copy and the search.
qsizetype copiedUpTo(QStringView text, char16_t unit, char16_t* out);
// The same, one search then one copy; the one above where the processor
// has no AVX2.
qsizetype copiedUpToScalar(QStringView text, char16_t unit, char16_t* out);

bool canonicallyEqual(QStringView a, QStringView b);

// The characters of `set` (each one UTF-16 unit, such as punctuation or
// brackets) cut from both ends.
QString trimCharacters(QStringView text, QStringView set);
// The same, as a part of the text (nothing copied).
QStringView charactersTrimmed(QStringView text, QStringView set);

}  // namespace quelt::TextKit
