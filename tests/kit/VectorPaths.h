// The kit's AVX2 paths are held to their scalar forms on every machine the
// tests run on. A processor without AVX2 cannot run them, so there their
// tests fail instead of passing them over: a path that no test machine runs
// has no place in the kit.
#pragma once

#include "base/VectorUnits.h"

#include <gtest/gtest.h>

namespace quelt::test {

inline ::testing::AssertionResult processorRunsTheVectorPaths() {
#ifdef QUELT_VECTOR_AVX2
    if (!VectorUnits::avx2())
        return ::testing::AssertionFailure()
               << "this processor has no AVX2, so the kit's AVX2 paths cannot be held to their "
                  "scalar forms here";
#endif
    return ::testing::AssertionSuccess();
}

}  // namespace quelt::test
