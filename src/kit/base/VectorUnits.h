// Whether the processor runs the kit's AVX2 and AVX-512 paths, asked once.
// Those paths are compiled for their instructions function by function, so
// the build itself asks for no more than the oldest processor it runs on;
// every AVX2 processor also has POPCNT and BMI1, and every one with the
// AVX-512 byte and word instructions these paths use also has BMI2.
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

#define QUELT_TARGET_AVX512                                                        \
    __attribute__((                                                                \
        target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,avx2,popcnt,bmi," \
               "bmi2")))

// AVX-512 with its byte and word instructions, byte permutes and byte
// compression (Ice Lake, Zen 4 and later).
inline bool avx512() {
    static const bool yes =
        avx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
        __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2");
    return yes;
}
#else
inline bool avx2() {
    return false;
}
inline bool avx512() {
    return false;
}
#endif

}  // namespace quelt::VectorUnits
