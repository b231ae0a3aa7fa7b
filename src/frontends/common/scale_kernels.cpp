/*
 * Blends and picks pixels for the scaler in two interchangeable sets of loops, and prepares the
 * column tables they read. ColumnTaps lays out the columns' pixels and weights once, in the shapes
 * the different loops want; a table of function pointers then hands the caller one set. Both sets
 * round down alike, so the vector loops can leave their leftover pixels to the portable ones
 * without a visible seam.
 */
#include "frontends/common/scale_kernels.h"

#include <algorithm>
#include <cstring>

namespace qx2::scale {

// The three lists need one entry a column, and weights must stay below 256 to fit their byte
// copies. Weight 64 is kept as 0x00400040 and as four bytes of 64.
ColumnTaps::ColumnTaps(const std::vector<std::int32_t>& at, const std::vector<std::int32_t>& next,
                       const std::vector<std::uint32_t>& weights, int pictureWidth)
    : at_(at), next_(next), weights_(weights.size()), byteWeights_(4 * weights.size()) {
    for (std::size_t x = 0; x < at_.size(); ++x) {
        weights_[x] = weights[x] * 0x10001u;
        std::fill_n(&byteWeights_[4 * x], 4, static_cast<std::uint8_t>(weights[x]));
        // The loops read next even at weight 0, so it must name a valid pixel; using at also keeps
        // an unused neighbour from widening the run.
        if (weights[x] == 0) next_[x] = at_[x];
    }
    // Only whole runs get entries: 20 columns make two runs, and the last four have none.
    const std::size_t runs = at_.size() / 8;
    runStarts_.assign(runs, -1);
    runOffsets_.assign(8 * runs, 0);
    // No load of eight pixels fits in so narrow a picture, so every run stays at -1.
    if (pictureWidth < 8) return;
    for (std::size_t run = 0; run < runs; ++run) {
        const auto* const from = &at_[8 * run];
        const std::int32_t leftmost = *std::min_element(from, from + 8);
        const std::int32_t rightmost = *std::max_element(&next_[8 * run], &next_[8 * run] + 8);
        // Pulled back so that eight pixels from start end within the picture: with a width of 640,
        // a leftmost pixel of 636 gives start 632.
        const std::int32_t start = std::min(leftmost, pictureWidth - 8);
        // The run spans more than eight pixels and keeps -1, which sends the vector loops to
        // gather each pixel by its index.
        if (rightmost - start >= 8) continue;
        runStarts_[run] = start;
        for (std::size_t i = 8 * run; i < 8 * run + 8; ++i) {
            // With start 10, at 12 and next 13 this is 2 + 8 * 3 = 26: the low three bits place
            // at, the next three place next.
            runOffsets_[i] = (at_[i] - start) + 8 * (next_[i] - start);
        }
    }
}

namespace {

// Every other byte of a pixel is blended in its own 16-bit field: a * keep + b * weight is at
// most 255 * 256, so no field carries into the next.
constexpr std::uint32_t kEvenBytes = 0x00FF00FFu;

// The even bytes are shifted down after blending; the odd ones were shifted down before it, so
// their results already sit in the right place and only need masking. A byte of 255 blended with 0
// by 64 gives 255 * 192 / 256 = 191.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t even =
        (((a & kEvenBytes) * keep + (b & kEvenBytes) * weight) >> 8) & kEvenBytes;
    const std::uint32_t odd =
        (((a >> 8) & kEvenBytes) * keep + ((b >> 8) & kEvenBytes) * weight) & ~kEvenBytes;
    return even | odd;
}

// Pixel by pixel, two channels a multiplication: for processors without vector instructions.
void blendColumnsByPixel(const std::uint32_t* source, const ColumnTaps& taps, std::size_t first,
                         std::size_t count, std::uint32_t* out) {
    const std::int32_t* at = taps.at() + first;
    const std::int32_t* next = taps.next() + first;
    // Each entry holds its weight twice, so the loop masks off the upper copy.
    const std::uint32_t* weights = taps.weights() + first;
    for (std::size_t x = 0; x < count; ++x)
        out[x] = blend(source[at[x]], source[next[x]], weights[x] & 0xFFFF);
}

// The same for two pixels at once.
std::uint64_t blend(std::uint64_t a, std::uint64_t b, std::uint64_t weight) {
    constexpr std::uint64_t even = 0x00FF00FF00FF00FFull;
    const std::uint64_t keep = 256 - weight;
    return ((((a & even) * keep + (b & even) * weight) >> 8) & even) |
           ((((a >> 8) & even) * keep + ((b >> 8) & even) * weight) & ~even);
}

void blendRowsByPixel(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t weight,
                      std::uint32_t* out, std::size_t count) {
    std::size_t x = 0;
    for (; x + 2 <= count; x += 2) {
        // Copied through memcpy because the lines need not be aligned for 64-bit access.
        std::uint64_t a, b;
        std::memcpy(&a, top + x, sizeof a);
        std::memcpy(&b, bottom + x, sizeof b);
        // The weight is widened so that all three arguments fit the 64-bit overload; a 32-bit one
        // would make the call ambiguous.
        const std::uint64_t blended = blend(a, b, std::uint64_t{weight});
        std::memcpy(out + x, &blended, sizeof blended);
    }
    if (x < count) out[x] = blend(top[x], bottom[x], weight);
}

// The second pass reads both lines again, so `out` must not overlap them.
void blendRowPairByPixel(const std::uint32_t* top, const std::uint32_t* bottom,
                         std::uint32_t weight, std::uint32_t* out, std::uint32_t nextWeight,
                         std::uint32_t* nextOut, std::size_t count) {
    blendRowsByPixel(top, bottom, weight, out, count);
    blendRowsByPixel(top, bottom, nextWeight, nextOut, count);
}

// Byte by byte, which compilers turn into vector loops where the processor has any: out[i] is
// a[i] and b[i] blended by weights[i], or by `weight` for all.
void blendBytes(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* weights,
                std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t weight = weights[i];
        // At weight 0 this is 256, which would not fit in a byte; the sum below reaches at most
        // 255 * 256 = 65280 and so fits 16 bits.
        const auto keep = static_cast<std::uint16_t>(256 - weight);
        out[i] =
            static_cast<std::uint8_t>(static_cast<std::uint16_t>(a[i] * keep + b[i] * weight) >> 8);
    }
}

void blendBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t weight,
                std::uint8_t* out, std::size_t count) {
    const auto w = static_cast<std::uint16_t>(weight);
    const auto keep = static_cast<std::uint16_t>(256 - weight);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(a[i] * keep + b[i] * w) >> 8);
    }
}

const std::uint8_t* bytes(const std::uint32_t* pixels) {
    return reinterpret_cast<const std::uint8_t*>(pixels);
}
std::uint8_t* bytes(std::uint32_t* pixels) {
    return reinterpret_cast<std::uint8_t*>(pixels);
}

// The two pixels under each column side by side, a stretch at a time, then blended all at once.
void blendColumns(const std::uint32_t* source, const ColumnTaps& taps, std::size_t first,
                  std::size_t count, std::uint32_t* out) {
    // Bounds the buffers on the stack; 300 columns go as 128, 128 and 44.
    constexpr std::size_t kStretch = 128;
    std::uint32_t left[kStretch], right[kStretch];
    for (std::size_t done = 0; done < count; done += kStretch) {
        const std::size_t n = std::min(kStretch, count - done);
        const std::int32_t* at = taps.at() + first + done;
        const std::int32_t* next = taps.next() + first + done;
        for (std::size_t x = 0; x < n; ++x) {
            left[x] = source[at[x]];
            right[x] = source[next[x]];
        }
        blendBytes(bytes(left), bytes(right), taps.byteWeights() + 4 * (first + done),
                   bytes(out + done), 4 * n);
    }
}

void pickColumns(const std::uint32_t* source, const ColumnTaps& taps, std::size_t first,
                 std::size_t count, std::uint32_t* out) {
    const std::int32_t* at = taps.at() + first;
    for (std::size_t x = 0; x < count; ++x) out[x] = source[at[x]];
}

void blendRows(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t weight,
               std::uint32_t* out, std::size_t count) {
    blendBytes(bytes(top), bytes(bottom), weight, bytes(out), 4 * count);
}

void blendRowPair(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t weight,
                  std::uint32_t* out, std::uint32_t nextWeight, std::uint32_t* nextOut,
                  std::size_t count) {
    blendRows(top, bottom, weight, out, count);
    blendRows(top, bottom, nextWeight, nextOut, count);
}

constexpr Kernels kPortable{blendColumns, pickColumns, blendRows, blendRowPair};
constexpr Kernels kByPixel{blendColumnsByPixel, pickColumns, blendRowsByPixel, blendRowPairByPixel};

}  // namespace

const Kernels& portableKernels() {
    return kPortable;
}
const Kernels& pixelKernels() {
    return kByPixel;
}

const Kernels& fastestKernels() {
    // The processor is asked once, at the first call, and the answer is kept.
    static const Kernels* const fastest = vectorKernels();
    if (fastest) return *fastest;
#if defined(__wasm__) && !defined(__wasm_simd128__)
    // No vector instructions for the compiler to use either.
    return kByPixel;
#else
    return kPortable;
#endif
}

}  // namespace qx2::scale
