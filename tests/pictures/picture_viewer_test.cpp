// The picture viewer: which record of the picture file is shown, the silent ways out, the text
// display put back afterwards, what ends the viewing, the wipe and "Out of Memory!".
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "console/palette.h"
#include "console/screen_state.h"
#include "display_bench.h"
#include "pictures/pictures.h"
#include "platform/bios_data.h"
#include "pointer/mouse.h"
#include "services/marquee.h"
#include "services/startup_flags.h"

namespace qx2 {
namespace {

using pictures_test::DisplayBench;
using pictures_test::WatchingHost;

// Runs the picture viewer on a virtual PC with a computed picture file and judges it from the
// machine's side: video memory, colour registers, open files, heap and BIOS data. PictureDirectory
// makes a scratch directory current and writes the file there, so it has to be set up before the
// viewer is called. ViewingRun then wraps one showPicture call, sampling the machine as it runs
// and feeding it input whenever it waits. The expected bytes come from the functions that filled
// the file. The wipe and the failing buffer requests are tested without ViewingRun.
constexpr std::uint32_t kFrameBuffer = 0xA0000;

// Record n of the test file: a palette and pixels of its own, no pixel 0, so that a shown
// picture names the record it came from and the wipe shows where it has been.
std::uint8_t paletteByte(int record, int i) { return static_cast<std::uint8_t>((i + 5 * record) % 64); }
// The remainder is 0 to 254, so the added 1 keeps each pixel between 1 and 255. The row number i /
// 320 shifts each row a little further: in record 0, pixel 0 is 1 and pixel 320 is 1 + 2241 % 255
// = 202. Record 1 starts with 14.
std::uint8_t pixelByte(int record, int i) {
    return static_cast<std::uint8_t>(1 + (i * 7 + record * 13 + i / 320) % 255);
}

// A record is the palette followed directly by the pixels. recordPalette and recordPixels split it
// at the same place.
std::vector<std::uint8_t> recordBytes(int record) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kPictureRecordSize));
    for (int i = 0; i < kPicturePaletteSize; ++i) bytes[static_cast<std::size_t>(i)] = paletteByte(record, i);
    for (int i = 0; i < kPicturePixelCount; ++i) {
        bytes[static_cast<std::size_t>(kPicturePaletteSize + i)] = pixelByte(record, i);
    }
    return bytes;
}

// A scratch directory made the current one, holding "vga.dat" when a test writes it.
class PictureDirectory {
public:
    // The old directory is noted in the initialiser, before the body changes it. Process number
    // and test name keep tests running side by side apart, and the first remove_all clears what an
    // aborted run may have left under the same name.
    PictureDirectory() : previous_(std::filesystem::current_path()) {
        path_ = std::filesystem::temp_directory_path() /
                ("qx2-pictures-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        std::filesystem::current_path(path_);
    }
    // Goes back first, because some systems refuse to remove a directory that is still the current
    // one.
    ~PictureDirectory() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path_);
    }
    // A copy would remove the same directory a second time, while the other object may still be
    // using it.
    PictureDirectory(const PictureDirectory&) = delete;
    PictureDirectory& operator=(const PictureDirectory&) = delete;

    // `records` whole records, then the first `tailBytes` bytes of the next one.
    void writePictureFile(int records, std::size_t tailBytes = 0) const {
        std::ofstream out(path_ / "vga.dat", std::ios::binary);
        // The loop runs one round beyond the whole records to write the tail. writePictureFile(2,
        // 500) writes records 0 and 1 and then 500 bytes of record 2; with the default of 0 the
        // last round writes nothing. tailBytes must not exceed the size of a record.
        for (int n = 0; n <= records; ++n) {
            const std::vector<std::uint8_t> bytes = recordBytes(n);
            const std::size_t count = n < records ? bytes.size() : tailBytes;
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(count));
        }
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

void pressEsc(Machine& machine) { machine.pressKey(0x01, 0x1B); }

