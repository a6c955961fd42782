// Where a link's name stops being the name: at the first closing bracket
// ("(", "[", "{" and the guillemet closed) that no opening one before it
// matches, which is the sentence around the link closing. Names run to
// megabytes, so they are read 64 units a step with AVX-512 where the
// processor has it, else 32 with AVX2; every path stays callable so that
// they can be held to each other.
#pragma once

#include <QStringView>

namespace quelt::NameBrackets {

// The place of that bracket in `name`, or -1 when every closing one is
// matched.
qsizetype unbalancedClosing(QStringView name);

// The same, a unit at a time (four where none may be a bracket).
qsizetype unbalancedClosingScalar(QStringView name);

// The same with AVX2; only where VectorUnits::avx2() answers true.
qsizetype unbalancedClosingVector(QStringView name);

// The same with AVX-512; only where VectorUnits::avx512() answers true.
qsizetype unbalancedClosingAvx512(QStringView name);

}  // namespace quelt::NameBrackets
