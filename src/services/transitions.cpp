// The exit transitions: the reader's screen gives way to the main screen image by hardware
// scrolling in text mode, either panned sideways across a 160-column screen or scrolled down
// from a second page. Only CRT and attribute controller registers change; the scan-out does the
// rest.
#include "services/transitions.h"

#include "console/retrace.h"
#include "console/screen_state.h"
#include "console/text.h"
#include "content/content_data.h"
#include "platform/bios_data.h"
#include "platform/platform.h"
#include "pointer/mouse.h"
#include "services/random.h"

namespace qx2 {
namespace {

constexpr std::uint16_t kColourCrtc = 0x3D4;
constexpr std::uint16_t kColourStatus = kColourStatusPort;
constexpr std::uint16_t kAttributeController = 0x3C0;

constexpr std::uint8_t kPresetRowScan = 0x08;
constexpr std::uint8_t kStartAddressHigh = 0x0C;
constexpr std::uint8_t kStartAddressLow = 0x0D;
constexpr std::uint8_t kOffset = 0x13;
// Horizontal pel panning (13h) with bit 5 set, so the display stays on.
constexpr std::uint8_t kPelPanningIndex = 0x33;

constexpr int kRowBytes = 160;
constexpr int kWideRowBytes = 320;
constexpr int kRows = 25;
constexpr std::uint16_t kPageBytes = 4000;

constexpr std::uint32_t kPanStepPause = 2'000;
constexpr std::uint32_t kScrollStepPause = 1'000;
constexpr std::uint32_t kPageSwitchPause = 60'000;

std::uint16_t biosCrtcPort() { return platform::peekWord(bda::kSegment, bda::kCrtcPort); }
std::uint16_t biosStatusPort() { return static_cast<std::uint16_t>(biosCrtcPort() + 6); }

void writeCrtc(std::uint16_t port, std::uint8_t index, std::uint8_t value) {
    platform::outPortWord(port, makeWord(value, index));
}

void writeStartAddress(std::uint16_t port, std::uint16_t address) {
    writeCrtc(port, kStartAddressHigh, highByte(address));
    writeCrtc(port, kStartAddressLow, lowByte(address));
}

// The attribute controller's flip-flop must be in the index state: the status read of the
// preceding retrace wait has put it there.
void writePelPanning(std::uint8_t value) {
    platform::outPort(kAttributeController, kPelPanningIndex);
    platform::outPort(kAttributeController, value);
}

FarPtr videoAt(std::uint16_t offset) { return FarPtr{offset, screenState.videoSegment}; }

// A cell 9 dots wide shows unshifted at panning value 8; an 8-dot cell at 0.
std::uint8_t neutralPanning() {
    const bool nineDotCells = platform::peekByte(bda::kSegment, bda::kVideoMode) == 7 ||
                              (platform::peekByte(bda::kSegment, bda::kVgaFlags) & 1) != 0;
    return nineDotCells ? 8 : 0;
}

}  // namespace

void setLogicalScreen(std::uint8_t columns, std::uint8_t rows) {
    platform::pokeByte(bda::kSegment, bda::kColumns, columns);
    platform::pokeByte(bda::kSegment, bda::kRows, static_cast<std::uint8_t>(rows - 1));
    platform::pokeWord(bda::kSegment, bda::kPageSize, static_cast<std::uint16_t>(columns * rows));
    const std::uint16_t crtc = biosCrtcPort();
    waitForRetrace(static_cast<std::uint16_t>(crtc + 6));
    writeCrtc(crtc, kOffset, static_cast<std::uint8_t>(columns / 2));
}

void resetDisplayOrigin() {
    const std::uint16_t crtc = biosCrtcPort();
    const auto status = static_cast<std::uint16_t>(crtc + 6);

    waitWhileRetrace(status);
    platform::disableInterrupts();
    writeStartAddress(crtc, 0);
    platform::enableInterrupts();

    waitWhileRetrace(status);
    platform::disableInterrupts();
    writeCrtc(crtc, kPresetRowScan, 0);
    writePelPanning(neutralPanning());
    platform::enableInterrupts();
}

void slideSideways() {
    setLogicalScreen(160, static_cast<std::uint8_t>(screenState.lastRow + 1));

    // Page 0 into the left halves, bottom row first, so no row is overwritten before it moved.
    for (int row = kRows - 1; row >= 0; --row) {
        platform::copyWithin(videoAt(static_cast<std::uint16_t>(row * kWideRowBytes)),
                             videoAt(static_cast<std::uint16_t>(row * kRowBytes)), kRowBytes);
    }
    for (int row = 0; row < kRows; ++row) {
        platform::copyToMemory(videoAt(static_cast<std::uint16_t>(row * kWideRowBytes + kRowBytes)),
                               &content::kMainScreenImage[row * kRowBytes], kRowBytes);
    }

    // 81 start addresses of 9 pel steps each: one character cell at a time to the right half.
    for (std::uint16_t start = 0; start <= 80; ++start) {
        waitWhileRetrace(biosStatusPort());
        platform::disableInterrupts();
        writeStartAddress(biosCrtcPort(), start);
        platform::enableInterrupts();
        for (std::uint8_t pel = 0; pel <= 8; ++pel) {
            waitWhileRetrace(kColourStatus);
            platform::busyWait(kPanStepPause);
            platform::disableInterrupts();
            writeCrtc(kColourCrtc, kPresetRowScan, 0);
            writePelPanning(pel);
            platform::enableInterrupts();
        }
    }

    setLogicalScreen(80, 25);
    copyScreen(content::kMainScreenImage);
}

void slideDown() {
    setLogicalScreen(80, static_cast<std::uint8_t>(2 * (screenState.lastRow + 1)));
    platform::copyWithin(videoAt(kPageBytes), videoAt(0), kPageBytes);

    // Show page 1, which looks the same, while page 0 takes the main screen image.
    platform::disableInterrupts();
    writeStartAddress(biosCrtcPort(), kPageBytes / 2);
    platform::busyWait(kPageSwitchPause);
    platform::enableInterrupts();
    copyScreen(content::kMainScreenImage);

    // Row by row and scan line by scan line upwards, so the image slides down into view.
    const std::uint8_t charHeight = platform::peekByte(bda::kSegment, bda::kCharHeight);
    for (int start = 24 * 80; start >= 0; start -= 80) {
        waitForRetrace(biosStatusPort());
        platform::disableInterrupts();
        writeStartAddress(biosCrtcPort(), static_cast<std::uint16_t>(start));
        platform::enableInterrupts();
        for (int scanLine = charHeight - 1; scanLine >= 0; --scanLine) {
            waitWhileRetrace(kColourStatus);
            platform::busyWait(kScrollStepPause);
            platform::disableInterrupts();
            writeCrtc(kColourCrtc, kPresetRowScan, static_cast<std::uint8_t>(scanLine));
            writePelPanning(0);
            platform::enableInterrupts();
        }
    }

    setLogicalScreen(80, 25);
}

void exitTransition() {
    mouseHide();
    if (screenState.adapter < EGA || screenState.colour == 0) return;
    if (nextRandom() % 3 == 1) {
        slideSideways();
    } else {
        slideDown();
    }
    resetDisplayOrigin();
}

}  // namespace qx2
