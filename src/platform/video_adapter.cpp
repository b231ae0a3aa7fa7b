/*
 * Models the registers, memory and beam timing of the MDA, CGA, EGA, VGA and MCGA. Memory accesses
 * take a direct route worked out from the registers where one exists, and otherwise go byte by
 * byte through readRouted() and writeRouted(); routesForgotten_ makes the next access choose the
 * routes again. Port accesses first bring the latched display values up to the given time, so a
 * register written after a retrace cannot count for that retrace. Memory and register writes raise
 * writeGeneration_, and formerCharacters keeps the byte that each character in plane 0 last
 * replaced.
 */
#include "platform/video_adapter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "common/processor.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__) && \
    __has_attribute(target_clones)
// Functions marked with this are built twice, for AVX2 and for the plain processor, and the one to
// run is picked when the program is loaded. Elsewhere the macro is empty and one build serves.
#define QX2_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#define QX2_AVX2_ROWS 1
#include <immintrin.h>
#else
#define QX2_WIDE_VECTORS
#endif

namespace qx2 {
namespace {

// Works out the times of a line and a frame from the line's length in nanoseconds. The frame is
// taken from the unrounded line, so it can be a little longer than totalLines whole lines: on VGA
// a line is 31777 ns and a frame 14268060 ns, 187 ns more than 449 such lines. Code that divides
// by `line` may thus see line number 449 for a moment at the frame's end.
VideoTiming timingFor(Adapter adapter) {
    auto make = [](double lineNs, int total, int displayed, int syncStart, int syncEnd,
                   double displayFraction) {
        VideoTiming t{};
        t.line = static_cast<Nanoseconds>(lineNs);
        t.totalLines = total;
        t.frame = static_cast<Nanoseconds>(lineNs * total);
        t.displayedLines = displayed;
        t.retraceStartLine = syncStart;
        t.retraceEndLine = syncEnd;
        t.horizontalDisplayFraction = displayFraction;
        return t;
    };
    switch (adapter) {
        case Adapter::vga:
        case Adapter::vgaMono:
        case Adapter::mcga:
            // 28.322 MHz, 900 dots a line, 449 lines: 70.087 Hz.
            return make(900.0 / 28.322e6 * 1e9, 449, 400, 412, 414, 720.0 / 900.0);
        case Adapter::ega:
            // 21.85 kHz lines, 364 lines: 60 Hz.
            return make(1e9 / 21850.0, 364, 350, 353, 355, 640.0 / 744.0);
        case Adapter::cga:
            return make(1e9 / 15700.0, 262, 200, 224, 227, 640.0 / 912.0);
        case Adapter::mda:
            return make(1e9 / 18432.0, 370, 350, 354, 370, 720.0 / 882.0);
    }
    // Reached only by a value that the switch does not name.
    return make(1e9 / 31469.0, 449, 400, 412, 414, 0.8);
}

constexpr std::array<std::uint8_t, 0x19> kVgaMode3Crtc = {
    0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr std::array<std::uint8_t, 0x19> kEgaMode3Crtc = {
    0x5B, 0x4F, 0x53, 0x37, 0x51, 0x5B, 0x6C, 0x1F, 0x00, 0x0D, 0x0B, 0x0C, 0x00,
    0x00, 0x00, 0x00, 0x5E, 0x2B, 0x5D, 0x28, 0x0F, 0x5E, 0x0A, 0xA3, 0xFF};
constexpr std::array<std::uint8_t, 0x19> kVgaMode13Crtc = {
    0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
// 6845 values: MDA 80x25 with 14-line cells, CGA 80x25 with 8-line cells.
constexpr std::array<std::uint8_t, 0x19> kMdaCrtc = {
    0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C, 0x00,
    0x00, 0x00, 0x00, 0, 0, 0, 0x28, 0, 0, 0, 0, 0};
constexpr std::array<std::uint8_t, 0x19> kCgaCrtc = {
    0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x02, 0x07, 0x06, 0x07, 0x00,
    0x00, 0x00, 0x00, 0, 0, 0, 0x28, 0, 0, 0, 0, 0};

// One colour component on the DAC's scale of 0 to 63, from two bits of a 6-bit EGA colour: the
// primary bit gives 42 and the secondary 21. Colour 14h has bits 2 and 4 set, so red is 42, green
// 21 and blue 0, which is brown.
std::uint8_t egaComponent(int colour, int primaryBit, int secondaryBit) {
    return static_cast<std::uint8_t>(((colour >> primaryBit) & 1) * 42 +
                                     ((colour >> secondaryBit) & 1) * 21);
}

}  // namespace

// The planes get their full size here, because the memory paths index them without a bounds check.
// The MCGA's separate graphics memory is allocated for that adapter alone, and the code that
// touches it tests the adapter first. The routes are chosen last, from the registers as they stand
// at construction.
VideoAdapter::VideoAdapter(Adapter adapter) : adapter_(adapter), timing_(timingFor(adapter)) {
    for (auto& plane : planes) plane.assign(kPlaneSize, 0);
    formerCharacters.assign(kPlaneSize, 0);
    if (adapter_ == Adapter::mcga) mcgaGraphics_.assign(kPlaneSize, 0);
    hasSequencer_ = hasAttributeController();
    hasDac_ = hasDac();
    chooseDirectRoutes();
}

// For any adapter and register setting, exactly one of this and answersMonoPorts() is true. On EGA
// and VGA bit 0 of the miscellaneous output register decides, so a program can move the CRTC ports
// while it runs.
bool VideoAdapter::answersColourPorts() const {
    if (adapter_ == Adapter::mda) return false;
    if (adapter_ == Adapter::cga || adapter_ == Adapter::mcga) return true;
    return (miscOutput & 1) != 0;
}

bool VideoAdapter::answersMonoPorts() const {
    if (adapter_ == Adapter::mda) return true;
    if (adapter_ == Adapter::cga || adapter_ == Adapter::mcga) return false;
    return (miscOutput & 1) == 0;
}

// Whether the adapter answers at linear address `a`. The MDA, CGA and MCGA have fixed windows; on
// EGA and VGA the memory map field picks 128K or 64K from A0000h, or 32K from B0000h or B8000h.
bool VideoAdapter::decodes(std::uint32_t a) const {
    if (a < 0xA0000 || a > 0xBFFFF) return false;
    switch (adapter_) {
        case Adapter::mda: return a >= 0xB0000 && a < 0xB8000;
        case Adapter::cga: return a >= 0xB8000;
        case Adapter::mcga: return a < 0xB0000 || a >= 0xB8000;
        default: break;
    }
    switch (memoryMap()) {
        case 0: return true;
        case 1: return a < 0xB0000;
        case 2: return a >= 0xB0000 && a < 0xB8000;
        default: return a >= 0xB8000;
    }
}

// Reads one byte by the full address decoding. A byte is kept in its plane at the offset the
// processor used, not at a halved or quartered one: text offset 5 is planes[1][5]. The direct
// routes, the clearing of text memory and the mirroring of mode 13h all rely on this layout.
std::uint8_t VideoAdapter::readRouted(std::uint32_t a) const {
    // chooseDirectRoutes() clears the flag, so the retry does not come back into this branch.
    if (routesForgotten_) {
        chooseDirectRoutes();
        return readMemory(a);
    }
    // Addresses the adapter does not claim read as FFh.
    if (!decodes(a)) return 0xFF;
    if (adapter_ == Adapter::mda) {
        // The 4K of MDA memory repeats through its 32K window: B1002h masks to offset 2, the same
        // byte as B0002h.
        const std::uint32_t o = (a - 0xB0000) & 0x0FFF;
        return planes[o & 1][o];
    }
    if (adapter_ == Adapter::cga) {
        const std::uint32_t o = (a - 0xB8000) & 0x3FFF;
        return planes[o & 1][o];
    }
    if (adapter_ == Adapter::mcga) {
        if (a < 0xB0000) return mcgaGraphics_[a - 0xA0000];
        const std::uint32_t o = (a - 0xB8000) & 0x7FFF;
        return planes[o & 1][o];
    }
    const int map = memoryMap();
    const std::uint32_t base = map == 2 ? 0xB0000 : map == 3 ? 0xB8000 : 0xA0000;
    const std::uint32_t o = (a - base) & 0xFFFF;
    if (chain4()) return planes[o & 3][o];
    // Bit 0 of the offset picks the plane within a pair, and bit 1 of the read map picks the pair:
    // 0 and 1, or 2 and 3.
    if (oddEven()) return planes[(o & 1) | (readMapSelect() & 2)][o];
    return planes[readMapSelect()][o];
}

// The counterpart of readRouted(), with the same offsets. Where a read takes one plane, a write
// may go to several, so on EGA and VGA the map mask is narrowed by the addressing mode before the
// byte is stored.
void VideoAdapter::writeRouted(std::uint32_t a, std::uint8_t value) {
    if (routesForgotten_) {
        chooseDirectRoutes();
        writeMemory(a, value);
        return;
    }
    // A write outside the window is dropped before the generation is raised, since nothing has
    // changed.
    if (!decodes(a)) return;
    ++writeGeneration_;
    if (adapter_ == Adapter::mda || adapter_ == Adapter::cga) {
        const std::uint32_t o = adapter_ == Adapter::mda ? (a - 0xB0000) & 0x0FFF
                                                          : (a - 0xB8000) & 0x3FFF;
        store(o & 1, o, value);
        return;
    }
    if (adapter_ == Adapter::mcga) {
        if (a < 0xB0000) {
            mcgaGraphics_[a - 0xA0000] = value;
            // Reads at A0000h come from mcgaGraphics_; in mode 13h the byte also goes to the
            // planes, laid out as chain-4 would have it.
            if (mode13h) store((a - 0xA0000) & 3, a - 0xA0000, value);
            return;
        }
        const std::uint32_t o = (a - 0xB8000) & 0x7FFF;
        store(o & 1, o, value);
        return;
    }
    const int map = memoryMap();
    const std::uint32_t base = map == 2 ? 0xB0000 : map == 3 ? 0xB8000 : 0xA0000;
    const std::uint32_t o = (a - base) & 0xFFFF;
    // A plane has to be allowed by the map mask and be picked by the address. In chain-4, offset 3
    // picks plane 3 alone, and with a map mask of 03h nothing is stored at all.
    unsigned selected = mapMask();
    if (chain4()) {
        selected &= 1u << (o & 3);
    } else if (oddEven()) {
        // Odd offsets go to planes 1 and 3, even ones to 0 and 2.
        selected &= (o & 1) ? 0b1010u : 0b0101u;
    }
    for (unsigned p = 0; p < 4; ++p) {
        if (selected & (1u << p)) store(p, o, value);
    }
}

// Works out which address window can be read and written without decoding each byte. It is const
// because reads call it too; the routes and their flag are a cache of what the registers say, and
// must be chosen again whenever those registers change.
void VideoAdapter::chooseDirectRoutes() const {
    routesForgotten_ = false;
    // Both are reset first, so that a write route chosen for earlier register values cannot
    // outlive them when no direct one fits now.
    directReads_ = directWrites_ = {};
    if (!directRoutesAllowed_) return;
    switch (adapter_) {
        case Adapter::mda: directReads_ = directWrites_ = {0xB0000, 0x8000, 0x0FFF, 1, 0}; return;
        case Adapter::cga: directReads_ = directWrites_ = {0xB8000, 0x8000, 0x3FFF, 1, 0}; return;
        // Its text memory only: A0000h is the graphics memory, which in mode 13h is copied
        // to the planes as well.
        case Adapter::mcga: directReads_ = directWrites_ = {0xB8000, 0x8000, 0x7FFF, 1, 0}; return;
        default: break;
    }
    // Indexed by the memory map field. The 128K window is longer than the 64K offset mask, so the
    // offsets start over at B0000h.
    static constexpr std::uint32_t kFirst[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
    static constexpr std::uint32_t kSpan[4] = {0x20000, 0x10000, 0x8000, 0x8000};
    const auto map = static_cast<std::size_t>(memoryMap());
    const auto readMap = static_cast<unsigned>(readMapSelect());
    const unsigned mask = mapMask();
    DirectRoute reads{kFirst[map], kSpan[map], 0xFFFF, 0, 0};
    DirectRoute writes = reads;
    // A direct write must put each byte into exactly one plane. Reads fetch from one plane in any
    // mode, which is why they get a route without this test.
    bool writesDirect = false;
    if (chain4()) {
        reads.planeBits = writes.planeBits = 3;
        writesDirect = mask == 0x0F;
    } else if (oddEven()) {
        reads.planeBits = writes.planeBits = 1;
        reads.fixedPlane = readMap & 2u;
        writes.fixedPlane = (mask & 0x04u) ? 2 : 0;
        // Only a mask holding one whole pair will do. With 0Fh an even byte would go to planes 0
        // and 2 at once, and such writes are left to writeRouted().
        writesDirect = mask == 0x03 || mask == 0x0C;
    } else {
        reads.fixedPlane = readMap;
        writes.fixedPlane = mask == 1 ? 0 : mask == 2 ? 1 : mask == 4 ? 2 : 3;
        // True for a mask with a single bit: 4 & 3 is 0, so mask 4 goes straight to plane 2, while
        // 5 & 4 is 4 and mask 5 has no direct route. For the masks refused here the fixed plane
        // chosen above goes unused.
        writesDirect = mask != 0 && (mask & (mask - 1)) == 0;
    }
    directReads_ = reads;
    if (writesDirect) directWrites_ = writes;
}

namespace {

// The plane's byte where `take` is FFh, else `old`.
constexpr std::uint8_t select(std::uint8_t take, std::uint8_t byte, std::uint8_t old) {
    return static_cast<std::uint8_t>((byte & take) | (old & ~take));
}

// `former` takes each character that a new one replaces.
constexpr std::uint8_t formerAfter(std::uint8_t was, std::uint8_t old, std::uint8_t value) {
    // A byte written again unchanged keeps its former character. With 41h as former and 42h in the
    // plane, writing 43h makes the former 42h, and writing 43h once more leaves it 42h.
    return select(value != old ? 0xFF : 0x00, old, was);
}

// The loops below are selects over blocks of a fixed width, without branches, so that each
// block is whole vectors; `take` (kTakes) marks the bytes that fall to a plane. Storing a
// block's bytes a second time leaves what storing them once does (former characters included,
// since the bytes are then the same), which lets a run end with a block laid over its last bytes.

// A block that all goes to one plane.
template <bool TrackFormer, std::size_t Width>
[[gnu::always_inline]] inline void storeAll(std::uint8_t* __restrict plane,
                                            std::uint8_t* __restrict former,
                                            const std::uint8_t* __restrict bytes) {
    for (std::size_t i = 0; i < Width; ++i) {
        // Must come before the plane is written, as it needs the byte that is about to be
        // replaced. Without TrackFormer the pointer is not used and may be null.
        if constexpr (TrackFormer) former[i] = formerAfter(former[i], plane[i], bytes[i]);
        plane[i] = bytes[i];
    }
}

// A block shared by two planes (odd/even): `low` takes the bytes `take` marks, `high` the others.
template <bool TrackFormer, std::size_t Width>
[[gnu::always_inline]] inline void storePair(std::uint8_t* __restrict low,
                                             std::uint8_t* __restrict high,
                                             std::uint8_t* __restrict former,
                                             const std::uint8_t* __restrict bytes,
                                             const std::uint8_t* __restrict take) {
    for (std::size_t i = 0; i < Width; ++i) {
        // For a byte that falls to `high`, this is the old byte of `low`, so storing it back
        // changes nothing and the former character stays as well.
        const std::uint8_t value = select(take[i], bytes[i], low[i]);
        if constexpr (TrackFormer) former[i] = formerAfter(former[i], low[i], value);
        low[i] = value;
        high[i] = select(take[i], high[i], bytes[i]);
    }
}

// One of the planes that share a block (chain-4).
template <bool TrackFormer, std::size_t Width>
[[gnu::always_inline]] inline void storeShare(std::uint8_t* __restrict plane,
                                              std::uint8_t* __restrict former,
                                              const std::uint8_t* __restrict bytes,
                                              const std::uint8_t* __restrict take) {
    for (std::size_t i = 0; i < Width; ++i) {
        // Bytes of the other planes come out as the old value and are written back, so the block
        // has no gaps and needs no branch.
        const std::uint8_t value = select(take[i], bytes[i], plane[i]);
        if constexpr (TrackFormer) former[i] = formerAfter(former[i], plane[i], value);
        plane[i] = value;
    }
}

// Calls block(i, width) to cover [0, count) with blocks of fixed widths; where they do not fit
// the count, the last is laid over the end.
template <typename Block>
[[gnu::always_inline]] inline void inBlocks(std::size_t count, Block block) {
    using Wide = std::integral_constant<std::size_t, 32>;
    using Narrow = std::integral_constant<std::size_t, 16>;
    using Single = std::integral_constant<std::size_t, 1>;
    // A run of 70 is covered by blocks at 0, 32 and 38, and a run of 20 by blocks at 0 and 4. The
    // overlap means that `block` must give the same result when it is applied twice to a byte. The
    // width is passed as a type, so that the callbacks can use it as a template argument.
    if (count >= Wide::value) {
        std::size_t i = 0;
        for (; i + Wide::value <= count; i += Wide::value) block(i, Wide{});
        if (i < count) block(count - Wide::value, Wide{});
    } else if (count >= Narrow::value) {
        block(0, Narrow{});
        if (count > Narrow::value) block(count - Narrow::value, Narrow{});
    } else {
        // Runs shorter than 16 go byte by byte, since a wider block would reach outside the run; a
        // count of 0 calls nothing.
        for (std::size_t i = 0; i < count; ++i) block(i, Single{});
    }
}

// kTakes[t] marks with FFh the bytes i of a stretch with (i & planeBits) == phase, for t =
// planeBits - 1 + phase (planeBits 1 or 3): a plane's share of a run repeats every four bytes.
constexpr std::size_t kStretch = 256;
using TakeTable = std::array<std::uint8_t, kStretch>;
// Six tables: two for planeBits 1 at indexes 0 and 1, and four for planeBits 3 at indexes 2 to 5.
// Phase 2 of planeBits 3, for example, is table 3 - 1 + 2 = 4.
constexpr std::array<TakeTable, 6> kTakes = [] {
    std::array<TakeTable, 6> tables{};
    for (unsigned bits : {1u, 3u}) {
        for (unsigned phase = 0; phase <= bits; ++phase) {
            for (std::size_t i = 0; i < kStretch; ++i) {
                tables[bits - 1 + phase][i] = (i & bits) == phase ? 0xFF : 0x00;
            }
        }
    }
    return tables;
}();

// The table for the bytes of plane bits `ours` in a run from `offset`.
const std::uint8_t* takeFor(unsigned planeBits, unsigned ours, std::uint32_t offset) {
    // Byte i of the run lies at offset + i, so it falls to plane `ours` when i matches ours -
    // offset in the plane bits. For plane 0 of chain-4 from offset 5 the phase is (0 - 5) & 3 = 3,
    // and byte 3 indeed lies at offset 8. The unsigned wrap-around does not disturb the low bits.
    return kTakes[planeBits - 1 + ((ours - offset) & planeBits)].data();
}

// The run's bytes into the planes a direct route names (see DirectRoute), from `offset`, with
// the widest vectors the processor has where the compiler can choose them at run time.
QX2_WIDE_VECTORS void storeRuns(std::uint8_t* const* planes, std::uint8_t* former,
                                unsigned planeBits, unsigned fixedPlane, std::uint32_t offset,
                                const std::uint8_t* bytes, std::size_t count) {
    if (planeBits == 0) {
        std::uint8_t* plane = planes[fixedPlane] + offset;
        // Plane 0 holds the characters, so it is the one plane whose replaced bytes are recorded.
        if (fixedPlane == 0) {
            inBlocks(count, [&](std::size_t i, auto width) {
                storeAll<true, width>(plane + i, former + offset + i, bytes + i);
            });
        } else {
            inBlocks(count, [&](std::size_t i, auto width) {
                storeAll<false, width>(plane + i, nullptr, bytes + i);
            });
        }
        return;
    }
    // Cut into stretches because a take table is 256 bytes long; the table is looked up again for
    // the offset at which each stretch begins.
    for (std::size_t done = 0; done < count; done += kStretch) {
        const std::size_t n = std::min(kStretch, count - done);
        const auto at = static_cast<std::uint32_t>(offset + done);
        const std::uint8_t* from = bytes + done;
        if (planeBits == 1) {
            std::uint8_t* low = planes[fixedPlane] + at;
            // In odd/even the route's fixed plane is 0 or 2, and the odd bytes go to the plane
            // after it.
            std::uint8_t* high = planes[fixedPlane + 1] + at;
            const std::uint8_t* take = takeFor(1, 0, at);
            if (fixedPlane == 0) {
                inBlocks(n, [&](std::size_t i, auto width) {
                    storePair<true, width>(low + i, high + i, former + at + i, from + i, take + i);
                });
            } else {
                inBlocks(n, [&](std::size_t i, auto width) {
                    storePair<false, width>(low + i, high + i, nullptr, from + i, take + i);
                });
            }
            continue;
        }
        // The same bytes are passed over four times, and each pass keeps the quarter that belongs
        // to its plane.
        for (unsigned plane = 0; plane < 4; ++plane) {
            std::uint8_t* target = planes[plane] + at;
            const std::uint8_t* take = takeFor(3, plane, at);
            if (plane == 0) {
                inBlocks(n, [&](std::size_t i, auto width) {
                    storeShare<true, width>(target + i, former + at + i, from + i, take + i);
                });
            } else {
                inBlocks(n, [&](std::size_t i, auto width) {
                    storeShare<false, width>(target + i, nullptr, from + i, take + i);
                });
            }
        }
    }
}

// A run of at most kStretch bytes of text memory with odd/even into planes 0 and 1 (a row of
// cells): storeRuns's case that comes most often, without its choices.
QX2_WIDE_VECTORS void storeOddEven(std::uint8_t* __restrict low, std::uint8_t* __restrict high,
                                   std::uint8_t* __restrict former, const std::uint8_t* take,
                                   const std::uint8_t* __restrict bytes, std::size_t count) {
    inBlocks(count, [&](std::size_t i, auto width) {
        storePair<true, width>(low + i, high + i, former + i, bytes + i, take + i);
    });
}

#ifdef QX2_AVX2_ROWS
// The same with AVX2's byte blends, one instruction a select, for runs of 32 bytes or more.
__attribute__((target("avx2"))) inline __m256i load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Handles 32 bytes at once, as storePair() does with TrackFormer. The old contents are loaded
// before the first store, since the former characters are worked out from the old low plane.
__attribute__((target("avx2"))) inline void storeOddEvenBlock(std::uint8_t* low,
                                                              std::uint8_t* high,
                                                              std::uint8_t* former,
                                                              const std::uint8_t* take,
                                                              const std::uint8_t* bytes) {
    const __m256i taken = load(take);
    const __m256i value = load(bytes);
    const __m256i oldLow = load(low);
    const __m256i newLow = _mm256_blendv_epi8(oldLow, value, taken);
    // A blend takes its second operand where the mask byte is FFh, so here the marked bytes keep
    // the old high plane and the others receive the data.
    const __m256i newHigh = _mm256_blendv_epi8(value, load(high), taken);
    // Where the character stays, so does its former one; elsewhere the old one becomes it.
    const __m256i same = _mm256_cmpeq_epi8(newLow, oldLow);
    const __m256i newFormer = _mm256_blendv_epi8(oldLow, load(former), same);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(low), newLow);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(high), newHigh);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(former), newFormer);
}

// Needs a count of at least 32: with fewer, count - 32 would wrap around and the last block would
// land outside the run. For 40 bytes the blocks lie at 0 and 8. The take table limits the count to
// kStretch.
__attribute__((target("avx2"))) void storeOddEvenAvx2(std::uint8_t* low, std::uint8_t* high,
                                                      std::uint8_t* former,
                                                      const std::uint8_t* take,
                                                      const std::uint8_t* bytes,
                                                      std::size_t count) {
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        storeOddEvenBlock(low + i, high + i, former + i, take + i, bytes + i);
    }
    if (i < count) {  // the last block laid over the end
        i = count - 32;
        storeOddEvenBlock(low + i, high + i, former + i, take + i, bytes + i);
    }
}

// Looked up once. If a write came before this was initialised it would read as false, and
// storeOddEven() would do the work with the same result.
const bool kProcessorHasAvx2 = processorHasAvx2();
#endif

}  // namespace

