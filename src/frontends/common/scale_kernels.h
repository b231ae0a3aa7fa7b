// The inner loops of the picture scaler: blending 0x00RRGGBB pixels channel by channel. Every
// set of loops gives the same pixels; the portable one runs anywhere, the vector ones only
// where the processor has the instructions they need.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qx2::scale {

// A blend of two pixels a and b by `weight` (0-255) is, in each byte,
// (a * (256 - weight) + b * weight) / 256 rounded down.
struct Kernels {
    // out[x] = source[at[x]] and source[next[x]] blended by the low 16 bits of weights[x], for
    // every x < count. Each weight stands twice in its entry (weight * 0x10001).
    void (*blendColumns)(const std::uint32_t* source, int sourceWidth, const std::int32_t* at,
                         const std::int32_t* next, const std::uint32_t* weights, std::uint32_t* out,
                         std::size_t count);
    // out[x] = source[at[x]] for every x < count.
    void (*pickColumns)(const std::uint32_t* source, int sourceWidth, const std::int32_t* at,
                        std::uint32_t* out, std::size_t count);
    // out[x] = top[x] and bottom[x] blended by `weight`, for every x < count.
    void (*blendRows)(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t weight,
                      std::uint32_t* out, std::size_t count);
};

const Kernels& portableKernels();
// The fastest loops this processor runs: the portable ones where it has no vector loops.
const Kernels& fastestKernels();
// The vector loops, or null where the processor cannot run them (or this build has none).
const Kernels* vectorKernels();

}  // namespace qx2::scale