// One showPicture call watched from outside. Once the picture is up, the viewer asks for input
// once in the keyboard flush before its wait, once per pass of the wait, and once more in the
// flush after it. The host answers the first request with a look at the screen and each later
// one with the next step of its script, so a view that ends on its last step, and not before,
// has asked exactly steps + 2 times.
struct ViewingRun {
    std::vector<std::function<void(Machine&)>> steps;
    std::function<void(Machine&)> whileFileOpen;  // once, at the first sample with the file open

    int inViewRequests = 0;
    int stepsPlayed = 0;
    int maxOpenFiles = 0;
    bool sawGraphicsMode = false;
    bool rescued = false;
    std::vector<std::uint8_t> shownPixels;
    std::vector<std::uint8_t> shownPalette;

    // With the single step pressEsc the requests are: 1 the look at the screen, 2 the Esc, 3 the
    // flush afterwards, which makes 1 + 2. A view that ends early leaves the count or the steps
    // short, and one that goes on too long makes the count too high or sets `rescued`.
    bool endedOnLastStep() const {
        return !rescued && stepsPlayed == static_cast<int>(steps.size()) &&
               inViewRequests == static_cast<int>(steps.size()) + 2;
    }

    void run(Machine& machine, std::uint8_t item) {
        WatchingHost host;
        // Nanoseconds, a tenth of WatchingHost's default. maxOpenFiles and whileFileOpen work only
        // if a sample falls into the short time the file is open.
        host.interval = 5'000;
        bool fileHookDone = false;
        host.onSample = [&](Machine& m) {
            maxOpenFiles = std::max(maxOpenFiles, m.openFileCount());
            if (!fileHookDone && m.openFileCount() > 0 && whileFileOpen) {
                // Set before the call, so the hook runs for one sample only although the file
                // stays open over further ones.
                fileHookDone = true;
                whileFileOpen(m);
            }
            if (m.video().mode13h) sawGraphicsMode = true;
        };
        host.onIdle = [&](Machine& m) {
            // Requests made in text mode, before the picture or after it, are neither counted nor
            // answered, so the numbers cover the view alone.
            if (!m.video().mode13h) return;
            ++inViewRequests;
            if (inViewRequests == 1) {
                // The first request comes after the picture is complete and before any step could
                // end the view, so this is the moment to copy the screen.
                capture(m);
            } else if (stepsPlayed < static_cast<int>(steps.size())) {
                steps[static_cast<std::size_t>(stepsPlayed++)](m);
            } else if (inViewRequests > static_cast<int>(steps.size()) + 8 && inViewRequests % 2 == 0) {
                // The view outlived its script: end it (every other request, so that the
                // keyboard flush cannot swallow every key).
                rescued = true;
                pressEsc(m);
            }
        };
        host.attach(machine);
        showPicture(item);
        // The machine holds a pointer to the player inside `host`, which goes away when this
        // function returns.
        machine.setHost(nullptr);
    }

    void capture(Machine& m) {
        shownPixels.resize(kPicturePixelCount);
        for (std::uint32_t i = 0; i < kPicturePixelCount; ++i) shownPixels[i] = m.readByte(kFrameBuffer + i);
        shownPalette.resize(kPicturePaletteSize);
        // The colour registers are stored as three components per colour, the palette as a plain
        // run of bytes: byte 5 is component 2 of colour 1.
        for (std::size_t i = 0; i < kPicturePaletteSize; ++i) shownPalette[i] = m.video().dac[i / 3][i % 3];
    }
};

std::vector<std::uint8_t> recordPixels(int record) {
    const std::vector<std::uint8_t> bytes = recordBytes(record);
    return {bytes.begin() + kPicturePaletteSize, bytes.end()};
}
std::vector<std::uint8_t> recordPalette(int record) {
    const std::vector<std::uint8_t> bytes = recordBytes(record);
    return {bytes.begin(), bytes.begin() + kPicturePaletteSize};
}