// Stores a run by the direct write route, through the fastest loop that fits it. The run must
// already be cut so that it neither leaves the window nor wraps around the offset mask, and
// raising writeGeneration_ is left to the caller, as writeBlockInPieces() does it.
void VideoAdapter::writeDirect(std::uint32_t offset, const std::uint8_t* bytes, std::size_t count) {
    // Text memory in its usual setting: an 80-column row is 160 bytes, which one take table
    // covers.
    if (directWrites_.planeBits == 1 && directWrites_.fixedPlane == 0 && count <= kStretch) {
#ifdef QX2_AVX2_ROWS
        if (count >= 32 && kProcessorHasAvx2) {
            storeOddEvenAvx2(planes[0].data() + offset, planes[1].data() + offset,
                             formerCharacters.data() + offset, takeFor(1, 0, offset), bytes,
                             count);
            return;
        }
#endif
        storeOddEven(planes[0].data() + offset, planes[1].data() + offset,
                     formerCharacters.data() + offset, takeFor(1, 0, offset), bytes, count);
        return;
    }
    if (directWrites_.planeBits == 0 && directWrites_.fixedPlane != 0) {
        // One plane other than the characters' (the font's): a plain copy.
        copyBytes(planes[directWrites_.fixedPlane].data() + offset, bytes, count);
        return;
    }
    // The general case: chain-4, the other odd/even pair, the character plane alone, or a text run
    // longer than a stretch.
    std::uint8_t* const planeData[4] = {planes[0].data(), planes[1].data(), planes[2].data(),
                                        planes[3].data()};
    storeRuns(planeData, formerCharacters.data(), directWrites_.planeBits,
              directWrites_.fixedPlane, offset, bytes, count);
}

