/*
 * Sets and fades the sixteen text colours by programming the DAC through its I/O ports. No copy of
 * the current colours is kept: each fade step reads them back from the DAC, moves them by one and
 * writes them again, so a fade starts from whatever is showing.
 */
#include "console/palette.h"

#include "console/delay.h"
#include "console/retrace.h"
#include "platform/platform.h"

namespace qx2 {

// Text colour to DAC register: colour 6 uses register 20, and colours 8 to 15 use 56 to 63.
const std::uint8_t dacIndexTable[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

const std::uint8_t textPalette[48] = {
    0,  0,  0,  0,  0,  26, 0,  30, 0,  0,  36, 36, 30, 0,  0,  30, 0,  30, 17, 17, 17, 30, 30, 30,
    17, 17, 17, 20, 20, 43, 15, 60, 15, 15, 50, 50, 50, 16, 16, 50, 10, 50, 60, 60, 10, 55, 55, 55,
};

namespace {

void readDac(std::uint8_t index, std::uint8_t rgb[3]) {
    platform::outPort(0x3C7, index);
    for (int c = 0; c < 3; ++c) rgb[c] = platform::inPort(0x3C9);
}

void writeDac(std::uint8_t index, const std::uint8_t rgb[3]) {
    platform::outPort(0x3C8, index);
    for (int c = 0; c < 3; ++c) platform::outPort(0x3C9, rgb[c]);
}

}  // namespace

void fadeIn(const std::uint8_t* target) {
    // Components are six bits wide, so 63 single steps reach any target: 26 is reached from black
    // on pass 26 and then holds. Components already above the target are not lowered.
    for (int step = 0; step < 63; ++step) {
        for (int i = 0; i < 16; ++i) {
            std::uint8_t rgb[3];
            readDac(dacIndexTable[i], rgb);
            for (int c = 0; c < 3; ++c) {
                if (target[3 * i + c] > rgb[c]) ++rgb[c];
            }
            writeDac(dacIndexTable[i], rgb);
        }
        waitUntilRetrace();
        delayMs(25);
    }
}

void fadeOut() {
    for (int step = 0; step < 63; ++step) {
        for (int i = 0; i < 16; ++i) {
            std::uint8_t rgb[3];
            readDac(dacIndexTable[i], rgb);
            for (int c = 0; c < 3; ++c) {
                if (rgb[c] > 0) --rgb[c];
            }
            writeDac(dacIndexTable[i], rgb);
        }
        delayMs(17);
        waitUntilRetrace();
    }
}

void setTextPalette(const std::uint8_t* palette) {
    for (int i = 0; i < 16; ++i) writeDac(dacIndexTable[i], &palette[3 * i]);
}

void blackOut() {
    static constexpr std::uint8_t kBlack[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i) writeDac(dacIndexTable[i], kBlack);
}

}  // namespace qx2
