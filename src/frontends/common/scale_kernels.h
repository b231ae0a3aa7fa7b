// The inner loops of the picture scaler: blending 0x00RRGGBB pixels channel by channel. Every
// set of loops gives the same pixels; the portable one runs anywhere, the vector ones only
// where the processor has the instructions they need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qx2::scale {

// Where each window column takes its colour from: `weight` / 256 of picture pixel `next` on
// top of pixel `at`. (The blend of two pixels a and b by a weight is, in each byte,
// (a * (256 - weight) + b * weight) / 256 rounded down.)
class ColumnTaps {
  public:
    ColumnTaps() = default;
    // One entry a column; `next` is read only where the weight is not 0.
    ColumnTaps(const std::vector<std::int32_t>& at, const std::vector<std::int32_t>& next,
               const std::vector<std::uint32_t>& weights, int pictureWidth);

    std::size_t size() const { return at_.size(); }
    const std::int32_t* at() const { return at_.data(); }
    const std::int32_t* next() const { return next_.data(); }
    // Each weight twice, in both 16-bit halves (weight * 0x10001) ...
    const std::uint32_t* weights() const { return weights_.data(); }
    // ... and once for each byte of the column's pixel.
    const std::uint8_t* byteWeights() const { return byteWeights_.data(); }

    // The columns in runs of eight, from column 0: the run's leftmost picture pixel, when all
    // the pixels it reads lie within the eight from there (and within the picture), else -1 ...
    const std::int32_t* runStarts() const { return runStarts_.data(); }
    // ... and for each column of such a run, its two pixels' places from there:
    // at + 8 * next (next = at where the weight is 0).
    const std::int32_t* runOffsets() const { return runOffsets_.data(); }

  private:
    std::vector<std::int32_t> at_, next_;
    std::vector<std::uint32_t> weights_;
    std::vector<std::uint8_t> byteWeights_;
    std::vector<std::int32_t> runStarts_, runOffsets_;
};

struct Kernels {
    // out[i] = the blend of picture line `source`'s two pixels under column first + i, for
    // every i < count.
    void (*blendColumns)(const std::uint32_t* source, const ColumnTaps& taps, std::size_t first,
                         std::size_t count, std::uint32_t* out);
    // out[i] = source[at] of column first + i (the columns blend nothing).
    void (*pickColumns)(const std::uint32_t* source, const ColumnTaps& taps, std::size_t first,
                        std::size_t count, std::uint32_t* out);
    // out[x] = top[x] and bottom[x] blended by `weight`, for every x < count.
    void (*blendRows)(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t weight,
                      std::uint32_t* out, std::size_t count);
    // Two rows from the same two lines at once: by `weight` into `out`, by `nextWeight` into
    // `nextOut`.
    void (*blendRowPair)(const std::uint32_t* top, const std::uint32_t* bottom,
                         std::uint32_t weight, std::uint32_t* out, std::uint32_t nextWeight,
                         std::uint32_t* nextOut, std::size_t count);
};

// Byte by byte, written for the compiler to turn into vector instructions of its own.
const Kernels& portableKernels();
// Pixel by pixel, two channels a multiplication: for a processor without vector instructions.
const Kernels& pixelKernels();
// The fastest loops this processor runs: the vector loops, else those of the two above that suit
// what the program was built for.
const Kernels& fastestKernels();
// The vector loops, or null where the processor cannot run them (or this build has none).
const Kernels* vectorKernels();

}  // namespace qx2::scale
