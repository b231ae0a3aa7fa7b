// The scaler's loops with AVX2, eight pixels at a time; the processor is asked at run time
// whether it has them. Only these functions are built for AVX2, so nothing else in the program
// needs it.
#include "frontends/common/scale_kernels.h"

#include "common/processor.h"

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

// A pixel's even and odd bytes, each in a 16-bit lane of its own.
struct Halves {
    __m256i even, odd;
};

QX2_AVX2 inline Halves halves(__m256i pixels) {
    return {_mm256_and_si256(pixels, _mm256_set1_epi16(0x00FF)), _mm256_srli_epi16(pixels, 8)};
}

// a and b blended by `weight`, given in every 16-bit lane. As in the portable loops, the even
// and the odd bytes are each blended in 16-bit lanes, where a * keep + b * weight fits.
QX2_AVX2 inline __m256i blend(const Halves& a, const Halves& b, __m256i weight) {
    const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(256), weight);
    const __m256i even = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(a.even, keep), _mm256_mullo_epi16(b.even, weight)), 8);
    const __m256i odd = _mm256_andnot_si256(
        _mm256_set1_epi16(0x00FF),
        _mm256_add_epi16(_mm256_mullo_epi16(a.odd, keep), _mm256_mullo_epi16(b.odd, weight)));
    return _mm256_or_si256(even, odd);
}

QX2_AVX2 inline __m256i blend(__m256i a, __m256i b, __m256i weight) {
    return blend(halves(a), halves(b), weight);
}

// The bytes' complements, 255 - v. The processor's average of two bytes rounds up; that of
// their complements is the complement of their average rounded down, since
// 255 - (510 - a - b + 1) / 2 = (a + b) / 2 rounded down. So averages of averages, each
// rounded down, go on the complements, turned back at the end.
QX2_AVX2 inline __m256i flipped(__m256i pixels) {
    return _mm256_xor_si256(pixels, _mm256_set1_epi8(-1));
}
QX2_AVX2 inline __m256i flippedLoad(const std::uint32_t* from) {
    return flipped(load(from));
}

// Columns [first, first + count) go run by run of eight; those before the first whole run and
// after the last go the portable way.
struct Runs {
    std::size_t from, to;  // the whole runs' columns
    Runs(std::size_t first, std::size_t count)
        : from(std::min(first + count, (first + 7) / 8 * 8)),
          to(from + (first + count - from) / 8 * 8) {}
};

QX2_AVX2 void blendColumns(const std::uint32_t* source, const ColumnTaps& taps, std::size_t first,
                           std::size_t count, std::uint32_t* out) {
    const Runs runs(first, count);
    portableKernels().blendColumns(source, taps, first, runs.from - first, out);
    const auto* base = reinterpret_cast<const int*>(source);
    const std::int32_t *starts = taps.runStarts(), *offsets = taps.runOffsets(), *at = taps.at(),
                       *next = taps.next();
    const std::uint32_t* weights = taps.weights();
    for (std::size_t x = runs.from; x < runs.to; x += 8) {
        const std::int32_t start = starts[x / 8];
        __m256i left, right;
        if (start >= 0) {
            // One load, then each column picks its two pixels from it.
            const __m256i pixels = load(source + start);
            const __m256i places = load(offsets + x);
            left = _mm256_permutevar8x32_epi32(pixels, places);
            right = _mm256_permutevar8x32_epi32(pixels, _mm256_srli_epi32(places, 3));
        } else {
            left = _mm256_i32gather_epi32(base, load(at + x), 4);
            right = _mm256_i32gather_epi32(base, load(next + x), 4);
        }
        store(out + (x - first), blend(left, right, load(weights + x)));
    }
    portableKernels().blendColumns(source, taps, runs.to, first + count - runs.to,
                                   out + (runs.to - first));
}