// Reads a block that may cross the edges of the direct window or wrap within it. Each turn of the
// loop takes either one routed byte or the longest run with consecutive offsets, so a block may
// begin before the window and end after it.
void VideoAdapter::readBlockInPieces(std::uint32_t a, std::uint8_t* bytes,
                                     std::size_t count) const {
    if (routesForgotten_) {  // the first access since a register changed: choose, then retry
        chooseDirectRoutes();
        readBlock(a, bytes, count);
        return;
    }
    const DirectRoute& route = directReads_;
    while (count > 0) {
        // Unsigned, so an address below the window wraps to a huge value and the single comparison
        // catches both ends: 9FFFFh less A0000h is FFFFFFFFh.
        const std::uint32_t o = a - route.first;
        if (o >= route.span) {
            *bytes++ = readRouted(a++);
            --count;
            continue;
        }
        const std::uint32_t offset = o & route.offsetMask;
        // The run ends at the block's end, at the window's end or where the offset wraps,
        // whichever is nearest. On an MDA, 4 bytes from B0FFEh are read as 2 at offset FFEh and
        // then 2 at offset 0.
        const std::size_t run = std::min<std::size_t>(
            {count, std::size_t{route.span - o}, std::size_t{route.offsetMask} + 1 - offset});
        if (route.planeBits == 0) {
            std::memcpy(bytes, &planes[route.fixedPlane][offset], run);
        } else {
            // Neighbouring bytes lie in different planes here, so they are gathered singly.
            for (std::size_t i = 0; i < run; ++i) {
                const auto at = static_cast<std::uint32_t>(offset + i);
                bytes[i] = planes[route.plane(at)][at];
            }
        }
        a += static_cast<std::uint32_t>(run);
        bytes += run;
        count -= run;
    }
}

