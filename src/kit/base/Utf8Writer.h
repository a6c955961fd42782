// UTF-16 written as UTF-8 exactly as QString::toUtf8 writes it (a surrogate
// without its other half as "?"), a stretch of a text at a time, into a
// caller's buffer: a name of megabytes is hashed piece by piece and never
// held whole. Sixteen units a step with AVX2 where the processor has it;
// both paths stay callable so that the tests hold the AVX2 one to the
// scalar one.
#pragma once

#include <QStringView>

namespace quelt::Utf8Writer {

// Bytes a buffer needs for a stretch of `units` units: three a unit, four
// for a pair that straddles the stretch's end, and room for the vector
// path's whole-register stores past the last byte it means.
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

}  // namespace quelt::Utf8Writer
