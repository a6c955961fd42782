#include "links/NameBrackets.h"

#include "base/FourUnits.h"
#include "base/VectorUnits.h"

#include <algorithm>

#ifdef QUELT_VECTOR_AVX2
#include <immintrin.h>
#endif

namespace quelt::NameBrackets {

namespace {

bool isOpening(QChar c) {
    return c == u'(' || c == u'[' || c == u'{' || c == u'\u00AB';
}
bool isClosing(QChar c) {
    return c == u')' || c == u']' || c == u'}' || c == u'\u00BB';
}

// Of four units, those that may be a bracket: "(" or ")", one of "[", "]",
// "{", "}" (taken with their neighbours "Y", "_", "y" and U+007F), or a
// guillemet; the first one taken may be one.
constexpr quint64 mayBeBracket(quint64 four) {
    using FourUnits::each;
    using FourUnits::zeros;
    return zeros((four & each(0xFFFE)) ^ each(u'(')) | zeros((four & each(0xFFD9)) ^ each(0x59)) |
           zeros((four & each(0xFFEF)) ^ each(u'\u00AB'));
}

// The check from `from` on, with `depth` brackets open there.
qsizetype scalarFrom(QStringView name, qsizetype from, int depth) {
    for (qsizetype j = from; j < name.size(); ++j) {
        // Four at a time where no bracket is, then straight to the first
        // unit that may be one.
        while (j + 4 <= name.size()) {
            const quint64 bracket = mayBeBracket(FourUnits::at(name.data() + j));
            if (bracket) {
                j += FourUnits::first(bracket);
                break;
            }
            j += 4;
        }
        if (j == name.size()) break;
        const QChar c = name[j];
        if (isOpening(c)) {
            ++depth;
        } else if (isClosing(c)) {
            if (depth == 0) return j;
            --depth;
        }
    }
    return -1;
}

}  // namespace

qsizetype unbalancedClosingScalar(QStringView name) {
    return scalarFrom(name, 0, 0);
}

#ifdef QUELT_VECTOR_AVX2

namespace {

// Of 32 bytes, those equal to one of four (0xFF each).
inline QUELT_TARGET_AVX2 __m256i anyOf(__m256i bytes, char a, char b, char c, char d) {
    return _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(a)),
                                           _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(b))),
                           _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c)),
                                           _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(d))));
}

// The running sums of 32 signed bytes, each the sum of it and those before.
inline QUELT_TARGET_AVX2 __m256i runningSums(__m256i x) {
    x = _mm256_add_epi8(x, _mm256_slli_si256(x, 1));
    x = _mm256_add_epi8(x, _mm256_slli_si256(x, 2));
    x = _mm256_add_epi8(x, _mm256_slli_si256(x, 4));
    x = _mm256_add_epi8(x, _mm256_slli_si256(x, 8));
    // Each 128-bit half summed on its own: the upper one takes the lower's
    // last sum.
    const __m256i lowerLast = _mm256_shuffle_epi8(x, _mm256_set1_epi8(15));
    return _mm256_add_epi8(x, _mm256_permute2x128_si256(lowerLast, lowerLast, 0x08));
}

}  // namespace

// 32 units a step, without a branch on what they hold: the depth after
// each unit is the depth before the step plus a running sum of +1 for an
// opening bracket and -1 for a closing one, and the step holds the cut only
// where that sum goes below minus the depth. Only then are its brackets
// taken one by one.
QUELT_TARGET_AVX2 qsizetype unbalancedClosingVector(QStringView name) {
    const char16_t* units = name.utf16();
    const qsizetype n = name.size();
    int depth = 0;
    qsizetype j = 0;
    for (; j + 32 <= n; j += 32) {
        // Every bracket is below U+0100, so the units are narrowed to bytes
        // with saturation: a unit above U+00FF becomes 0x00 or 0xFF, neither
        // a bracket.
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units + j));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units + j + 16));
        const __m256i bytes =
            _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0b11'01'10'00);
        const __m256i opening = anyOf(bytes, '(', '[', '{', char(0xAB));
        const __m256i closing = anyOf(bytes, ')', ']', '}', char(0xBB));
        const __m256i sums = runningSums(_mm256_sub_epi8(closing, opening));
        // A depth of 32 or more cannot fall below zero within 32 units.
        const __m256i floor = _mm256_set1_epi8(static_cast<char>(-std::min(depth, 32)));
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi8(floor, sums))) {
            const unsigned open = unsigned(_mm256_movemask_epi8(opening));
            const unsigned both = open | unsigned(_mm256_movemask_epi8(closing));
            for (unsigned left = both; left; left = _blsr_u32(left)) {
                const unsigned at = _tzcnt_u32(left);
                if (open >> at & 1) {
                    ++depth;
                } else if (depth-- == 0) {
                    return j + at;
                }
            }
            continue;
        }
        depth += static_cast<signed char>(_mm256_extract_epi8(sums, 31));
    }
    return scalarFrom(name, j, depth);
}

#else

qsizetype unbalancedClosingVector(QStringView name) {
    return unbalancedClosingScalar(name);
}

#endif

qsizetype unbalancedClosing(QStringView name) {
    return VectorUnits::avx2() ? unbalancedClosingVector(name) : unbalancedClosingScalar(name);
}

}  // namespace quelt::NameBrackets