// Writes a block in the manner of readBlockInPieces(), but by the write route, which can be
// missing where a read route exists, for example when the map mask selects several planes.
void VideoAdapter::writeBlockInPieces(std::uint32_t a, const std::uint8_t* bytes,
                                      std::size_t count) {
    if (routesForgotten_) {  // the first access since a register changed: choose, then retry
        chooseDirectRoutes();
        writeBlock(a, bytes, count);
        return;
    }
    while (count > 0) {
        const std::uint32_t o = a - directWrites_.first;
        if (o >= directWrites_.span) {
            writeRouted(a++, *bytes++);
            --count;
            continue;
        }
        // As far as the direct range goes without the offset wrapping around.
        const std::uint32_t offset = o & directWrites_.offsetMask;
        const std::size_t run =
            std::min<std::size_t>({count, std::size_t{directWrites_.span - o},
                                   std::size_t{directWrites_.offsetMask} + 1 - offset});
        // Once for the whole run; bytes that take the routed way are counted in writeRouted().
        ++writeGeneration_;
        writeDirect(offset, bytes, run);
        a += static_cast<std::uint32_t>(run);
        bytes += run;
        count -= run;
    }
}

// Whether the adapter responds at this port with its present registers. On EGA and VGA a write to
// 3C2h can change the answer for the 3Bxh and 3Dxh groups, so it should not be remembered across
// port writes.
bool VideoAdapter::handlesPort(std::uint16_t port) const {
    switch (port) {
        case 0x3D4: case 0x3D5: case 0x3D8: case 0x3D9: case 0x3DA:
            return answersColourPorts();
        case 0x3B4: case 0x3B5: case 0x3B8: case 0x3BA:
            return answersMonoPorts();
        case 0x3C0: case 0x3C1: case 0x3C4: case 0x3C5: case 0x3CE: case 0x3CF:
        case 0x3C2: case 0x3CC:
            return hasAttributeController();
        case 0x3C6: case 0x3C7: case 0x3C8: case 0x3C9:
            return hasDac();
        default:
            return false;
    }
}

