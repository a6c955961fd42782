// UTF-16 written as UTF-8 exactly as QString::toUtf8 writes it (a surrogate
// without its other half as "?"), a stretch of a text at a time, into a
// caller's buffer: a name of megabytes is hashed piece by piece and never
// held whole. Thirty-two units a step with AVX-512 where the processor has
// it, else sixteen with AVX2; every path stays callable so that they can be
// held to each other.
#pragma once

#include <QStringView>

namespace quelt {
struct Sha256Lanes;
}

namespace quelt::Utf8Writer {

// Bytes a buffer needs for a stretch of `units` units: three a unit, four
// for a pair that straddles the stretch's end, and room for the vector
// paths' whole-register stores (64 bytes at the most) past the last byte
// they mean.
constexpr qsizetype room(qsizetype units) {
    return 3 * units + 1 + 64;
}

struct Written {
    qsizetype end = 0;    // the first unit not written: `to`, or one past it
    qsizetype bytes = 0;  // the bytes written at the buffer's start
};

// The UTF-8 of `text` from `from` up to `to`, into `out` (room(to - from)
// bytes). A surrogate pair that starts just before `to` is written whole,
// its low half read from beyond `to`.
Written write(QStringView text, qsizetype from, qsizetype to, unsigned char* out);

// The same, one unit at a time (four where they take one or two bytes).
Written writeScalar(QStringView text, qsizetype from, qsizetype to, unsigned char* out);

// The same with AVX2; only where VectorUnits::avx2() answers true.
Written writeVector(QStringView text, qsizetype from, qsizetype to, unsigned char* out);

// The same with AVX-512, thirty-two units a step; only where
// VectorUnits::avx512() answers true.
Written writeAvx512(QStringView text, qsizetype from, qsizetype to, unsigned char* out);

// writeVector that runs, after each of its steps, SHA-256's rounds on the
// next of the `blockCount` 64-byte blocks at `blocks` not yet hashed
// (`hashed` of them are), while blockCount is not reached: the bytes of
// the stretch before are hashed as this one is written. Only where
// VectorUnits::sha() answers true.
Written writeVectorHashing(QStringView text, qsizetype from, qsizetype to, unsigned char* out,
                           Sha256Lanes& lanes, const unsigned char* blocks, qsizetype blockCount,
                           qsizetype& hashed);

// The same with AVX-512; only where VectorUnits::avx512() and sha() answer
// true.
Written writeAvx512Hashing(QStringView text, qsizetype from, qsizetype to, unsigned char* out,
                           Sha256Lanes& lanes, const unsigned char* blocks, qsizetype blockCount,
                           qsizetype& hashed);

}  // namespace quelt::Utf8Writer
