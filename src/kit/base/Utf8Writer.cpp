#include "base/Utf8Writer.h"

#include "base/FourUnits.h"
#include "base/Sha256Rounds.h"
#include "base/VectorUnits.h"

#include <array>
#include <functional>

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

// Sixteen units a step. Each unit's bytes depend on it and its neighbours
// alone: a surrogate pair's high half writes the first two of its four
// bytes and the low half the other two, so that pairs, split across steps
// or not, and lone halves ("?") need no step of their own.
// `afterStep` runs after every step. Compiled for the SHA instructions as
// well, so that the SHA-256 rounds a caller runs there are inlined between
// the steps; the steps themselves are AVX2 alone, and with nothing after
// them (writeVector) the loop runs on any AVX2 processor.
template <typename Step>
inline QUELT_TARGET_SHA Written writeSteps(QStringView text, qsizetype from, qsizetype to,
                                           unsigned char* out, Step afterStep) {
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
        afterStep();
    }
    const Written rest = writeScalar(text, i, to, out + used);
    return {rest.end, used + rest.bytes};
}

}  // namespace

namespace {

// The blocks of the stretch written before, spread evenly over the steps
// that write this one, a quarter of a block (four groups of rounds) at a
// time: each step's work then runs while the rounds wait on one another,
// whichever of the two there is more of. Whole blocks between steps
// overlapped the two less: most of the steps' time came on top of the
// rounds'.
struct HashAlong {
    static constexpr qsizetype parts = 4;  // the cases of next()

    HashAlong(Sha256Lanes& lanes, const unsigned char* blocks, qsizetype count, qsizetype& hashed,
              qsizetype steps)
        : lanes(lanes),
          blocks(blocks),
          count(count),
          hashed(hashed),
          steps(std::max<qsizetype>(steps, 1)) {}

    Sha256Lanes& lanes;
    const unsigned char* blocks;
    qsizetype count;
    qsizetype& hashed;
    qsizetype steps;
    qsizetype credit = 0;
    // The block begun, and how many of its parts are done.
    int part = 0;
    __m128i abef{};
    __m128i cdgh{};
    __m128i words[4]{};

    QUELT_TARGET_SHA void operator()() {
        credit += count * parts;
        for (; credit >= steps && hashed < count; credit -= steps) next();
    }

    QUELT_TARGET_SHA void next() {
        const unsigned char* bytes = blocks + 64 * hashed;
        switch (part) {
            case 0:
                abef = lanes.abef;
                cdgh = lanes.cdgh;
                Sha256Rounds::groups<0, 4>(abef, cdgh, words, bytes);
                break;
            case 1:
                Sha256Rounds::groups<4, 4>(abef, cdgh, words, bytes);
                break;
            case 2:
                Sha256Rounds::groups<8, 4>(abef, cdgh, words, bytes);
                break;
            default:
                Sha256Rounds::groups<12, 4>(abef, cdgh, words, bytes);
                lanes.abef = _mm_add_epi32(lanes.abef, abef);
                lanes.cdgh = _mm_add_epi32(lanes.cdgh, cdgh);
                ++hashed;
                part = 0;
                return;
        }
        ++part;
    }

    // The block begun is ended, so that the blocks left are whole ones.
    QUELT_TARGET_SHA void finish() {
        while (part != 0) next();
    }
};

}  // namespace

QUELT_TARGET_SHA Written writeVector(QStringView text, qsizetype from, qsizetype to,
                                     unsigned char* out) {
    return writeSteps(text, from, to, out, [] {});
}

QUELT_TARGET_SHA Written writeVectorHashing(QStringView text, qsizetype from, qsizetype to,
                                            unsigned char* out, Sha256Lanes& lanes,
                                            const unsigned char* blocks, qsizetype blockCount,
                                            qsizetype& hashed) {
    HashAlong along(lanes, blocks, blockCount, hashed, (to - from) / 16);
    const Written written = writeSteps(text, from, to, out, std::ref(along));
    along.finish();
    return written;
}

