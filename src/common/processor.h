// What the processor the program runs on can do, for the loops that are chosen at run time.
#pragma once

namespace qx2 {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Whether the processor has AVX2. The features are read first, so that the answer holds even
// when asked from a static object's constructor that runs before the run-time library's own.
inline bool processorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

}  // namespace qx2
