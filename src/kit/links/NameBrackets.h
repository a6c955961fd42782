// Where a link's name stops being the name: at the first closing bracket
// ("(", "[", "{" and the guillemet closed) that no opening one before it
// matches, which is the sentence around the link closing. Names run to
// megabytes, so they are read 32 units a step with AVX2 where the
// processor has it; both paths stay callable so that the tests hold the
// AVX2 one to the scalar one.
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

}  // namespace quelt::NameBrackets