namespace {

// A unit in every place, read from memory. Built from an immediate, the
// compiler makes each one again in the loop, moving it from an integer
// register into a vector one, and those moves slow the SHA rounds that run
// beside the step; the empty asm keeps it from seeing the value.
template <int unit>
alignas(64) inline constexpr auto everyUnit = [] {
    std::array<short, 32> words{};
    words.fill(static_cast<short>(unit));
    return words;
}();

template <int unit>
inline QUELT_TARGET_AVX512 __m512i every() {
    const short* words = everyUnit<unit>.data();
    asm("" : "+r"(words));
    return _mm512_load_si512(words);
}

// Where the units' places go when each unit's head (its first two bytes)
// and tail (its third) are laid side by side in 32 bits: units 0 to 15 in
// the first register, 16 to 31 in the second.
constexpr auto sideBySide = [] {
    std::array<std::array<short, 32>, 2> table{};
    for (int half = 0; half < 2; ++half)
        for (int k = 0; k < 16; ++k) {
            table[half][2 * k] = static_cast<short>(16 * half + k);
            table[half][2 * k + 1] = static_cast<short>(32 + 16 * half + k);
        }
    return table;
}();

// Each unit's word moved one place up: a unit beside the one before it.
constexpr auto onePlaceUp = [] {
    std::array<short, 32> table{};
    for (int k = 1; k < 32; ++k) table[k] = static_cast<short>(k - 1);
    return table;
}();

inline QUELT_TARGET_AVX512 __m512i tableAt(const std::array<short, 32>& table) {
    return _mm512_loadu_si512(table.data());
}

// The bytes of the units packed at `out`: each unit's up to three in its
// own 32-bit place, the places' bytes that no unit writes 0xFF, a byte that
// UTF-8 never holds. Returns where the next go. Every store is a whole
// register at or before the stretch's last byte, so stays within room().
inline QUELT_TARGET_AVX512 unsigned char* packedAt(unsigned char* out, __m512i head, __m512i tail) {
    for (const auto& order : sideBySide) {
        const __m512i places = _mm512_permutex2var_epi16(head, tableAt(order), tail);
        const __mmask64 bytes = _mm512_cmpneq_epi8_mask(places, _mm512_set1_epi8(-1));
        // Compressed in the register and stored plainly: compressing
        // straight to memory is many times slower on AMD's processors.
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(bytes, places));
        out += _mm_popcnt_u64(bytes);
    }
    return out;
}

// One step's 32 units (fewer where the mask loaded fewer, the rest read as
// NUL) written at `out`, of them the ones `taking` marks and a pair's low
// half just after them. `before` is the unit before the step (NUL at the
// stretch's start, whose low half is "?"), `afterLow` whether the unit after
// it is a low half. Sets `kept` to the units written; returns where the
// next bytes go.
inline QUELT_TARGET_AVX512 unsigned char* stepAt(unsigned char* out, __m512i u, unsigned taking,
                                                 char16_t before, bool afterLow, unsigned& kept) {
    const unsigned ascii = _mm512_cmplt_epu16_mask(u, every<0x80>());
    const unsigned narrow = _mm512_cmplt_epu16_mask(u, every<0x800>());
    const __m512i kind = _mm512_and_si512(u, every<0xFC00>());
    const unsigned high = _mm512_cmpeq_epi16_mask(kind, every<0xD800>());
    const unsigned low = _mm512_cmpeq_epi16_mask(kind, every<0xDC00>());
    const unsigned pairedHigh = high & (low >> 1 | unsigned(afterLow) << 31);
    const unsigned pairedLow = low & (high << 1 | unsigned(QChar::isHighSurrogate(before)));
    const unsigned lone = (high | low) & ~(pairedHigh | pairedLow);
    // A pair that starts at the stretch's last unit ends this stretch.
    kept = taking | (pairedLow & (taking + 1));

    // A pair's code point less 0x10000 is (high & 0x3FF) << 10 | (low &
    // 0x3FF); its top eleven bits, plus 0x40, come from the high half. Moved
    // up four bits, wrapping off the half's own top bits, they take the
    // place of a three-byte unit's sixteen.
    const __m512i x =
        _mm512_mask_add_epi16(u, pairedHigh, _mm512_slli_epi16(u, 4), every<0x8400>());
    // Bits 6 to 11 of the character: of the unit alone, or for a pair's
    // low half its own bits 6 to 9 below its high half's low two.
    __m512i middle = _mm512_and_si512(_mm512_srli_epi16(x, 6), every<0x3F>());
    const __m512i previous = _mm512_mask_set1_epi16(
        _mm512_permutexvar_epi16(tableAt(onePlaceUp), u), 1, static_cast<short>(before));
    middle = _mm512_mask_blend_epi16(
        pairedLow, middle,
        _mm512_ternarylogic_epi32(_mm512_slli_epi16(previous, 4), middle, every<0x30>(), 0xE4));
    const __m512i low6 = _mm512_and_si512(u, every<0x3F>());
    // Three bytes, or a pair's high half's first two of four: the lead
    // byte, the middle six.
    __m512i head = _mm512_ternarylogic_epi32(_mm512_srli_epi16(x, 12), _mm512_slli_epi16(middle, 8),
                                             every<0x80E0>(), 0xFE);
    head = _mm512_mask_add_epi16(head, pairedHigh, head, every<0x10>());
    // Two bytes, or a pair's low half's last two of four: the middle six,
    // the low six.
    __m512i two =
        _mm512_ternarylogic_epi32(middle, _mm512_slli_epi16(low6, 8), every<0x8080>(), 0xFE);
    two = _mm512_mask_add_epi16(two, narrow & ~ascii, two, every<0x40>());
    head = _mm512_mask_blend_epi16(narrow | pairedLow, head, two);
    head = _mm512_mask_blend_epi16(ascii, head, _mm512_or_si512(u, every<0xFF00>()));
    head = _mm512_mask_blend_epi16(lone, head, every<0xFF00 | u'?'>());
    head = _mm512_mask_blend_epi16(~kept, head, every<-1>());
    // The third byte of a unit from U+0800 on that is no surrogate.
    const __m512i tail = _mm512_mask_blend_epi16(kept & ~(narrow | high | low), every<-1>(),
                                                 _mm512_or_si512(low6, every<0xFF80>()));
    return packedAt(out, head, tail);
}

}  // namespace