// The text state the menus expect after a picture.
void expectTextStateBack(const Machine& machine) {
    EXPECT_FALSE(machine.video().mode13h);
    EXPECT_EQ(machine.bdaByte(bda::kVideoMode), 3);
    EXPECT_EQ(machine.video().attribute[0x10] & 0x08, 0) << "attribute bit 7 must be bright background";
    EXPECT_EQ(screenState.lastRow, 24);
    EXPECT_EQ(machine.openFileCount(), 0);
    EXPECT_EQ(machine.heapInUse(), 0u);
    EXPECT_FALSE(machine.mouseHandlerInstalled());
}

TEST(ShowPicture, EachItemShowsTheRecordAtItsOffset) {
    PictureDirectory directory;
    directory.writePictureFile(7);
    // All seven items are shown on one machine, so each view also has to cope with the state the
    // one before it left behind.
    DisplayBench pc(Adapter::vga);
    for (int item = 0; item < 7; ++item) {
        SCOPED_TRACE("item " + std::to_string(item));
        ViewingRun view;
        // A single Esc is the whole script: it ends the view at the second request.
        view.steps = {pressEsc};
        view.run(pc.machine, static_cast<std::uint8_t>(item));
        ASSERT_TRUE(view.endedOnLastStep()) << view.inViewRequests << " requests";
        EXPECT_EQ(view.shownPixels, recordPixels(item));
        EXPECT_EQ(view.shownPalette, recordPalette(item));
        expectTextStateBack(pc.machine);
    }
}

TEST(ShowPicture, WithoutThePictureFileNothingChanges) {
    PictureDirectory directory;
    DisplayBench pc(Adapter::vga);
    // Marks the cell in row 12, column 40, at byte 2000 of the text screen. Setting a video mode
    // would clear it, so finding it afterwards shows that none was set.
    pc.machine.writeByte(pc.textBase() + 2 * (12 * 80 + 40), 'Q');
    pc.machine.writeByte(pc.textBase() + 2 * (12 * 80 + 40) + 1, 0x4E);

    ViewingRun view;
    // The run has no steps, because without a picture the viewer must come back without waiting
    // for input.
    view.run(pc.machine, 0);

    EXPECT_FALSE(view.sawGraphicsMode);
    EXPECT_EQ(view.inViewRequests, 0);
    // No mode was set: the text screen is still there.
    EXPECT_EQ(pc.textMemory(2 * (12 * 80 + 40), 2), (std::vector<std::uint8_t>{'Q', 0x4E}));
    EXPECT_EQ(pc.machine.openFileCount(), 0);
    EXPECT_EQ(pc.machine.heapInUse(), 0u);
}

TEST(ShowPicture, AThreeRecordFileShowsItsThreeAndIgnoresTheRest) {
    PictureDirectory directory;
    directory.writePictureFile(3);
    DisplayBench pc(Adapter::vga);

    // 30 rounds of 4 items make 120 calls on one machine, so a file or buffer kept by each call
    // would add up and show in the counts.
    for (int round = 0; round < 30; ++round) {
        for (int item = 3; item < 7; ++item) {
            ViewingRun view;
            view.run(pc.machine, static_cast<std::uint8_t>(item));
            ASSERT_FALSE(view.sawGraphicsMode) << "item " << item << ", round " << round;
            // The absence of records 3 to 6 is noticed only after opening the file, unlike in the
            // test above, where there is no file to open.
            ASSERT_EQ(view.maxOpenFiles, 1) << "the file is opened for every choice";
            ASSERT_EQ(pc.machine.openFileCount(), 0);
        }
    }
    EXPECT_EQ(pc.machine.heapInUse(), 0u);

    // The items that do exist must still work on the same machine after all the vain attempts.
    for (int item = 0; item < 3; ++item) {
        SCOPED_TRACE("item " + std::to_string(item));
        ViewingRun view;
        view.steps = {pressEsc};
        view.run(pc.machine, static_cast<std::uint8_t>(item));
        EXPECT_EQ(view.shownPixels, recordPixels(item));
        expectTextStateBack(pc.machine);
    }
}

