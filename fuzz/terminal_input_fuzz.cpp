// The terminal's input parser: any bytes give events whose numbers stay within bounds, and the
// same events whether they arrive in one read, in two split at any point, or a byte at a time.
// The input's first byte says whether mouse reports carry pixels (bit 0) and whether characters
// with the eighth bit set are Alt (bit 1).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "frontends/terminal/input_parser.h"
#include "fuzz_support.h"

namespace {

using qx2::terminal::InputEvent;
using qx2::terminal::InputParser;

constexpr int kTimeout = 50;
constexpr std::uint64_t kStart = 1000;
// Splitting is tried at every point of inputs up to this size (the work grows with its square).
constexpr std::size_t kMaxSplitSize = 512;

std::vector<InputEvent> parse(const std::vector<std::string_view>& reads, bool pixels, bool meta) {
    InputParser parser(kTimeout);
    parser.setPixelMouse(pixels);
    parser.setEighthBitIsMeta(meta);
    for (const std::string_view bytes : reads) parser.feed(bytes, kStart);
    parser.expire(kStart + kTimeout);
    if (parser.deadline()) qx2::fuzz::fail("something still pending after the timeout");
    return parser.take();
}

void checkBounds(const InputEvent& event) {
    const auto within = [](int value, int most) { return value >= 0 && value <= most; };
    switch (event.type) {
        case InputEvent::Type::mouse:
            if (!within(event.x, 65534) || !within(event.y, 65534) || event.buttons > 7) {
                qx2::fuzz::fail("a mouse event out of bounds");
            }
            break;
        case InputEvent::Type::cellSize:
            if (!within(event.x, 65535) || !within(event.y, 65535)) qx2::fuzz::fail("a cell size out of bounds");
            break;
        case InputEvent::Type::modeReport:
            if (!within(event.mode, 65535) || !within(event.value, 65535)) qx2::fuzz::fail("a mode report out of bounds");
            break;
        case InputEvent::Type::key:
        case InputEvent::Type::ctrlBreak:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool pixels = (data[0] & 1) != 0;
    const bool meta = (data[0] & 2) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<InputEvent> whole = parse({bytes}, pixels, meta);
    for (const InputEvent& event : whole) checkBounds(event);
    if (bytes.size() > kMaxSplitSize) return 0;
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        if (parse({bytes.substr(0, cut), bytes.substr(cut)}, pixels, meta) != whole) {
            qx2::fuzz::fail("a split read gives other events");
        }
    }
    std::vector<std::string_view> single;
    for (std::size_t i = 0; i < bytes.size(); ++i) single.push_back(bytes.substr(i, 1));
    if (parse(single, pixels, meta) != whole) qx2::fuzz::fail("a byte at a time gives other events");
    return 0;
}
