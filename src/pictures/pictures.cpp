// The picture file and the full-screen viewer.
#include "pictures/pictures.h"

#include "console/palette.h"
#include "console/screen_state.h"
#include "console/text.h"
#include "platform/platform.h"
#include "pointer/mouse.h"
#include "services/marquee.h"
#include "services/out_of_memory.h"
#include "services/startup_flags.h"

namespace qx2 {
namespace {

constexpr std::uint16_t kFrameBufferSegment = 0xA000;
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
// One pause for each of the 200 steps of the wipe, 1,000,000 busyWait units in all.
constexpr std::uint32_t kWipeStepPause = 5'000;

// Requested for each picture and released after it.
FarPtr paletteBuffer;
FarPtr pictureBuffer;

void setVideoMode(std::uint16_t mode) {
    Regs r;
    r.ax = mode;
    platform::interrupt(0x10, r);
}

// Fills the whole record from the file at the item's offset; false when the file is too short.
bool readPictureRecord(int handle, std::uint8_t item) {
    // Records follow each other without gaps, 768 + 64,000 = 64,768 bytes each, so picture 2
    // starts at 129,536. The pixel read relies on the file position the palette read leaves.
    platform::fileSeek(handle, static_cast<long>(item) * kPictureRecordSize, 0);
    if (platform::fileRead(handle, paletteBuffer, kPicturePaletteSize) != kPicturePaletteSize) {
        return false;
    }
    return platform::fileRead(handle, pictureBuffer, kPicturePixelCount) == kPicturePixelCount;
}

bool endsView(const MouseEvent& event) {
    return (event.events & (EV_LEFT_PRESSED | EV_RIGHT_PRESSED)) != 0;
}

// The key is only noticed, not read; the caller has to flush it. Mouse events other than a left or
// right press are taken and dropped.
void waitForKeyOrClick() {
    for (;;) {
        if (platform::keyWaiting()) return;
        if (mouseEventPending()) {
            MouseEvent event{};
            mouseGetEvent(&event);
            if (endsView(event)) return;
        }
    }
}

void loadPictureDac(FarPtr palette) {
    // Selects colour 0 once; the DAC moves to the next colour by itself after every three bytes,
    // so 768 writes fill all 256.
    platform::outPort(0x3C8, 0);
    for (std::uint16_t i = 0; i < kPicturePaletteSize; ++i) {
        platform::outPort(0x3C9, platform::peekByte(palette.segment,
                                                    static_cast<std::uint16_t>(palette.offset + i)));
    }
}

}  // namespace

void wipePicture() {
    for (int k = 0; k < kScreenHeight; ++k) {
        // Step 0 clears the left half of row 199 from offset 63,680 and the right half of row 0
        // from offset 160; after step 199 both halves are gone.
        const auto bottomUp = static_cast<std::uint16_t>((kScreenHeight - 1 - k) * kScreenWidth);
        const auto topDown =
            static_cast<std::uint16_t>(k * kScreenWidth + kScreenWidth / 2);
        platform::fillMemory(FarPtr{bottomUp, kFrameBufferSegment}, 0, kScreenWidth / 2);
        platform::fillMemory(FarPtr{topDown, kFrameBufferSegment}, 0, kScreenWidth / 2);
        platform::busyWait(kWipeStepPause);
    }
}

void viewPicture(FarPtr pixels, FarPtr palette) {
    if (screenState.adapter != VGA || screenState.colour == 0) return;
    setVideoMode(0x0013);
    // Loaded before the pixels, so that the picture never shows in the mode's default colours.
    loadPictureDac(palette);
    platform::copyWithin(FarPtr{0, kFrameBufferSegment}, pixels, kPicturePixelCount);
    // A key typed earlier would end the view at once; the second flush keeps the ending key from
    // whatever reads the keyboard next.
    flushKeyboard();
    waitForKeyOrClick();
    flushKeyboard();
    wipePicture();
    setVideoMode(0x0003);
    Regs r;
    // Setting the mode turns blinking on; this BIOS call makes attribute bit 7 mean a bright
    // background again.
    r.ax = 0x1003;
    r.bx = 0x0000;
    platform::interrupt(0x10, r);
}

void showPicture(std::uint8_t item) {
    mouseInit();
    paletteBuffer = platform::heapAllocate(kPicturePaletteSize);
    if (paletteBuffer.isNull()) outOfMemory();
    pictureBuffer = platform::heapAllocate(kPicturePixelCount);
    if (pictureBuffer.isNull()) outOfMemory();

    const int handle = platform::fileOpen(platform::dataFilePath("vga.dat"),
                                          platform::kOpenReadOnly | platform::kOpenBinary);
    if (handle >= 0) {
        const bool complete = readPictureRecord(handle, item);
        platform::fileClose(handle);
        if (complete) viewPicture(pictureBuffer, paletteBuffer);
    }

    // Reached with or without a picture shown, so a missing or short file still gets the buffers
    // released and the text display set up again.
    platform::heapRelease(paletteBuffer);
    platform::heapRelease(pictureBuffer);
    paletteBuffer = FarPtr{};
    pictureBuffer = FarPtr{};
    mouseReset();
    if (screenState.adapter >= EGA && screenState.colour == 1) loadRomFontForAdapter();
    // Runs before the palette test below, which depends on the adapter.
    detectDisplay();
    if (screenState.adapter == VGA && noVga == 0) setTextPalette(textPalette);
}

// Only forgets the references, releasing nothing; showPicture has released and cleared its own by
// the time it returns.
void resetPictureState() {
    paletteBuffer = FarPtr{};
    pictureBuffer = FarPtr{};
}

}  // namespace qx2
