// Whether the processor runs the kit's AVX2 paths, asked once. Those paths
// are compiled for their instructions function by function, so the build
// itself asks for no more than the oldest processor it runs on; every AVX2
// processor also has POPCNT and BMI1. Each path has a scalar form that
// other processors run and that the tests hold it to (src/kit/README.md:
// when a hand-written vector path earns its place).
#pragma once

namespace quelt::VectorUnits {

#if defined(__x86_64__) && defined(__GNUC__)
#define QUELT_VECTOR_AVX2 1
#define QUELT_TARGET_AVX2 __attribute__((target("avx2,popcnt,bmi")))

inline bool avx2() {
    static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                            __builtin_cpu_supports("bmi");
    return yes;
}
#else
inline bool avx2() {
    return false;
}
#endif

}  // namespace quelt::VectorUnits
