#include "base/Utf8Writer.h"

#include "base/FourUnits.h"
#include "base/VectorUnits.h"

#include <array>

#ifdef QUELT_VECTOR_AVX2
#include <immintrin.h>
#endif

namespace quelt::Utf8Writer {

namespace {

// One character from units[i] on, moving `i` past it: a pair's two units, a
// lone surrogate's one (as "?"). Returns the bytes written.
inline qsizetype writeOne(const char16_t* units, qsizetype& i, qsizetype n, unsigned char* out) {
    const char16_t c = units[i++];
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (!QChar::isSurrogate(c)) {
        out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    if (QChar::isHighSurrogate(c) && i < n && QChar::isLowSurrogate(units[i])) {
        const char32_t point = QChar::surrogateToUcs4(c, units[i++]);
        out[0] = static_cast<unsigned char>(0xF0 | (point >> 18));
        out[1] = static_cast<unsigned char>(0x80 | ((point >> 12) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | ((point >> 6) & 0x3F));
        out[3] = static_cast<unsigned char>(0x80 | (point & 0x3F));
        return 4;
    }
    out[0] = '?';
    return 1;
}

}  // namespace

Written writeScalar(QStringView text, qsizetype from, qsizetype to, unsigned char* out) {
    const char16_t* units = text.utf16();
    const qsizetype n = text.size();
    qsizetype used = 0;
    qsizetype i = from;
    while (i < to) {
        // One or two bytes each, written without a branch: a name mixes
        // scripts word by word. Four at a time up to the first unit that
        // takes three bytes or more.
        if (i + 4 <= to) {
            const quint64 four = FourUnits::at(reinterpret_cast<const QChar*>(units + i));
            if (!(four & FourUnits::each(0xFF80))) {
                for (int k = 0; k < 4; ++k)
                    out[used + k] = static_cast<unsigned char>(units[i + k]);
                used += 4;
                i += 4;
                continue;
            }
            const quint64 wide = FourUnits::between(four, 0, 0x7FF) ^ FourUnits::all;
            const int count = wide ? FourUnits::first(wide) : 4;
            for (int k = 0; k < count; ++k) {
                const char16_t c = units[i + k];
                const bool two = c >= 0x80;
                out[used] = static_cast<unsigned char>(two ? 0xC0 | (c >> 6) : c);
                out[used + 1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
                used += 1 + two;
            }
            i += count;
            if (count == 4) continue;
        }
        used += writeOne(units, i, n, out + used);
    }
    return {i, used};
}

#ifdef QUELT_VECTOR_AVX2

namespace {

// The shuffles that pack four units, each written as up to three bytes in
// its own 32-bit place, into their UTF-8: the index's low four bits say
// which units take two bytes or more, its high four which take three.
constexpr auto packShuffles = [] {
    std::array<std::array<unsigned char, 16>, 256> table{};
    for (unsigned key = 0; key < 256; ++key) {
        auto& shuffle = table[key];
        shuffle.fill(0x80);
        unsigned at = 0;
        for (unsigned k = 0; k < 4; ++k) {
            shuffle[at++] = static_cast<unsigned char>(4 * k);
            if (key >> k & 1) shuffle[at++] = static_cast<unsigned char>(4 * k + 1);
            if (key >> (k + 4) & 1) shuffle[at++] = static_cast<unsigned char>(4 * k + 2);
        }
    }
    return table;
}();

inline QUELT_TARGET_AVX2 __m256i shufflesOf(unsigned lowKey, unsigned highKey) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(packShuffles[lowKey].data()))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(packShuffles[highKey].data())), 1);
}

inline QUELT_TARGET_AVX2 __m256i loadAt(const char16_t* units) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units));
}

// Four units' bytes packed by the shuffle of `key`, stored at `out`; where
// the next four's go.
inline QUELT_TARGET_AVX2 unsigned char* storedAt(unsigned char* out, __m128i bytes, unsigned key) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    return out + 4 + _mm_popcnt_u32(key);
}

inline QUELT_TARGET_AVX2 __m256i each(int unit) {
    return _mm256_set1_epi16(static_cast<short>(unit));
}

inline QUELT_TARGET_AVX2 __m256i masked(__m256i units, int mask, int value) {
    return _mm256_cmpeq_epi16(_mm256_and_si256(units, each(mask)), each(value));
}

}  // namespace