std::uint8_t VideoAdapter::readStatus(Nanoseconds now) const {
    const Nanoseconds inFrame = now % timing_.frame;
    const int line = static_cast<int>(inFrame / timing_.line);
    const double inLine =
        static_cast<double>(inFrame % timing_.line) / static_cast<double>(timing_.line);
    std::uint8_t status = 0;
    if (line >= timing_.displayedLines || inLine >= timing_.horizontalDisplayFraction) {
        status |= 0x01;
    }
    if (line >= timing_.retraceStartLine && line < timing_.retraceEndLine) status |= 0x08;
    return status;
}

// The next moment after `now` at which bit 3 of readStatus() changes. It uses the same rounded
// line time as readStatus(), so that the two agree; exactly on an edge, the following edge is
// returned.
Nanoseconds VideoAdapter::nextRetraceEdge(Nanoseconds now) const {
    const Nanoseconds frameStart = now - now % timing_.frame;
    const Nanoseconds start = static_cast<Nanoseconds>(timing_.retraceStartLine) * timing_.line;
    const Nanoseconds end = static_cast<Nanoseconds>(timing_.retraceEndLine) * timing_.line;
    const Nanoseconds inFrame = now - frameStart;
    if (inFrame < start) return frameStart + start;
    if (inFrame < end) return frameStart + end;
    return frameStart + timing_.frame + start;
}

