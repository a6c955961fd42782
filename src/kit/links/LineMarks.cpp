/*
 * Finds the next line feed or "://" in a text, choosing at run time between a scalar scan and an
 * AVX2 one. The AVX2 scan hands the tail it cannot load whole to the scalar scan, and in a build
 * without it nextVector is the scalar scan. Both must give the same place for the same input, or
 * the text's size when there is no mark.
 */
#include "links/LineMarks.h"

#include "base/FourUnits.h"
#include "base/VectorUnits.h"

#ifdef QUELT_VECTOR_AVX2
#include <immintrin.h>
#endif

namespace quelt::LineMarks {

namespace {

// The length check comes before the two units ahead are read, so a colon in the last two places is
// no mark.
bool isMark(const char16_t* units, qsizetype at, qsizetype n) {
    return units[at] == u'\n' ||
           (units[at] == u':' && at + 2 < n && units[at + 1] == u'/' && units[at + 2] == u'/');
}

}  // namespace

qsizetype nextScalar(QStringView text, qsizetype from) {
    const char16_t* units = text.utf16();
    const qsizetype n = text.size();
    // A colon that opens no "://" is passed by ++j. In "a:b\n" the four-unit step stops at 1,
    // isMark refuses it, and the scan goes on to return 3.
    for (qsizetype j = from; j < n; ++j) {
        while (j + 4 <= n) {
            const quint64 four = FourUnits::at(text.data() + j);
            const quint64 found = FourUnits::equal(four, u'\n') | FourUnits::equal(four, u':');
            if (found) {
                j += FourUnits::first(found);
                break;
            }
            j += 4;
        }
        if (j == n) break;
        if (isMark(units, j, n)) return j;
    }
    return n;
}

#ifdef QUELT_VECTOR_AVX2

namespace {

inline QUELT_TARGET_AVX2 __m256i sixteen(const char16_t* units) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units));
}

}  // namespace

// Each step compares the units with a line feed and with ":", and the units
// one and two places on with "/", so that a colon of the name costs nothing.
QUELT_TARGET_AVX2 qsizetype nextVector(QStringView text, qsizetype from) {
    const char16_t* units = text.utf16();
    const qsizetype n = text.size();
    const __m256i lineFeed = _mm256_set1_epi16(u'\n');
    const __m256i colon = _mm256_set1_epi16(u':');
    const __m256i slash = _mm256_set1_epi16(u'/');
    qsizetype j = from;
    // The step also loads from j + 1 and j + 2, so its last unit read is j + 17; hence 18 and not
    // 16.
    for (; j + 18 <= n; j += 16) {
        const __m256i here = sixteen(units + j);
        const __m256i separator =
            _mm256_and_si256(_mm256_cmpeq_epi16(here, colon),
                             _mm256_and_si256(_mm256_cmpeq_epi16(sixteen(units + j + 1), slash),
                                              _mm256_cmpeq_epi16(sixteen(units + j + 2), slash)));
        const unsigned found = unsigned(
            _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi16(here, lineFeed), separator)));
        // The mask has two bits a unit: a match in unit 5 sets bits 10 and 11, and 10 / 2 is 5.
        if (found) return j + _tzcnt_u32(found) / 2;
    }
    return j < n ? nextScalar(text, j) : n;
}

#else

qsizetype nextVector(QStringView text, qsizetype from) {
    return nextScalar(text, from);
}

#endif

qsizetype next(QStringView text, qsizetype from) {
    return VectorUnits::avx2() ? nextVector(text, from) : nextScalar(text, from);
}

}  // namespace quelt::LineMarks