TEST(ShowPicture, AShortLastRecordIsNotShown) {
    struct Case {
        const char* name;
        std::size_t tailBytes;
    };
    // One tail ends inside the palette, the other one byte before the record is complete, so both
    // reads have to be checked for their full length.
    const Case cases[] = {
        {"palette cut short", 500},
        {"palette whole, pixels one byte short", kPicturePaletteSize + kPicturePixelCount - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made afresh for each case. The directory's name is the same each time, and the
        // destructor removes it at the end of a round before the next one creates it.
        PictureDirectory directory;
        directory.writePictureFile(2, c.tailBytes);
        DisplayBench pc(Adapter::vga);
        ViewingRun view;
        // Item 2 is the third record, the one that is cut short after two whole ones.
        view.run(pc.machine, 2);
        EXPECT_FALSE(view.sawGraphicsMode);
        EXPECT_EQ(view.maxOpenFiles, 1);
        EXPECT_EQ(pc.machine.openFileCount(), 0);
        EXPECT_EQ(pc.machine.heapInUse(), 0u);
    }
}

TEST(ShowPicture, EgaAndMcgaReadTheFileShowNothingAndReloadTheFont) {
    for (const Adapter adapter : {Adapter::ega, Adapter::mcga}) {
        SCOPED_TRACE(std::string(adapterName(adapter)));
        PictureDirectory directory;
        directory.writePictureFile(7);
        DisplayBench pc(adapter);
        // Block 0 of font memory (plane 2) as the BIOS loaded it, then scribbled over.
        auto& fontPlane = pc.machine.video().planes[2];
        // A copy, while fontPlane refers to the machine's live memory: 256 characters of 32 bytes
        // each. Overwriting the plane with 0xA5 makes sure that a match at the end can only come
        // from a fresh load.
        const std::vector<std::uint8_t> romFont(fontPlane.begin(), fontPlane.begin() + 256 * 32);
        std::fill(fontPlane.begin(), fontPlane.begin() + 256 * 32, std::uint8_t{0xA5});

        ViewingRun view;
        view.run(pc.machine, 4);

        // Shows that the file was really opened on these adapters too, and that the way out was
        // not taken before that.
        EXPECT_EQ(view.maxOpenFiles, 1);
        EXPECT_FALSE(view.sawGraphicsMode);
        EXPECT_TRUE(std::equal(romFont.begin(), romFont.end(), fontPlane.begin()));
        EXPECT_EQ(screenState.lastRow, 24);
        EXPECT_EQ(pc.machine.openFileCount(), 0);
        EXPECT_EQ(pc.machine.heapInUse(), 0u);
    }
}

TEST(ShowPicture, TextColoursAfterAPictureFollowTheNoVgaOption) {
    PictureDirectory directory;
    directory.writePictureFile(1);
    for (const std::uint16_t option : {std::uint16_t{0}, std::uint16_t{1}}) {
        SCOPED_TRACE("noVga " + std::to_string(option));
        DisplayBench pc(Adapter::vga);
        // Taken as a copy before the picture replaces the colours, to have something to compare
        // with when the option is 1.
        const auto biosDac = pc.machine.video().dac;
        noVga = option;

        ViewingRun view;
        view.steps = {pressEsc};
        view.run(pc.machine, 0);
        ASSERT_EQ(view.shownPixels, recordPixels(0));

        for (int i = 0; i < 16; ++i) {
            // A text colour reaches its colour register through dacIndexTable, so colour i is
            // looked up there and not at register i. With the option at 0 the program's own text
            // palette must be loaded; with 1 the registers must hold what they held before the
            // picture.
            const auto& entry = pc.machine.video().dac[dacIndexTable[i]];
            if (option == 0) {
                EXPECT_EQ(entry[0], textPalette[3 * i]) << "colour " << i;
                EXPECT_EQ(entry[1], textPalette[3 * i + 1]) << "colour " << i;
                EXPECT_EQ(entry[2], textPalette[3 * i + 2]) << "colour " << i;
            } else {
                EXPECT_EQ(entry, biosDac[dacIndexTable[i]]) << "colour " << i;
            }
        }
    }
}

TEST(ShowPicture, OnlyAKeyOrTheLeftOrRightButtonEndsTheView) {
    const auto move = [](int x, int y) { return [x, y](Machine& m) { m.moveMouse(x, y); }; };
    // Bit 0 is the left button, bit 1 the right and bit 2 the middle one, so buttons(4) presses
    // the middle button and buttons(0) lets go of all.
    const auto buttons = [](std::uint8_t held) {
        return [held](Machine& m) { m.setMouseButtons(held); };
    };
    struct Case {
        const char* name;
        std::uint8_t heldBefore;
        bool keyWhileReading;
        std::vector<std::function<void(Machine&)>> steps;
    };
    // Each case puts the input that ends the view last. If an earlier step ended it, the remaining
    // steps would not be played and endedOnLastStep would fail. The last case also starts with the
    // left button down, so a button that was held all along must not count as a press.
    const Case cases[] = {
        {"a key", 0, false, {pressEsc}},
        {"the left button", 0, false, {buttons(1)}},
        {"the right button", 0, false, {buttons(2)}},
        {"a key pressed while the file is read is thrown away", 0, true, {move(40, 40), pressEsc}},
        {"moves, the middle button and a release go by", 1, false,
         {move(100, 50), buttons(0), move(300, 150), buttons(4), buttons(0), move(8, 8), buttons(2)}},
    };
    PictureDirectory directory;
    directory.writePictureFile(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayBench pc(Adapter::vga);
        pc.machine.setMouseButtons(c.heldBefore);
        pc.machine.enter(0);

        ViewingRun view;
        view.steps = c.steps;
        // The key arrives before the picture is up, so the flush ahead of the wait has to remove
        // it. If it survived, it would end the view before the move and the Esc were played.
        if (c.keyWhileReading) view.whileFileOpen = [](Machine& m) { m.pressKey(0x1E, 'a'); };
        view.run(pc.machine, 0);

        EXPECT_TRUE(view.endedOnLastStep())
            << view.inViewRequests << " requests, " << view.stepsPlayed << " steps played";
        EXPECT_TRUE(pc.machine.keyboardBufferEmpty()) << "the key that ended the view is dropped";
        expectTextStateBack(pc.machine);
    }
}

TEST(WipePicture, ClearsLeftHalvesUpwardsAndRightHalvesDownwards) {
    DisplayBench pc(Adapter::vga);
    Regs r;
    // Mode 13h has 320 by 200 pixels of one byte each, in one run from A000:0000, so a filled
    // block of memory is a filled screen.
    r.ax = 0x0013;
    platform::interrupt(0x10, r);
    platform::fillMemory(FarPtr{0, 0xA000}, 0x5A, kPicturePixelCount);

    // A look halfway: count the rows whose half is cleared and check the rest is untouched.
    WatchingHost host;
    // A quarter of a second. The wipe must last longer than 0.3 s, as checked below, so the first
    // sample falls while it is still going on.
    host.interval = 250'000'000;
    std::vector<std::uint8_t> halfway;
    host.onSample = [&](Machine& m) {
        // Only the first sample is kept; later ones would show a further stage of the wipe.
        if (!halfway.empty()) return;
        halfway.resize(kPicturePixelCount);
        for (std::uint32_t i = 0; i < kPicturePixelCount; ++i) halfway[i] = m.readByte(kFrameBuffer + i);
    };
    host.attach(pc.machine);
    const Nanoseconds start = pc.machine.now();
    wipePicture();
    const Nanoseconds duration = pc.machine.now() - start;
    pc.machine.setHost(nullptr);

    for (std::uint32_t i = 0; i < kPicturePixelCount; ++i) {
        ASSERT_EQ(pc.machine.readByte(kFrameBuffer + i), 0) << "pixel " << i % 320 << "," << i / 320;
    }
    EXPECT_GT(duration, 300'000'000u);
    EXPECT_LT(duration, 1'000'000'000u);

    ASSERT_FALSE(halfway.empty());
    // A row is 320 bytes, the left half being the first 160 and the right half the rest.
    auto half = [&](int row, bool right) {
        const auto begin = halfway.begin() + row * 320 + (right ? 160 : 0);
        return std::vector<std::uint8_t>(begin, begin + 160);
    };
    const std::vector<std::uint8_t> cleared(160, 0), intact(160, 0x5A);
    // Counts the cleared left halves from row 199 upwards; the right halves are counted from row 0
    // downwards. If both counts were 80, the left side would be cleared in rows 120 to 199 and the
    // right side in rows 0 to 79.
    int leftCleared = 0;
    while (leftCleared < 200 && half(199 - leftCleared, false) == cleared) ++leftCleared;
    int rightCleared = 0;
    while (rightCleared < 200 && half(rightCleared, true) == cleared) ++rightCleared;
    // Equal counts show that both sides advance together, and the limits of 50 and 150 show that
    // the sample really caught the wipe part of the way.
    EXPECT_EQ(leftCleared, rightCleared);
    EXPECT_GT(leftCleared, 50);
    EXPECT_LT(leftCleared, 150);
    for (int row = 0; row < 200 - leftCleared; ++row) EXPECT_EQ(half(row, false), intact) << "row " << row;
    for (int row = rightCleared; row < 200; ++row) EXPECT_EQ(half(row, true), intact) << "row " << row;
}

TEST(ShowPicture, AFailedBufferRequestEndsTheProgramWithOutOfMemory) {
    struct Case {
        const char* name;
        std::size_t heapLimit;
    };
    // The viewer needs two buffers. 500 bytes are too few for the palette; 10,000 hold the palette
    // but not the 64,000 pixels, so the second request fails while the first buffer is in use.
    const Case cases[] = {
        {"no room for the palette", 500},
        {"room for the palette only", 10'000},
    };
    PictureDirectory directory;
    directory.writePictureFile(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayBench pc(Adapter::vga);
        pc.machine.setHeapLimit(c.heapLimit);
        // The vector of interrupt 8 lies at address 0x20, offset word first and segment word after
        // it, joined here into one number for comparing.
        const std::uint32_t biosTimerVector = pc.machine.readWord(0x20) | (pc.machine.readWord(0x22) << 16);
        installTimerHook();
        // Makes sure the hook changed the vector; otherwise finding the old value at the end would
        // prove nothing.
        ASSERT_NE(pc.machine.readWord(0x20) | (pc.machine.readWord(0x22) << 16), biosTimerVector);

        // Stays at -1 if showPicture returns normally, so the check for status 0 also catches a
        // program that did not end.
        int status = -1;
        try {
            showPicture(1);
        } catch (const ProgramExit& exit) {
            status = exit.status;
        }

        EXPECT_EQ(status, 0);
        EXPECT_EQ(pc.machine.readWord(0x20) | (pc.machine.readWord(0x22) << 16), biosTimerVector);
        EXPECT_FALSE(pc.machine.mouseHandlerInstalled());
        EXPECT_EQ(pc.machine.bdaByte(bda::kVideoMode), 3);
        EXPECT_NE(pc.machine.textScreenForConsole().find("Out of Memory!"), std::string::npos)
            << pc.machine.textScreenForConsole();
        // The picture file must be closed even though the call was left through the program's
        // ending.
        EXPECT_EQ(pc.machine.openFileCount(), 0);
    }
}

}  // namespace
}  // namespace qx2
