// SHA-256's compression (FIPS 180-4) on the processor's SHA instructions,
// inline, so that a loop that writes the bytes it hashes can run a block's
// rounds between its own steps: the rounds wait on one another, and the
// writer's work fills the time they leave free.
#pragma once

#include "base/VectorUnits.h"

#include <QtGlobal>

#ifdef QUELT_VECTOR_SHA
#include <immintrin.h>

namespace quelt {

// The eight working words, as the SHA instructions hold them.
struct Sha256Lanes {
    __m128i abef;
    __m128i cdgh;
};

namespace Sha256Rounds {

alignas(16) inline constexpr quint32 constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

alignas(16) inline constexpr quint32 initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Each 32-bit word's bytes turned around: the message and the digest are
// big-endian.
inline QUELT_TARGET_SHA __m128i wordsSwapped(__m128i words) {
    return _mm_shuffle_epi8(words, _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL));
}

inline QUELT_TARGET_SHA Sha256Lanes start() {
    const __m128i low =
        _mm_shuffle_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(initial)), 0xB1);  // CDAB
    const __m128i high = _mm_shuffle_epi32(
        _mm_load_si128(reinterpret_cast<const __m128i*>(initial + 4)), 0x1B);  // EFGH
    return {_mm_alignr_epi8(low, high, 8), _mm_blend_epi16(high, low, 0xF0)};
}

// Groups `first` to `first + count - 1` of a block's sixteen groups of four
// rounds, on the working words `abef` and `cdgh`; the message schedule is
// kept as the last four groups' words, so a block can be hashed a few
// groups at a time between another loop's steps.
template <int first, int count>
inline QUELT_TARGET_SHA void groups(__m128i& abef, __m128i& cdgh, __m128i (&words)[4],
                                    const unsigned char* bytes) {
#pragma GCC unroll 16
    for (int group = first; group < first + count; ++group) {
        __m128i w;
        if (group < 4) {
            w = wordsSwapped(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * group)));
        } else {
            w = _mm_sha256msg1_epu32(words[group & 3], words[(group + 1) & 3]);
            w = _mm_add_epi32(w,
                              _mm_alignr_epi8(words[(group + 3) & 3], words[(group + 2) & 3], 4));
            w = _mm_sha256msg2_epu32(w, words[(group + 3) & 3]);
        }
        words[group & 3] = w;
        const __m128i k = _mm_add_epi32(
            w, _mm_load_si128(reinterpret_cast<const __m128i*>(constants + 4 * group)));
        cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
        abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(k, 0x0E));
    }
}

// One 64-byte block.
inline QUELT_TARGET_SHA void block(Sha256Lanes& lanes, const unsigned char* bytes) {
    __m128i abef = lanes.abef;
    __m128i cdgh = lanes.cdgh;
    __m128i words[4];
    groups<0, 16>(abef, cdgh, words, bytes);
    lanes.abef = _mm_add_epi32(lanes.abef, abef);
    lanes.cdgh = _mm_add_epi32(lanes.cdgh, cdgh);
}

// The digest of a message whose last `restBytes` (under 64) bytes are
// `rest`, `totalBytes` long in all: its padding and length hashed, the
// words written big-endian.
inline QUELT_TARGET_SHA void finish(Sha256Lanes& lanes, const unsigned char* rest,
                                    qsizetype restBytes, quint64 totalBytes,
                                    unsigned char digest[32]) {
    alignas(16) unsigned char tail[128] = {};
    for (qsizetype i = 0; i < restBytes; ++i) tail[i] = rest[i];
    tail[restBytes] = 0x80;
    const qsizetype blocks = restBytes + 9 <= 64 ? 1 : 2;
    const quint64 bits = totalBytes * 8;
    for (int k = 0; k < 8; ++k)
        tail[64 * blocks - 1 - k] = static_cast<unsigned char>(bits >> (8 * k));
    for (qsizetype b = 0; b < blocks; ++b) block(lanes, tail + 64 * b);
    const __m128i feba = _mm_shuffle_epi32(lanes.abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(lanes.cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(digest),
                     wordsSwapped(_mm_blend_epi16(feba, dchg, 0xF0)));  // DCBA
    _mm_storeu_si128(reinterpret_cast<__m128i*>(digest + 16),
                     wordsSwapped(_mm_alignr_epi8(dchg, feba, 8)));  // HGFE
}

}  // namespace Sha256Rounds
}  // namespace quelt

#endif
