// Where a link's name may stop: at its line's end or where another link's
// "://" stands. A name of megabytes holds thousands of colons, so both are
// looked for in one pass, sixteen units a step with AVX2 where the
// processor has it; both paths stay callable so that the tests hold the AVX2
// one to the scalar one.
#pragma once

#include <QStringView>

namespace quelt::LineMarks {

// The first place from `from` on that holds a line feed or the ":" of a
// "://", or the text's size when none does.
qsizetype next(QStringView text, qsizetype from);

// The same, four units at a time where none is a line feed or ":".
qsizetype nextScalar(QStringView text, qsizetype from);

// The same with AVX2; only where VectorUnits::avx2() answers true.
qsizetype nextVector(QStringView text, qsizetype from);

}  // namespace quelt::LineMarks
