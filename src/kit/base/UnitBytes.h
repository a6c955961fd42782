// 64 UTF-16 units as 64 bytes, for the AVX-512 passes that look only for
// units below U+0100 (such as the brackets of a name): each unit is
// narrowed with saturation, so one above U+00FF becomes 0x00 or 0xFF and
// can never pass for one of those.
#pragma once

#include "base/VectorUnits.h"

#ifdef QUELT_VECTOR_AVX2
#include <immintrin.h>

#include <QtGlobal>

namespace quelt::UnitBytes {

// The units of `first` and then `second` (32 each), in their order.
inline QUELT_TARGET_AVX512 __m512i narrowed(__m512i first, __m512i second) {
    // The pack interleaves the two by 128-bit lanes; the permute puts the
    // eight-byte halves back in order. (Its masked form: GCC 12 takes the
    // plain one's undefined source for a value used uninitialized.)
    return _mm512_maskz_permutexvar_epi64(0xFF, _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7),
                                          _mm512_packus_epi16(first, second));
}

// The 64 units from `units`.
inline QUELT_TARGET_AVX512 __m512i at(const char16_t* units) {
    return narrowed(_mm512_loadu_si512(units), _mm512_loadu_si512(units + 32));
}

// The first `count` (below 64) units from `units`, zero after them; nothing
// past them is read.
inline QUELT_TARGET_AVX512 __m512i first(const char16_t* units, qsizetype count) {
    const quint64 loaded = _bzhi_u64(~0ull, unsigned(count));
    return narrowed(_mm512_maskz_loadu_epi16(__mmask32(loaded), units),
                    _mm512_maskz_loadu_epi16(__mmask32(loaded >> 32), units + 32));
}

}  // namespace quelt::UnitBytes

#endif
