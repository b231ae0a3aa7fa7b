// Start-up, the main loop and shutdown.
#include "program/program.h"

#include <cstdint>

#include "console/palette.h"
#include "console/screen_state.h"
#include "console/text.h"
#include "menus/menus.h"
#include "pictures/pictures.h"
#include "platform/platform.h"
#include "pointer/mouse.h"
#include "reader/reader.h"
#include "services/marquee.h"
#include "services/random.h"
#include "services/startup_flags.h"

namespace qx2 {
namespace {

// Runs the program from the command line to exit: programMain loads the articles, turns DESQview
// away, reads the one option, then calls startUp, mainLoop and shutDown in that order. startUp
// records the cursor shape and hooks the timer, and shutDown undoes both. The loop redraws the
// main screen and acts on one menu choice per pass. A break leaves by the shorter path in
// handleBreak.
constexpr const char* kDesqviewRefusal =
    "   Don't try to run this magazine under DesqView!\n"
    "   Change to \"pure\" DOS-mode and restart.\n";

constexpr const char* kHelpText =
    "\n"
    "   Type QX#2 /novga to force the magazine into non-vga mode.\n"
    "\n"
    "   If the computer hangs at startup without any options try /novga.\n"
    "   This makes the design much less fancier, but it still works.\n"
    "   We hope to solve this problem with older computers until next\n"
    "   issue. But consider the option of buying a new(er) computer.\n";

std::uint16_t startupCursorShape = 0;

bool desqviewPresent() {
    Regs r;
    r.ax = 0x2B01;
    r.cx = 0x4445;
    r.dx = 0x5351;
    platform::interrupt(0x21, r);
    return r.al() != 0xFF;
}

// Setting bit 5 folds capitals to lower case and leaves the slash as it is, so /NoVGA matches.
// Longer arguments fail on the length test in the loop, shorter ones such as /nov on the final
// comparison.
bool isNoVgaOption(const char* argument) {
    static constexpr char kOption[] = "/novga";
    std::size_t i = 0;
    for (; argument[i] != '\0'; ++i) {
        const auto folded = static_cast<char>(argument[i] | 0x20);
        if (i >= sizeof kOption - 1 || folded != kOption[i]) return false;
    }
    return i == sizeof kOption - 1;
}

bool egaColourDisplay() { return screenState.adapter >= EGA && screenState.colour == 1; }

void startUp() {
    detectDisplay();
    // Taken before any mode set below can change the shape.
    startupCursorShape = screenState.cursorShape;
    if (screenState.adapter >= EGA && screenState.mode == 3 && screenState.colour == 1) {
        if (noVga == 0) fadeOut();
    } else {
        setTextMode3();
        fadeInDone = 1;
        if (screenState.adapter >= EGA && screenState.colour == 1 && noVga == 0) {
            setTextPalette(textPalette);
        }
    }
    if (egaColourDisplay()) loadRomFontForAdapter();
    // Detected again, since the mode and the font may have changed since the first call.
    detectDisplay();
    disableBlink();
    linkMenuTables();
    installTimerHook();
}

void mainLoop() {
    for (;;) {
        drawMainScreen();
        marqueeEnabled = 1;
        const std::int16_t result =
            runMenus(&theMenuBar(), theMenuBarItems(), pullDownTable, pullDownItemTables);
        marqueeEnabled = 0;
        // Tested before the split, because 127 would otherwise read as menu 0, item 127.
        if (result == 127) return;
        // The high byte is the menu and the low byte the item: 0203h is item 3 of menu 2.
        const int menu = (result >> 8) & 0xFF;
        const int item = result & 0xFF;
        if (menu <= 3) {
            setMenuReopen(static_cast<std::int8_t>(menu));
            ArticleRecord* article = categoryEntry(menu, item);
            openArticle(article);
            runReader(article);
            // Copied after the reader returns, so they hold the pointer's last cell there.
            savedPointerX = mouseState.column;
            savedPointerY = mouseState.row;
            mouseReset();
        } else if (menu == 4) {
            setMenuReopen(4);
            showPicture(static_cast<std::uint8_t>(item));
        } else if (menu == 5) {
            return;
        }
    }
}

void shutDown() {
    removeTimerHook();
    mouseReset();
    if (egaColourDisplay() && noVga == 0) fadeOut();
    setTextMode3();
    // Comes last, because a BIOS mode set brings its own cursor shape.
    setCursorShape(startupCursorShape);
}

}  // namespace

void handleBreak() {
    // Done first, so that a second break cannot interrupt the clean-up.
    platform::ignoreBreak();
    mouseReset();
    setTextMode3();
    removeTimerHook();
    platform::exitProgram(0);
}

int programMain(int argc, const char* const* argv) {
    // The program image: the article records and their scrambled texts in memory.
    loadArticles();
    platform::setBreakHandler(handleBreak);
    if (desqviewPresent()) {
        teletypeString(kDesqviewRefusal);
        platform::exitProgram(1);
    }
    // Only the first argument is looked at; anything but /novga prints the help and exits with
    // code 0, while the DESQview refusal exits with 1.
    if (argc > 1) {
        if (isNoVgaOption(argv[1])) {
            noVga = 1;
        } else {
            teletypeString(kHelpText);
            platform::exitProgram(0);
        }
    }
    startUp();
    mainLoop();
    shutDown();
    platform::exitProgram(0);
}

void resetProgramState() {
    startupCursorShape = 0;
    resetStartupFlags();
    resetScreenState();
    resetRandom();
    resetMarqueeState();
    resetMouseState();
    resetMenuState();
    resetReaderState();
    resetPictureState();
}

}  // namespace qx2