Nanoseconds VideoAdapter::nextFrameStart(Nanoseconds now) const {
    const Nanoseconds syncStart =
        static_cast<Nanoseconds>(timing_.retraceStartLine) * timing_.line;
    const Nanoseconds frameStart = now - now % timing_.frame;
    const Nanoseconds candidate = frameStart + syncStart;
    return candidate > now ? candidate : candidate + timing_.frame;
}

// Copies the display registers into `latched` at the points of the frame where the hardware takes
// them over. It has to run before a register changes, as writePort() sees to; otherwise a value
// written after the retrace would be taken for one that was there during it.
void VideoAdapter::latchUpTo(Nanoseconds now) {
    const Nanoseconds syncStart =
        static_cast<Nanoseconds>(timing_.retraceStartLine) * timing_.line;
    const Nanoseconds syncEnd = static_cast<Nanoseconds>(timing_.retraceEndLine) * timing_.line;
    auto crossed = [&](Nanoseconds offsetInFrame) {
        // Is there a time t in (latchedUpTo_, now] with t mod frame == offsetInFrame?
        const Nanoseconds from = latchedUpTo_;
        const Nanoseconds firstFrame = from / timing_.frame;
        Nanoseconds t = firstFrame * timing_.frame + offsetInFrame;
        // Looks for the first such time after the last call. With a frame of 100, an offset of 92
        // and a last call at 95, 92 is already past, so t becomes 192 and counts once `now`
        // reaches it. Several missed frames need just one copy.
        if (t <= from) t += timing_.frame;
        return t <= now;
    };
    // The EGA takes the start address over at the end of the sync, the others at its beginning;
    // pel panning waits for the end on all of them.
    const bool startCrossed = crossed(adapter_ == Adapter::ega ? syncEnd : syncStart);
    const bool panCrossed = crossed(syncEnd);
    const LatchedDisplay before = latched;
    if (startCrossed) {
        latched.startAddress = startAddress();
        latched.presetRowScan = presetRowScan();
    }
    if (panCrossed) latched.pelPanning = pelPanning();
    // Only a change in what is latched counts, so frames that pass with the same values do not
    // look like new output.
    if (!(latched == before)) ++writeGeneration_;
    latchedUpTo_ = now;
    // The first latch point after now: either edge of the sync, whichever comes first.
    const Nanoseconds frameStart = now - now % timing_.frame;
    auto after = [&](Nanoseconds offsetInFrame) {
        const Nanoseconds t = frameStart + offsetInFrame;
        return t > now ? t : t + timing_.frame;
    };
    nextLatchPoint_ = std::min(after(syncStart), after(syncEnd));
}

// Brings the latches up to date, then returns the register. Reading is not free of effects: the
// status ports reset the attribute flip-flop, and the DAC data port moves on to the next
// component. Index values beyond a register file read as FFh.
std::uint8_t VideoAdapter::readPort(std::uint16_t port, Nanoseconds now) {
    advanceTo(now);
    switch (port) {
        case 0x3D4: case 0x3B4: return crtcIndex;
        case 0x3D5: case 0x3B5:
            return crtcIndex < crtc.size() ? crtc[crtcIndex] : 0xFF;
        case 0x3DA: case 0x3BA:
            // After a status read the next write to 3C0h is taken as an index; programs rely on
            // this to bring the shared port into a known state.
            attributeFlipFlopData = false;
            return readStatus(now);
        case 0x3D8: case 0x3B8: return modeSelect;
        case 0x3D9: return colourSelect;
        case 0x3C0: return attributeIndex;
        // Bit 5 of the index is no part of the register number: index 30h reads register 10h.
        case 0x3C1: return attributeIndex % 0x20 < attribute.size()
                               ? attribute[attributeIndex % 0x20] : 0xFF;
        case 0x3C4: return sequencerIndex;
        case 0x3C5: return sequencerIndex < sequencer.size() ? sequencer[sequencerIndex] : 0xFF;
        case 0x3CE: return graphicsIndex;
        case 0x3CF: return graphicsIndex < graphics.size() ? graphics[graphicsIndex] : 0xFF;
        case 0x3CC: return miscOutput;
        case 0x3C6: return pelMask;
        case 0x3C7: return dacState;
        case 0x3C8: return dacWriteIndex;
        case 0x3C9: {
            const std::uint8_t v = dac[dacReadIndex][static_cast<std::size_t>(dacReadComponent)];
            // Three reads give one entry's red, green and blue; after the third the next entry
            // follows.
            if (++dacReadComponent == 3) {
                dacReadComponent = 0;
                ++dacReadIndex;
            }
            return v;
        }
        default: return 0xFF;
    }
}

// Time is advanced before the register changes, so that retraces already past latch the old value.
// The generation rises on any write, including one that sets an index or goes to a port not listed
// here.
void VideoAdapter::writePort(std::uint16_t port, std::uint8_t value, Nanoseconds now) {
    advanceTo(now);
    ++writeGeneration_;
    switch (port) {
        case 0x3D4: case 0x3B4: crtcIndex = value; break;
        case 0x3D5: case 0x3B5:
            if (crtcIndex < crtc.size()) crtc[crtcIndex] = value;
            break;
        case 0x3D8: case 0x3B8: modeSelect = value; break;
        case 0x3D9: colourSelect = value; break;
        case 0x3C0:
            // One port takes index and data in turn. Bit 5 is kept in the index but masked off to
            // find the register, and data for a register number outside the file is dropped,
            // though the flip-flop still turns.
            if (!attributeFlipFlopData) {
                attributeIndex = value & 0x3F;
            } else if ((attributeIndex & 0x1F) < attribute.size()) {
                attribute[attributeIndex & 0x1F] = value;
            }
            attributeFlipFlopData = !attributeFlipFlopData;
            break;
        case 0x3C4: sequencerIndex = value; break;
        case 0x3C5: writeSequencerData(value); break;
        case 0x3CE: graphicsIndex = value; break;
        case 0x3CF: writeGraphicsData(value); break;
        case 0x3C2: miscOutput = value; break;
        case 0x3C6: pelMask = value; break;
        case 0x3C7:
            dacReadIndex = value;
            // Setting the read index starts again at red, even if an entry was half read.
            dacReadComponent = 0;
            dacState = 3;
            break;
        case 0x3C8: writeDacIndex(value); break;
        case 0x3C9: writeDacData(value); break;
        default: break;
    }
}

