#include "base/TextKit.h"

#include "base/FourUnits.h"
#include "base/VectorUnits.h"

#include <algorithm>
#include <cstring>

#ifdef QUELT_VECTOR_AVX2
#include <immintrin.h>
#endif

#include <QChar>
#include <QStringTokenizer>
#include <QTextBoundaryFinder>

namespace quelt::TextKit {

namespace {

// Whether four units are all `unit`, a character just trimmed: once trimmed,
// a character is trimmed wherever it stands again.
bool fourAreLast(quint64 four, char16_t unit) {
    return four == FourUnits::each(unit);
}

// Walk code points from both ends (surrogate pairs count as one). After each
// character trimmed, whole words of four units that `fourTrimmed` takes
// (given the four and the unit just trimmed) go at once: a text of
// megabytes of white space is not walked one unit at a time.
template <typename Pred, typename FourTrimmed>
QStringView trimViewBy(QStringView text, Pred pred, FourTrimmed fourTrimmed) {
    const QChar* units = text.data();
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        const CodePoint c = codePointAt(text, begin);
        if (!pred(c.value)) break;
        begin += c.units;
        if (c.units == 1 && !QChar::isSurrogate(c.value))
            while (end - begin >= 4 && fourTrimmed(FourUnits::at(units + begin), char16_t(c.value)))
                begin += 4;
    }
    while (end > begin) {
        char32_t c = text[end - 1].unicode();
        qsizetype len = 1;
        if (QChar::isLowSurrogate(c) && end - 2 >= begin && text[end - 2].isHighSurrogate()) {
            c = QChar::surrogateToUcs4(text[end - 2], text[end - 1]);
            len = 2;
        }
        if (!pred(c)) break;
        end -= len;
        if (len == 1 && !QChar::isSurrogate(c))
            while (end - begin >= 4 && fourTrimmed(FourUnits::at(units + end - 4), char16_t(c)))
                end -= 4;
    }
    return text.sliced(begin, end - begin);
}

template <typename Pred>
QStringView trimViewBy(QStringView text, Pred pred) {
    return trimViewBy(text, pred, fourAreLast);
}

// Four of the last white space trimmed (the one compare a uniform run
// needs), or four white spaces of ASCII (tab, line feed, vertical tab, form
// feed, CR, space) mixed as blank lines mix them.
bool fourAreWhitespace(quint64 four, char16_t last) {
    return fourAreLast(four, last) || (FourUnits::between(four, u'\t', u'\r') |
                                       FourUnits::equal(four, u' ')) == FourUnits::all;
}

template <typename Pred>
QString trimBy(QStringView text, Pred pred) {
    return trimViewBy(text, pred).toString();
}

}  // namespace

qsizetype graphemeCount(QStringView text) {
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

QString graphemePrefix(QStringView text, qsizetype count) {
    if (count <= 0 || text.isEmpty()) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype n = 0;
    qsizetype pos = 0;
    while (n < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1) break;
        pos = next;
        ++n;
    }
    return text.first(pos).toString();
}

bool isWhitespaceOrNewline(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

QStringView whitespaceAndNewlinesTrimmed(QStringView text) {
    return trimViewBy(text, isWhitespaceOrNewline, fourAreWhitespace);
}

QString trimWhitespaceAndNewlines(QStringView text) {
    return whitespaceAndNewlinesTrimmed(text).toString();
}

QString trimSpacesAndTabs(QStringView text) {
    return trimBy(text, [](char32_t c) { return c == 0x20 || c == 0x09; });
}

bool isBlank(char32_t c) {
    // The space is the only separator below U+0080; names and texts are
    // mostly such characters, and the category lookup is a call.
    if (c < 0x80) return c == 0x09 || c == 0x20;
    return QChar::category(c) == QChar::Separator_Space;
}

QStringView blanksTrimmed(QStringView text) {
    // Spaces and tabs, the usual blanks, in a plain loop first: a name of
    // megabytes may be nothing else.
    qsizetype begin = 0, end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t')) ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    return trimViewBy(text.sliced(begin, end - begin), isBlank);
}

QString trimBlanks(QStringView text) {
    return trimBy(text, isBlank);
}

bool canonicallyEqual(QStringView a, QStringView b) {
    if (a == b) return true;
    // Below U+00C0 no character has a canonical decomposition and no
    // combining mark exists, so such texts are equivalent only when equal.
    const auto plain = [](QStringView text) {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0xC0; });
    };
    if (plain(a) && plain(b)) return false;
    return a.toString().normalized(QString::NormalizationForm_D) ==
           b.toString().normalized(QString::NormalizationForm_D);
}

QString trimCharacters(QStringView text, QStringView set) {
    return charactersTrimmed(text, set).toString();
}

QStringView charactersTrimmed(QStringView text, QStringView set) {
    return trimViewBy(
        text, [set](char32_t c) { return c <= 0xFFFF && set.contains(QChar(char16_t(c))); });
}

qsizetype copiedUpToScalar(QStringView text, char16_t unit, char16_t* out) {
    qsizetype at = text.indexOf(QChar(unit));
    if (at < 0) at = text.size();
    // An empty view may have no data at all, which memcpy must never see.
    if (at > 0) std::memcpy(out, text.utf16(), std::size_t(at) * sizeof(char16_t));
    return at;
}

#ifdef QUELT_VECTOR_AVX2

namespace {

// Thirty-two units a step, stored only when none of them is `unit`.
QUELT_TARGET_AVX2 qsizetype copiedUpToVector(QStringView text, char16_t unit, char16_t* out) {
    const char16_t* units = text.utf16();
    const qsizetype n = text.size();
    const __m256i wanted = _mm256_set1_epi16(static_cast<short>(unit));
    qsizetype i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units + i));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units + i + 16));
        if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi16(first, wanted),
                                                 _mm256_cmpeq_epi16(second, wanted))))
            break;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), first);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16), second);
    }
    for (; i < n && units[i] != unit; ++i) out[i] = units[i];
    return i;
}

}  // namespace

qsizetype copiedUpTo(QStringView text, char16_t unit, char16_t* out) {
    return VectorUnits::avx2() ? copiedUpToVector(text, unit, out)
                               : copiedUpToScalar(text, unit, out);
}

#else

qsizetype copiedUpTo(QStringView text, char16_t unit, char16_t* out) {
    return copiedUpToScalar(text, unit, out);
}

#endif

}  // namespace quelt::TextKit