// Thirty-two units a step, each unit's bytes worked out as the AVX2 path
// does and the ones written packed by byte compression. Every step takes
// its 32 units, a pair split between two steps written half by each, so
// that where a step reads depends on no step before it. The stretch's last
// units go through the same step, loaded under a mask, so that a short
// stretch needs no unit at a time.
// `afterStep` runs after every step of 32 units, as in the AVX2 loop.
template <typename Step>
inline QUELT_TARGET_AVX512_SHA Written writeAvx512Steps(QStringView text, qsizetype from,
                                                        qsizetype to, unsigned char* out,
                                                        Step afterStep) {
    const char16_t* units = text.utf16();
    const qsizetype n = text.size();
    unsigned char* o = out;
    qsizetype i = from;
    unsigned kept = 0;
    for (; i + 32 <= to; i += 32) {
        const __m512i u = _mm512_loadu_si512(units + i);
        if (!_mm512_test_epi16_mask(u, every<0xFF80>())) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm512_maskz_cvtepi16_epi8(~0u, u));
            o += 32;
        } else {
            const bool afterLow = i + 32 < n && QChar::isLowSurrogate(units[i + 32]);
            o = stepAt(o, u, ~0u, i > from ? units[i - 1] : u'\0', afterLow, kept);
        }
        afterStep();
    }
    // The rest, and the unit after them: a pair they end with, or that the
    // last step ended with, is written whole, its low half read from there.
    if (i < n && (i < to || (i > from && QChar::isHighSurrogate(units[i - 1])))) {
        const qsizetype left = to - i;
        const __m512i u = _mm512_maskz_loadu_epi16(
            _bzhi_u32(~0u, unsigned(std::min(left + 1, n - i))), units + i);
        o = stepAt(o, u, _bzhi_u32(~0u, unsigned(left)), i > from ? units[i - 1] : u'\0', false,
                   kept);
        i += _mm_popcnt_u32(kept);
    }
    return {i, o - out};
}

QUELT_TARGET_AVX512_SHA Written writeAvx512(QStringView text, qsizetype from, qsizetype to,
                                            unsigned char* out) {
    return writeAvx512Steps(text, from, to, out, [] {});
}

QUELT_TARGET_AVX512_SHA Written writeAvx512Hashing(QStringView text, qsizetype from, qsizetype to,
                                                   unsigned char* out, Sha256Lanes& lanes,
                                                   const unsigned char* blocks,
                                                   qsizetype blockCount, qsizetype& hashed) {
    HashAlong along(lanes, blocks, blockCount, hashed, (to - from) / 32);
    const Written written = writeAvx512Steps(text, from, to, out, std::ref(along));
    along.finish();
    return written;
}

#else

Written writeVector(QStringView text, qsizetype from, qsizetype to, unsigned char* out) {
    return writeScalar(text, from, to, out);
}

Written writeAvx512(QStringView text, qsizetype from, qsizetype to, unsigned char* out) {
    return writeScalar(text, from, to, out);
}

#endif

Written write(QStringView text, qsizetype from, qsizetype to, unsigned char* out) {
    if (VectorUnits::avx512()) return writeAvx512(text, from, to, out);
    return VectorUnits::avx2() ? writeVector(text, from, to, out)
                               : writeScalar(text, from, to, out);
}

}  // namespace quelt::Utf8Writer