// Loads the registers of an 80-column text mode, mode 7 being monochrome. The CRTC table has to be
// in place before setCharHeight() adjusts it. Adapters outside egaClass() take just the CRTC table
// and the mode select value, so charHeight has no effect on them.
void VideoAdapter::programTextMode(int mode, int charHeight, bool clearMemory) {
    ++writeGeneration_;
    mode13h = false;
    const bool mono = mode == 7;
    switch (adapter_) {
        case Adapter::mda:
            crtc = kMdaCrtc;
            modeSelect = 0x29;
            break;
        case Adapter::cga:
            crtc = kCgaCrtc;
            modeSelect = 0x29;
            break;
        case Adapter::ega:
            crtc = kEgaMode3Crtc;
            break;
        default:
            crtc = kVgaMode3Crtc;
            break;
    }
    if (egaClass()) {
        miscOutput = mono ? 0x66 : 0x67;
        sequencer = {0x03, static_cast<std::uint8_t>(adapter_ == Adapter::ega ||
                                                             adapter_ == Adapter::mcga
                                                         ? 0x01 : 0x00),
                     0x03, 0x00, 0x02};
        graphics = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10,
                    static_cast<std::uint8_t>(mono ? 0x0A : 0x0E), 0x00, 0xFF};
        if (mono) {
            attribute = {0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x10, 0x18, 0x18,
                         0x18, 0x18, 0x18, 0x18, 0x18, 0x0E, 0x00, 0x0F, 0x08, 0x00};
            crtc[0x0A] = 0x0B;
            crtc[0x0B] = 0x0C;
            crtc[0x14] = 0x0D;  // underline on the 14th scan line
        } else {
            attribute = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
                         0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};
        }
        if (adapter_ == Adapter::ega) {
            attribute[0x10] = mono ? 0x0A : 0x08;
            attribute[0x13] = 0;
        }
        attributeIndex = 0x20;
        // The next write to 3C0h is an index again, whatever a program had left half done.
        attributeFlipFlopData = false;
        // The row count follows from the lines of the display: 350 / 14 = 25 on the EGA, 400 / 16
        // = 25 or 400 / 8 = 50 on the others. charHeight must not be 0.
        setCharHeight(charHeight, adapter_ == Adapter::ega ? 350 / charHeight : 400 / charHeight);
    }
    if (clearMemory) {
        for (std::uint32_t o = 0; o < 0x8000; o += 2) {
            // Blanks go to the even offsets of plane 0 and grey-on-black attributes to the odd
            // offsets of plane 1, the layout that readRouted() expects. The former characters
            // become blanks too, so that no text from before the mode change stays in them.
            planes[0][o] = formerCharacters[o] = 0x20;
            planes[1][o + 1] = 0x07;
        }
    }
    // The mode takes hold at once, without waiting for a retrace: start address and row scan are
    // zero, and the panning is what the registers just set say.
    latched = {};
    latched.pelPanning = pelPanning();
    // The registers were set here without the port writes, so the routes have to be chosen again
    // by hand; old ones would send bytes to the wrong planes.
    chooseDirectRoutes();
}