// Sixteen units a step. Each unit's bytes depend on it and its neighbours
// alone: a surrogate pair's high half writes the first two of its four
// bytes and the low half the other two, so that pairs, split across steps
// or not, and lone halves ("?") need no step of their own.
QUELT_TARGET_AVX2 Written writeVector(QStringView text, qsizetype from, qsizetype to,
                                      unsigned char* out) {
    const char16_t* units = text.utf16();
    const qsizetype n = text.size();
    qsizetype used = 0;
    qsizetype i = from;
    // The first character alone, so that every unit a step reads before
    // its own lies in the stretch.
    if (i < to) used += writeOne(units, i, n, out);
    const __m256i six = each(0x3F);
    while (i + 16 <= to && i + 17 <= n) {
        const __m256i u = loadAt(units + i);
        const __m256i ascii = masked(u, 0xFF80, 0);
        if (_mm256_movemask_epi8(ascii) == -1) {
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(out + used),
                _mm_packus_epi16(_mm256_castsi256_si128(u), _mm256_extracti128_si256(u, 1)));
            used += 16;
            i += 16;
            // A run of ASCII (a name of letters, a host) goes on 32 units a
            // step.
            while (i + 32 <= to) {
                const __m256i first = loadAt(units + i);
                const __m256i second = loadAt(units + i + 16);
                if (!_mm256_testz_si256(_mm256_or_si256(first, second), each(0xFF80))) break;
                _mm256_storeu_si256(
                    reinterpret_cast<__m256i*>(out + used),
                    _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0b11'01'10'00));
                used += 32;
                i += 32;
            }
            continue;
        }
        const __m256i narrow = masked(u, 0xF800, 0);
        const __m256i surrogate = masked(u, 0xF800, 0xD800);
        const __m256i pairedHigh = _mm256_and_si256(masked(u, 0xFC00, 0xD800),
                                                    masked(loadAt(units + i + 1), 0xFC00, 0xDC00));
        const __m256i previous = loadAt(units + i - 1);
        const __m256i pairedLow =
            _mm256_and_si256(masked(u, 0xFC00, 0xDC00), masked(previous, 0xFC00, 0xD800));
        const __m256i lone = _mm256_andnot_si256(_mm256_or_si256(pairedHigh, pairedLow), surrogate);

        // The first two bytes in the unit's low and high byte, the third
        // beside them.
        const __m256i low6 = _mm256_and_si256(u, six);
        __m256i head = _mm256_or_si256(
            _mm256_or_si256(_mm256_srli_epi16(u, 12),
                            _mm256_slli_epi16(_mm256_and_si256(_mm256_srli_epi16(u, 6), six), 8)),
            each(0x80E0));
        const __m256i two = _mm256_or_si256(
            _mm256_or_si256(_mm256_srli_epi16(u, 6), _mm256_slli_epi16(low6, 8)), each(0x80C0));
        head = _mm256_blendv_epi8(head, two, narrow);
        head = _mm256_blendv_epi8(head, u, ascii);
        // A pair's code point less 0x10000 is (high & 0x3FF) << 10 | (low &
        // 0x3FF); its top eleven bits, plus 0x40, come from the high half.
        const __m256i top = _mm256_add_epi16(_mm256_and_si256(u, each(0x3FF)), each(0x40));
        const __m256i highHalf = _mm256_or_si256(
            _mm256_or_si256(_mm256_srli_epi16(top, 8),
                            _mm256_slli_epi16(_mm256_and_si256(_mm256_srli_epi16(top, 2), six), 8)),
            each(0x8080 | 0xF0));
        const __m256i lowHalf = _mm256_or_si256(
            _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(previous, each(3)), 4),
                            _mm256_and_si256(_mm256_srli_epi16(u, 6), each(0xF))),
            _mm256_or_si256(_mm256_slli_epi16(low6, 8), each(0x8080)));
        head = _mm256_blendv_epi8(head, highHalf, pairedHigh);
        head = _mm256_blendv_epi8(head, lowHalf, pairedLow);
        head = _mm256_blendv_epi8(head, each(u'?'), lone);
        const __m256i tail = _mm256_or_si256(low6, each(0x80));

        // Two bytes or more: neither ASCII nor a lone surrogate; three: a
        // unit from U+0800 on that is no surrogate. Per 128-bit half, eight
        // bytes for each.
        const unsigned kinds = ~unsigned(_mm256_movemask_epi8(
            _mm256_packs_epi16(_mm256_or_si256(ascii, lone), _mm256_or_si256(narrow, surrogate))));
        const unsigned wide = (kinds & 0xFF) | (kinds >> 8 & 0xFF00);
        const unsigned wider = (kinds >> 8 & 0xFF) | (kinds >> 16 & 0xFF00);
        const auto key = [&](int group) {
            return (wide >> (4 * group) & 0xF) | (wider >> (4 * group) & 0xF) << 4;
        };
        // Units 0 to 3 and 8 to 11, then 4 to 7 and 12 to 15.
        const __m256i first =
            _mm256_shuffle_epi8(_mm256_unpacklo_epi16(head, tail), shufflesOf(key(0), key(2)));
        const __m256i second =
            _mm256_shuffle_epi8(_mm256_unpackhi_epi16(head, tail), shufflesOf(key(1), key(3)));
        unsigned char* o = out + used;
        o = storedAt(o, _mm256_castsi256_si128(first), key(0));
        o = storedAt(o, _mm256_castsi256_si128(second), key(1));
        o = storedAt(o, _mm256_extracti128_si256(first, 1), key(2));
        storedAt(o, _mm256_extracti128_si256(second, 1), key(3));
        // A pair that the step's last unit starts goes whole into the next.
        const unsigned taken = _mm256_movemask_epi8(pairedHigh) < 0 ? 0x7FFFu : 0xFFFFu;
        const unsigned count = _mm_popcnt_u32(taken);
        used += count + _mm_popcnt_u32(wide & taken) + _mm_popcnt_u32(wider & taken);
        i += count;
    }
    const Written rest = writeScalar(text, i, to, out + used);
    return {rest.end, used + rest.bytes};
}

#else

Written writeVector(QStringView text, qsizetype from, qsizetype to, unsigned char* out) {
    return writeScalar(text, from, to, out);
}

#endif

Written write(QStringView text, qsizetype from, qsizetype to, unsigned char* out) {
    return VectorUnits::avx2() ? writeVector(text, from, to, out)
                               : writeScalar(text, from, to, out);
}

}  // namespace quelt::Utf8Writer
