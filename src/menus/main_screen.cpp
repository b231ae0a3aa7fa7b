// The main screen behind the menus: the logo image with the title row, the bar row and
// the status line drawn over it.
#include "console/palette.h"
#include "console/screen_state.h"
#include "console/text.h"
#include "content/content_data.h"
#include "menus/menu_tables.h"
#include "menus/menus.h"
#include "platform/platform.h"
#include "services/startup_flags.h"

namespace qx2 {
namespace {

constexpr std::uint8_t kLowerHalf = 0xDC;
constexpr std::uint8_t kUpperHalf = 0xDF;
constexpr std::uint8_t kFrameShade = 0x08;
// Bit 7 of a text attribute means either blinking or a bright background, depending on the
// display's mode; the title relies on the disableBlink call that ends drawMainScreen.
constexpr std::uint8_t kTitleAttr = 0x8F;

// Writes straight to screen memory, two bytes a cell, and leaves the cursor where it is. Row 24
// starts at byte 24 * 160 = 3840.
void fillRow(int row, std::uint8_t character, std::uint8_t attribute) {
    const std::uint16_t cell = makeWord(attribute, character);
    for (int column = 0; column < 80; ++column) {
        platform::pokeWord(screenState.screen.segment,
                           static_cast<std::uint16_t>(screenState.screen.offset +
                                                      (row * 80 + column) * 2),
                           cell);
    }
}

}  // namespace

// The menu tables must be loaded first, since the colours come from them. The image goes down
// before the rows, which would otherwise be overwritten.
void drawMainScreen() {
    // The bar and status-line colours follow the Info pull-down's.
    const PullDown& info = thePullDowns()[0];
    const std::uint8_t barAttr = info.normalAttr;
    // Bar background with the highlight's background as foreground: 0x1F and 0x70 give 0x17.
    const auto shadeAttr =
        static_cast<std::uint8_t>((info.normalAttr & 0xF0) | (info.highlightAttr >> 4));

    if (fadeInDone == 0 && noVga == 0) blackOut();
    setCursorShape(0x2000);
    copyScreen(content::kMainScreenImage);

    fillRow(2, kUpperHalf, kFrameShade);
    fillRow(0, kLowerHalf, kFrameShade);
    fillRow(1, ' ', barAttr);
    fillRow(24, kUpperHalf, kFrameShade);
    fillRow(22, kLowerHalf, kFrameShade);

    setCursor(23, 0);
    writeCells(' ', barAttr, screenState.columns);
    // Three shade cells lead up to column 21, where the description starts; the mirrored three
    // follow its last cell, at column 61 for a width of 40.
    setCursor(23, 18);
    writeString("\xB0\xB1\xB2", shadeAttr);
    setCursor(23, 21);
    writeCells(' ', info.descAttr, info.descWidth);
    setCursor(23, 21 + info.descWidth);
    writeString("\xB2\xB1\xB0", shadeAttr);

    setCursor(0, 26);
    writeString(" Hollow Lantern #2 ", kTitleAttr);

    disableBlink();
}

}  // namespace qx2