// Sets the 320x200 mode with 256 colours. The registers are loaded directly, as in
// programTextMode(), and the latches and routes are renewed at the end for the same reasons. The
// colours themselves are left to loadDefaultPalette().
void VideoAdapter::programMode13h(bool clearMemory) {
    ++writeGeneration_;
    mode13h = true;
    crtc = kVgaMode13Crtc;
    miscOutput = 0x63;
    sequencer = {0x03, 0x01, 0x0F, 0x00, 0x0E};
    graphics = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
    // An identity palette: attribute i selects colour i.
    for (int i = 0; i < 16; ++i) attribute[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    attribute[0x10] = 0x41;
    attribute[0x11] = 0x00;
    attribute[0x12] = 0x0F;
    attribute[0x13] = 0x00;
    attribute[0x14] = 0x00;
    attributeIndex = 0x20;
    if (clearMemory) {
        for (auto& plane : planes) std::fill(plane.begin(), plane.end(), 0);
        // The MCGA keeps its graphics memory apart from the planes, so both are cleared; otherwise
        // reads at A0000h would still give old bytes.
        if (adapter_ == Adapter::mcga) std::fill(mcgaGraphics_.begin(), mcgaGraphics_.end(), 0);
    }
    latched = {};
    chooseDirectRoutes();
}

// Copies glyphs into the font plane, past the map mask and the addressing mode. `glyphs` must hold
// count * height bytes. Each character has a slot of 32 bytes whatever its height: character 41h
// of block 1 lies at 4000h + 41h * 32 = 4820h.
void VideoAdapter::loadFont(const std::uint8_t* glyphs, int count, int firstCode, int height,
                            int block) {
    // Blocks 0 to 3 lie 16K apart, and blocks 4 to 7 fill the 8K gaps between them.
    static constexpr std::uint32_t kBlockOffset[8] = {0x0000, 0x4000, 0x8000, 0xC000,
                                                      0x2000, 0x6000, 0xA000, 0xE000};
    const std::uint32_t base = kBlockOffset[block & 7];
    ++writeGeneration_;
    for (int c = 0; c < count; ++c) {
        const std::uint32_t slot = base + static_cast<std::uint32_t>(firstCode + c) * 32;
        for (int line = 0; line < 32; ++line) {
            // The lines below the glyph are zeroed, so that nothing of a taller font loaded
            // earlier shows through.
            planes[2][(slot + static_cast<std::uint32_t>(line)) & 0xFFFF] =
                line < height ? glyphs[c * height + line] : 0;
        }
    }
}

// Programs the cell height and the number of the last displayed line, which is spread over two
// registers. For 25 rows of 16 lines that is 399, or 18Fh: 8Fh goes to register 12h, bit 8 to bit
// 1 of register 07h, and bit 9, here 0, to its bit 6. The other bits of the shared registers are
// kept.
void VideoAdapter::setCharHeight(int height, int rows) {
    ++writeGeneration_;
    crtc[0x09] = static_cast<std::uint8_t>((crtc[0x09] & 0xE0) | ((height - 1) & 0x1F));
    const int lastLine = rows * height - 1;
    crtc[0x12] = static_cast<std::uint8_t>(lastLine & 0xFF);
    crtc[0x07] = static_cast<std::uint8_t>((crtc[0x07] & ~0x42) | ((lastLine >> 7) & 0x02) |
                                           ((lastLine >> 3) & 0x40));
    // The cursor goes to the last two lines of the new cell.
    crtc[0x0A] = static_cast<std::uint8_t>((crtc[0x0A] & 0xE0) | ((height - 2) & 0x1F));
    crtc[0x0B] = static_cast<std::uint8_t>((crtc[0x0B] & 0xE0) | ((height - 1) & 0x1F));
}

// Fills the DAC for the mode: 256 entries for mode 13h, 16 for MCGA text, and 64 for text on the
// other adapters with a DAC, one for each 6-bit colour an attribute register can name. Entries
// beyond those keep what they held.
void VideoAdapter::loadDefaultPalette(bool monochrome, bool forMode13h) {
    if (!hasDac()) return;
    ++writeGeneration_;
    if (forMode13h) {
        // The BIOS's 256-colour default: 16 colours, a grey ramp, hue wheels, black.
        for (int i = 0; i < 16; ++i) {
            // The 16 text colours as 6-bit EGA colours: 6 becomes 14h, brown instead of dark
            // yellow, and 8 to 15 become 38h to 3Fh. Colour 9 is thus 39h, which gives red 21,
            // green 21 and blue 63.
            const int c = i == 6 ? 0x14 : (i < 8 ? i : i + 0x30);
            dac[static_cast<std::size_t>(i)] = {egaComponent(c, 2, 5), egaComponent(c, 1, 4),
                                                egaComponent(c, 0, 3)};
        }
        static constexpr std::uint8_t kGrey[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                                   28, 32, 36, 40, 45, 50, 56, 63};
        for (int i = 0; i < 16; ++i) {
            const std::uint8_t g = kGrey[i];
            dac[static_cast<std::size_t>(16 + i)] = {g, g, g};
        }
        static constexpr std::uint8_t kLevels[3][2] = {{0, 63}, {28, 63}, {45, 63}};
        static constexpr double kScale[3] = {1.0, 0.45, 0.26};
        // The first 32 entries are taken by the 16 colours and the greys. The loops add 3 * 3 * 24
        // = 216 more, up to entry 247, and the last eight are left for black.
        int index = 32;
        for (int intensity = 0; intensity < 3; ++intensity) {
            for (int saturation = 0; saturation < 3; ++saturation) {
                for (int hue = 0; hue < 24; ++hue) {
                    const double h = hue / 24.0 * 6.0;
                    const double lo = kLevels[saturation][0], hi = kLevels[saturation][1];
                    auto channel = [&](double offset) {
                        double x = std::fmod(h + offset, 6.0);
                        double v = x < 1 ? 1 : x < 2 ? 2 - x : x < 4 ? 0 : x < 5 ? x - 4 : 1;
                        return static_cast<std::uint8_t>(
                            std::lround((lo + (hi - lo) * v) * kScale[intensity]));
                    };
                    dac[static_cast<std::size_t>(index++)] = {channel(0), channel(4), channel(2)};
                }
            }
        }
        for (; index < 256; ++index) dac[static_cast<std::size_t>(index)] = {0, 0, 0};
        return;
    }
    if (adapter_ == Adapter::mcga) {
        // MCGA text: attributes index the DAC directly.
        for (int i = 0; i < 16; ++i) {
            const int c = i == 6 ? 0x14 : (i < 8 ? i : i + 0x30);
            dac[static_cast<std::size_t>(i)] = {egaComponent(c, 2, 5), egaComponent(c, 1, 4),
                                                egaComponent(c, 0, 3)};
        }
        return;
    }
    for (int i = 0; i < 64; ++i) {
        if (monochrome) {
            // Bits 3 and 4 decide the grey, matching the values programTextMode() puts in the
            // monochrome attribute registers: 08h and 10h give 42, 18h gives 63, and 00h is black.
            const std::uint8_t g = (i & 0x10) ? ((i & 0x08) ? 63 : 42) : ((i & 0x08) ? 42 : 0);
            dac[static_cast<std::size_t>(i)] = {g, g, g};
        } else {
            dac[static_cast<std::size_t>(i)] = {egaComponent(i, 2, 5), egaComponent(i, 1, 4),
                                                egaComponent(i, 0, 3)};
        }
    }
}

// The location is split over two registers, high byte first: 07D0h is stored as 07h and D0h.
void VideoAdapter::setCursorLocation(std::uint16_t location) {
    ++writeGeneration_;
    crtc[0x0E] = static_cast<std::uint8_t>(location >> 8);
    crtc[0x0F] = static_cast<std::uint8_t>(location & 0xFF);
}

// Bit 5 of the start register switches the cursor off. Both registers are written whole, so their
// other upper bits are cleared.
void VideoAdapter::setCursorShape(int startLine, int endLine, bool disabled) {
    ++writeGeneration_;
    crtc[0x0A] = static_cast<std::uint8_t>((disabled ? 0x20 : 0x00) | (startLine & 0x1F));
    crtc[0x0B] = static_cast<std::uint8_t>(endLine & 0x1F);
}

// This changes the registers alone; the picture follows when latchUpTo() next copies the start
// address.
void VideoAdapter::setStartAddress(std::uint16_t address) {
    ++writeGeneration_;
    crtc[0x0C] = static_cast<std::uint8_t>(address >> 8);
    crtc[0x0D] = static_cast<std::uint8_t>(address & 0xFF);
}

// Whether attribute bit 7 means blinking is kept in two places, bit 3 of the attribute mode
// register on EGA and VGA and bit 5 of the mode select register on MDA and CGA. Both are set, so
// the adapter need not be asked.
void VideoAdapter::setBlinkEnabled(bool blink) {
    ++writeGeneration_;
    attribute[0x10] = static_cast<std::uint8_t>((attribute[0x10] & ~0x08) | (blink ? 0x08 : 0x00));
    modeSelect = static_cast<std::uint8_t>((modeSelect & ~0x20) | (blink ? 0x20 : 0x00));
}

void VideoAdapter::setModeSelect(std::uint8_t value) {
    ++writeGeneration_;
    modeSelect = value;
}

// Chooses which of the font blocks filled by loadFont() the characters are drawn from; the fonts
// themselves stay where they are.
void VideoAdapter::selectCharacterMaps(std::uint8_t value) {
    ++writeGeneration_;
    sequencer[3] = value;
}

}  // namespace qx2