QX2_AVX2 void pickColumns(const std::uint32_t* source, const ColumnTaps& taps, std::size_t first,
                          std::size_t count, std::uint32_t* out) {
    const Runs runs(first, count);
    portableKernels().pickColumns(source, taps, first, runs.from - first, out);
    const std::int32_t *starts = taps.runStarts(), *offsets = taps.runOffsets(), *at = taps.at();
    for (std::size_t x = runs.from; x < runs.to; x += 8) {
        const std::int32_t start = starts[x / 8];
        store(out + (x - first),
              start >= 0
                  ? _mm256_permutevar8x32_epi32(load(source + start), load(offsets + x))
                  : _mm256_i32gather_epi32(reinterpret_cast<const int*>(source), load(at + x), 4));
    }
    portableKernels().pickColumns(source, taps, runs.to, first + count - runs.to,
                                  out + (runs.to - first));
}

QX2_AVX2 void blendRows(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t weight,
                        std::uint32_t* out, std::size_t count) {
    std::size_t x = 0;
    switch (weight) {
        // A half, a quarter or three quarters: averages of averages, exact and without widening
        // (a quarter of b on a is the average of a with the average of a and b).
        case 128:
            for (; x + 8 <= count; x += 8) {
                store(out + x,
                      flipped(_mm256_avg_epu8(flippedLoad(top + x), flippedLoad(bottom + x))));
            }
            break;
        case 64:
            for (; x + 8 <= count; x += 8) {
                const __m256i a = flippedLoad(top + x);
                store(out + x,
                      flipped(_mm256_avg_epu8(a, _mm256_avg_epu8(a, flippedLoad(bottom + x)))));
            }
            break;
        case 192:
            for (; x + 8 <= count; x += 8) {
                const __m256i b = flippedLoad(bottom + x);
                store(out + x,
                      flipped(_mm256_avg_epu8(b, _mm256_avg_epu8(flippedLoad(top + x), b))));
            }
            break;
        default: {
            const __m256i lanes = _mm256_set1_epi16(static_cast<short>(weight));
            for (; x + 8 <= count; x += 8) {
                store(out + x, blend(load(top + x), load(bottom + x), lanes));
            }
            break;
        }
    }
    portableKernels().blendRows(top + x, bottom + x, weight, out + x, count - x);
}

QX2_AVX2 void blendRowPair(const std::uint32_t* top, const std::uint32_t* bottom,
                           std::uint32_t weight, std::uint32_t* out, std::uint32_t nextWeight,
                           std::uint32_t* nextOut, std::size_t count) {
    std::size_t x = 0;
    if (weight == 64 && nextWeight == 192) {
        // A picture twice as high as its lines: both rows are a step from the lines' average.
        for (; x + 8 <= count; x += 8) {
            const __m256i a = flippedLoad(top + x), b = flippedLoad(bottom + x);
            const __m256i middle = _mm256_avg_epu8(a, b);
            store(out + x, flipped(_mm256_avg_epu8(a, middle)));
            store(nextOut + x, flipped(_mm256_avg_epu8(b, middle)));
        }
    } else if (weight % 64 == 0 || nextWeight % 64 == 0) {
        blendRows(top, bottom, weight, out, count);
        blendRows(top, bottom, nextWeight, nextOut, count);
        return;
    } else {
        const __m256i lanes = _mm256_set1_epi16(static_cast<short>(weight));
        const __m256i nextLanes = _mm256_set1_epi16(static_cast<short>(nextWeight));
        for (; x + 8 <= count; x += 8) {
            const Halves a = halves(load(top + x)), b = halves(load(bottom + x));
            store(out + x, blend(a, b, lanes));
            store(nextOut + x, blend(a, b, nextLanes));
        }
    }
    portableKernels().blendRowPair(top + x, bottom + x, weight, out + x, nextWeight, nextOut + x,
                                   count - x);
}

constexpr Kernels kAvx2{blendColumns, pickColumns, blendRows, blendRowPair};

}  // namespace

const Kernels* vectorKernels() {
    return processorHasAvx2() ? &kAvx2 : nullptr;
}

}  // namespace qx2::scale

#else

namespace qx2::scale {

const Kernels* vectorKernels() {
    return nullptr;
}

}  // namespace qx2::scale

#endif
