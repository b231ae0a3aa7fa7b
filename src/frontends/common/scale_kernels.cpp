#include "frontends/common/scale_kernels.h"

#include <cstring>

namespace qx2::scale {
namespace {

// Every other byte of a pixel is blended in its own 16-bit field: a * keep + b * weight is at
// most 255 * 256, so no field carries into the next.
constexpr std::uint32_t kEvenBytes = 0x00FF00FFu;

std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t even = (((a & kEvenBytes) * keep + (b & kEvenBytes) * weight) >> 8) & kEvenBytes;
    const std::uint32_t odd = (((a >> 8) & kEvenBytes) * keep + ((b >> 8) & kEvenBytes) * weight) & ~kEvenBytes;
    return even | odd;
}

// The same for two pixels at once.
std::uint64_t blend(std::uint64_t a, std::uint64_t b, std::uint64_t weight) {
    constexpr std::uint64_t even = 0x00FF00FF00FF00FFull;
    const std::uint64_t keep = 256 - weight;
    return ((((a & even) * keep + (b & even) * weight) >> 8) & even) |
           ((((a >> 8) & even) * keep + ((b >> 8) & even) * weight) & ~even);
}

void blendColumns(const std::uint32_t* source, int, const std::int32_t* at, const std::int32_t* next,
                  const std::uint32_t* weights, std::uint32_t* out, std::size_t count) {
    for (std::size_t x = 0; x < count; ++x) {
        out[x] = blend(source[at[x]], source[next[x]], weights[x] & 0xFFFF);
    }
}

void pickColumns(const std::uint32_t* source, int, const std::int32_t* at, std::uint32_t* out,
                 std::size_t count) {
    for (std::size_t x = 0; x < count; ++x) out[x] = source[at[x]];
}

void blendRows(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t weight,
               std::uint32_t* out, std::size_t count) {
    std::size_t x = 0;
    for (; x + 2 <= count; x += 2) {
        std::uint64_t a, b;
        std::memcpy(&a, top + x, sizeof a);
        std::memcpy(&b, bottom + x, sizeof b);
        const std::uint64_t blended = blend(a, b, std::uint64_t{weight});
        std::memcpy(out + x, &blended, sizeof blended);
    }
    if (x < count) out[x] = blend(top[x], bottom[x], weight);
}

constexpr Kernels kPortable{blendColumns, pickColumns, blendRows};

}  // namespace

const Kernels& portableKernels() { return kPortable; }

const Kernels& fastestKernels() {
    static const Kernels* const fastest = vectorKernels();
    return fastest ? *fastest : kPortable;
}

}  // namespace qx2::scale
