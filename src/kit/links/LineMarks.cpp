#include "links/LineMarks.h"

#include "base/FourUnits.h"
#include "base/VectorUnits.h"

#ifdef QUELT_VECTOR_AVX2
#include <immintrin.h>
#endif

namespace quelt::LineMarks {

namespace {

bool isMark(const char16_t* units, qsizetype at, qsizetype n) {
    return units[at] == u'\n' ||
           (units[at] == u':' && at + 2 < n && units[at + 1] == u'/' && units[at + 2] == u'/');
}

}  // namespace

qsizetype nextScalar(QStringView text, qsizetype from) {
    const char16_t* units = text.utf16();
    const qsizetype n = text.size();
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
    for (; j + 18 <= n; j += 16) {
        const __m256i here = sixteen(units + j);
        const __m256i separator =
            _mm256_and_si256(_mm256_cmpeq_epi16(here, colon),
                             _mm256_and_si256(_mm256_cmpeq_epi16(sixteen(units + j + 1), slash),
                                              _mm256_cmpeq_epi16(sixteen(units + j + 2), slash)));
        const unsigned found = unsigned(
            _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi16(here, lineFeed), separator)));
        if (found) return j + _tzcnt_u32(found) / 2;
    }
    return j < n ? nextScalar(text, j) : n;
}

namespace {

// Which of the 64 units of `first` and then `second` equal `unit`, compared
// as they stand: narrowing them first would make the step's branch wait.
inline QUELT_TARGET_AVX512 quint64 equalUnits(__m512i first, __m512i second, __m512i unit) {
    return _cvtmask64_u64(_mm512_kunpackd(_mm512_cmpeq_epi16_mask(second, unit),
                                          _mm512_cmpeq_epi16_mask(first, unit)));
}

}  // namespace

// 64 units a step, each compared once: the separators are found among the
// masks, the slashes shifted onto the colons before them, and the two units
// after the step read as they stand.
QUELT_TARGET_AVX512 qsizetype nextAvx512(QStringView text, qsizetype from) {
    const char16_t* units = text.utf16();
    const qsizetype n = text.size();
    const __m512i lineFeed = _mm512_set1_epi16(u'\n');
    const __m512i colon = _mm512_set1_epi16(u':');
    const __m512i slash = _mm512_set1_epi16(u'/');
    qsizetype j = from;
    for (; j + 66 <= n; j += 64) {
        const __m512i first = _mm512_loadu_si512(units + j);
        const __m512i second = _mm512_loadu_si512(units + j + 32);
        const quint64 slashes = equalUnits(first, second, slash);
        const quint64 slashAfter = slashes >> 1 | quint64(units[j + 64] == u'/') << 63;
        const quint64 slashTwoAfter = slashAfter >> 1 | quint64(units[j + 65] == u'/') << 63;
        const quint64 found = equalUnits(first, second, lineFeed) |
                              (equalUnits(first, second, colon) & slashAfter & slashTwoAfter);
        if (found) return j + qsizetype(_tzcnt_u64(found));
    }
    return j < n ? nextVector(text, j) : n;
}

#else

qsizetype nextVector(QStringView text, qsizetype from) {
    return nextScalar(text, from);
}

qsizetype nextAvx512(QStringView text, qsizetype from) {
    return nextScalar(text, from);
}

#endif

qsizetype next(QStringView text, qsizetype from) {
    if (VectorUnits::avx512()) return nextAvx512(text, from);
    return VectorUnits::avx2() ? nextVector(text, from) : nextScalar(text, from);
}

}  // namespace quelt::LineMarks
