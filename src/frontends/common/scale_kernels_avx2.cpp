// The scaler's loops with AVX2, eight pixels at a time; the processor is asked at run time
// whether it has them. Only these functions are built for AVX2, so nothing else in the program
// needs it.
#include "frontends/common/scale_kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include <algorithm>

#define QX2_AVX2 __attribute__((target("avx2")))

namespace qx2::scale {
namespace {

QX2_AVX2 inline __m256i load(const void* from) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(from));
}
QX2_AVX2 inline void store(void* to, __m256i value) {
    _mm256_storeu_si256(static_cast<__m256i*>(to), value);
}

// a and b blended by `weight`, given in every 16-bit lane. As in the portable loops, the even
// and the odd bytes are each blended in 16-bit lanes, where a * keep + b * weight fits.
QX2_AVX2 inline __m256i blend(__m256i a, __m256i b, __m256i weight) {
    const __m256i evenBytes = _mm256_set1_epi16(0x00FF);
    const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(256), weight);
    const __m256i even = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(a, evenBytes), keep),
                         _mm256_mullo_epi16(_mm256_and_si256(b, evenBytes), weight)),
        8);
    const __m256i odd = _mm256_andnot_si256(
        evenBytes, _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(a, 8), keep),
                                    _mm256_mullo_epi16(_mm256_srli_epi16(b, 8), weight)));
    return _mm256_or_si256(even, odd);
}

// (a + b) / 2 in each byte, rounded down (the processor's own average rounds up).
QX2_AVX2 inline __m256i halfway(__m256i a, __m256i b) {
    const __m256i one = _mm256_set1_epi8(1);
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), one));
}

// The eight pixels of `source` under the columns at[0..7], given that they lie within eight
// pixels of each other (true of every enlargement): one load, then each column picks its pixel.
// Otherwise they are gathered one by one.
QX2_AVX2 inline __m256i pick(const std::uint32_t* source, int sourceWidth, const std::int32_t* at,
                             std::int32_t first, std::int32_t last) {
    const __m256i columns = load(at);
    if (sourceWidth >= 8 && last - first < 8) {
        const std::int32_t base = std::min(first, sourceWidth - 8);
        return _mm256_permutevar8x32_epi32(load(source + base),
                                           _mm256_sub_epi32(columns, _mm256_set1_epi32(base)));
    }
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(source), columns, 4);
}

QX2_AVX2 void blendColumns(const std::uint32_t* source, int sourceWidth, const std::int32_t* at,
                           const std::int32_t* next, const std::uint32_t* weights,
                           std::uint32_t* out, std::size_t count) {
    std::size_t x = 0;
    for (; x + 8 <= count; x += 8) {
        // The columns only move on through the picture: at[x] is the leftmost pixel of the
        // eight columns' pairs, next[x + 7] the rightmost.
        const std::int32_t first = at[x], last = next[x + 7];
        if (sourceWidth >= 8 && last - first < 8) {
            const std::int32_t base = std::min(first, sourceWidth - 8);
            const __m256i pixels = load(source + base);
            const __m256i offset = _mm256_set1_epi32(base);
            const __m256i left = _mm256_permutevar8x32_epi32(pixels, _mm256_sub_epi32(load(at + x), offset));
            const __m256i right = _mm256_permutevar8x32_epi32(pixels, _mm256_sub_epi32(load(next + x), offset));
            store(out + x, blend(left, right, load(weights + x)));
        } else {
            const auto* base = reinterpret_cast<const int*>(source);
            const __m256i left = _mm256_i32gather_epi32(base, load(at + x), 4);
            const __m256i right = _mm256_i32gather_epi32(base, load(next + x), 4);
            store(out + x, blend(left, right, load(weights + x)));
        }
    }
    portableKernels().blendColumns(source, sourceWidth, at + x, next + x, weights + x, out + x, count - x);
}

QX2_AVX2 void pickColumns(const std::uint32_t* source, int sourceWidth, const std::int32_t* at,
                          std::uint32_t* out, std::size_t count) {
    std::size_t x = 0;
    for (; x + 8 <= count; x += 8) store(out + x, pick(source, sourceWidth, at + x, at[x], at[x + 7]));
    portableKernels().pickColumns(source, sourceWidth, at + x, out + x, count - x);
}

QX2_AVX2 void blendRows(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t weight,
                        std::uint32_t* out, std::size_t count) {
    std::size_t x = 0;
    if (weight % 64 == 0) {
        // A quarter, a half or three quarters: averages of averages, exact and without widening
        // (a quarter of b is the average of a with the average of a and b).
        switch (weight) {
            case 64:
                for (; x + 8 <= count; x += 8) {
                    const __m256i a = load(top + x);
                    store(out + x, halfway(a, halfway(a, load(bottom + x))));
                }
                break;
            case 128:
                for (; x + 8 <= count; x += 8) store(out + x, halfway(load(top + x), load(bottom + x)));
                break;
            case 192:
                for (; x + 8 <= count; x += 8) {
                    const __m256i b = load(bottom + x);
                    store(out + x, halfway(b, halfway(load(top + x), b)));
                }
                break;
            default:
                break;
        }
    } else {
        const __m256i lanes = _mm256_set1_epi16(static_cast<short>(weight));
        for (; x + 8 <= count; x += 8) store(out + x, blend(load(top + x), load(bottom + x), lanes));
    }
    portableKernels().blendRows(top + x, bottom + x, weight, out + x, count - x);
}

constexpr Kernels kAvx2{blendColumns, pickColumns, blendRows};

}  // namespace

const Kernels* vectorKernels() { return __builtin_cpu_supports("avx2") ? &kAvx2 : nullptr; }

}  // namespace qx2::scale

#else

namespace qx2::scale {

const Kernels* vectorKernels() { return nullptr; }

}  // namespace qx2::scale

#endif
