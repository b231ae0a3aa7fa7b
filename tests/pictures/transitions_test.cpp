// The exit transitions: which displays get one, the random choice, the register writes of each
// effect as the machine sees them while it runs, and the display origin afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/screen_state.h"
#include "console/text.h"
#include "content/content_data.h"
#include "display_bench.h"
#include "platform/bios_data.h"
#include "pointer/mouse.h"
#include "services/random.h"
#include "services/transitions.h"

namespace qx2 {
namespace {

using pictures_test::DisplayBench;
using pictures_test::WatchingHost;

// Runs the exit effects on a simulated machine and checks the registers and text memory during and
// after them. Each test builds a DisplayBench for an adapter, puts the reader screen in text
// memory with copyScreen, runs the call and compares the outcome with the images held here. Where
// the course of an effect matters, RegisterWatch samples the machine while the call runs. The
// random generator and the mouse state live outside the bench, so the tests rewind the one and
// read the other's hide count just before the call.
const std::vector<std::uint8_t> kReaderImage(content::kReaderScreenImage,
                                             content::kReaderScreenImage + 4000);
const std::vector<std::uint8_t> kMainImage(content::kMainScreenImage, content::kMainScreenImage + 4000);

// Rewinds the generator before drawing and again afterwards, so the code under test then draws
// these same values from the first on.
std::vector<int> randomSequence(int count) {
    resetRandom();
    std::vector<int> values;
    for (int i = 0; i < count; ++i) values.push_back(nextRandom());
    resetRandom();
    return values;
}

// What the machine's registers went through during one call, sampled every 50 µs of machine time
// (every effect pauses at least 500 µs between two register groups).
struct RegisterWatch {
    // Counts samples that differ from the one before, so two writes between samples would count as
    // one change.
    int presetRowScanChanges = 0;
    int pelPanningChanges = 0;
    int maxStartAddress = 0;
    bool sawWideLayout = false;
    std::vector<std::uint8_t> wideLayout;  // text memory at the first sight of 160 columns
    Nanoseconds longestInterruptsOff = 0;
    Nanoseconds duration = 0;

    // The starting values are read before the call, so the first sample counts as a change only if
    // the effect has already written the register.
    template <typename Call>
    void run(DisplayBench& pc, Call call) {
        VideoAdapter& video = pc.machine.video();
        std::uint8_t rowScan = video.presetRowScan();
        std::uint8_t panning = video.pelPanning();
        Nanoseconds offSince = 0;
        bool off = false;
        WatchingHost host;
        host.onSample = [&](Machine& m) {
            if (video.presetRowScan() != rowScan) ++presetRowScanChanges;
            if (video.pelPanning() != panning) ++pelPanningChanges;
            rowScan = video.presetRowScan();
            panning = video.pelPanning();
            maxStartAddress = std::max<int>(maxStartAddress, video.startAddress());
            // A row offset of 80 words is 160 columns, or 320 bytes a row, so 25 rows fill the
            // 8000 bytes copied. Only the first sight is kept, because later samples would replace
            // it.
            if (video.rowOffset() == 80 && !sawWideLayout) {
                sawWideLayout = true;
                wideLayout = pc.textMemory(0, 8000);
            }
            // The off flag still holds the previous sample here, so the start time is set only
            // when interrupts go from on to off. The measured span begins at the first sample that
            // sees them off and can fall short of the real one by about a sample.
            if (!m.interruptFlag() && !off) offSince = m.now();
            if (!m.interruptFlag()) longestInterruptsOff = std::max(longestInterruptsOff, m.now() - offSince);
            off = !m.interruptFlag();
        };
        host.attach(pc.machine);
        const Nanoseconds start = pc.machine.now();
        call();
        duration = pc.machine.now() - start;
        // The host is a local of this method and must be detached before it goes out of scope.
        pc.machine.setHost(nullptr);
    }
};

// The display at its origin with 80 columns of 25 rows, the main screen image in page 0.
void expectOriginWithMainScreen(DisplayBench& pc, int neutralPanning) {
    const VideoAdapter& video = pc.machine.video();
    // Register 0x13 counts in units of two character cells, so 40 stands for 80 columns.
    EXPECT_EQ(video.crtc[0x13], 40);
    EXPECT_EQ(video.startAddress(), 0);
    EXPECT_EQ(video.presetRowScan(), 0);
    if (video.hasAttributeController()) {
        EXPECT_EQ(video.pelPanning(), neutralPanning);
    }
    EXPECT_EQ(pc.machine.bdaByte(bda::kColumns), 80);
    // The BIOS keeps the number of rows less one, so 24 means 25 rows.
    EXPECT_EQ(pc.machine.bdaByte(bda::kRows), 24);
    EXPECT_EQ(pc.machine.bdaWord(bda::kPageSize), 80 * 25);
    EXPECT_EQ(pc.textMemory(0, 4000), kMainImage);
}

TEST(ExitTransition, BelowEgaColourOnlyThePointerIsHidden) {
    // The monochrome VGA display in mode 7, where the BIOS shows it in monochrome.
    for (const Adapter adapter : {Adapter::cga, Adapter::mda, Adapter::vgaMono}) {
        SCOPED_TRACE(std::string(adapterName(adapter)));
        DisplayBench pc(adapter, adapter == Adapter::cga ? 3 : 7);
        ASSERT_EQ(screenState.colour, adapter == Adapter::cga ? 1 : 0);
        copyScreen(content::kReaderScreenImage);
        const std::vector<std::uint8_t> screen = pc.textMemory(0, 8000);
        const auto crtc = pc.machine.video().crtc;
        const auto attribute = pc.machine.video().attribute;
        // The sequence is rewound again after this, so if the call drew a value, the later
        // nextRandom would return the second one instead of sequence[0].
        const std::vector<int> sequence = randomSequence(1);
        mouseInit();
        ASSERT_NE(mouseState.present, 0);
        const std::uint16_t hidden = mouseState.hideCount;

        exitTransition();

        EXPECT_EQ(mouseState.hideCount, hidden + 1);
        EXPECT_EQ(nextRandom(), sequence[0]) << "no random value may be taken";
        EXPECT_EQ(pc.machine.video().crtc, crtc);
        EXPECT_EQ(pc.machine.video().attribute, attribute);
        EXPECT_EQ(pc.textMemory(0, 8000), screen);
    }
}

TEST(ExitTransition, EgaClassColourTakesOneRandomValuePerCall) {
    for (const Adapter adapter : {Adapter::vga, Adapter::ega, Adapter::mcga}) {
        SCOPED_TRACE(std::string(adapterName(adapter)));
        DisplayBench pc(adapter);
        // Three calls use up the first three values. The fourth, checked after the loop, shows
        // that no call drew more or fewer than one.
        const std::vector<int> sequence = randomSequence(4);
        mouseInit();
        for (int call = 0; call < 3; ++call) {
            SCOPED_TRACE("call " + std::to_string(call));
            // The previous call left the main screen in page 0, so the reader screen has to be put
            // back for each round.
            copyScreen(content::kReaderScreenImage);
            const std::uint16_t hidden = mouseState.hideCount;
            RegisterWatch watch;
            watch.run(pc, exitTransition);
            // Remainder 1 of the value drawn for this call chooses the sideways effect.
            EXPECT_EQ(watch.sawWideLayout, sequence[static_cast<std::size_t>(call)] % 3 == 1);
            EXPECT_EQ(mouseState.hideCount, hidden + 1);
            expectOriginWithMainScreen(pc, adapter == Adapter::vga ? 8 : 0);
        }
        EXPECT_EQ(nextRandom(), sequence[3]);
    }
}

TEST(ExitTransition, EachEffectEndsAtTheDisplayOrigin) {
    struct Case {
        Adapter adapter;
        bool sideways;
        int neutralPanning;
    };
    const Case cases[] = {
        {Adapter::vga, true, 8},
        {Adapter::vga, false, 8},
        {Adapter::ega, true, 0},
        {Adapter::ega, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(adapterName(c.adapter)) + (c.sideways ? " sideways" : " down"));
        DisplayBench pc(c.adapter);
        copyScreen(content::kReaderScreenImage);
        if (c.sideways) {
            slideSideways();
        } else {
            slideDown();
        }
        // The effects are called directly here, without the random choice, so the test has to
        // reset the origin itself before checking it.
        resetDisplayOrigin();
        expectOriginWithMainScreen(pc, c.neutralPanning);
    }
}

TEST(SlideSideways, LaysBothScreensSideBySideAndPansAcross) {
    DisplayBench pc(Adapter::vga);
    copyScreen(content::kReaderScreenImage);
    RegisterWatch watch;
    watch.run(pc, slideSideways);

    // Has to stop the test on failure: without a sighting wideLayout is empty and the iterators
    // below would run past its end.
    ASSERT_TRUE(watch.sawWideLayout);
    for (int row = 0; row < 25; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        // Wide rows are 320 bytes apart but image rows only 160. Row 1 starts at byte 320 here and
        // at byte 160 in both images.
        const auto line = watch.wideLayout.begin() + row * 320;
        EXPECT_TRUE(std::equal(line, line + 160, kReaderImage.begin() + row * 160));
        EXPECT_TRUE(std::equal(line + 160, line + 320, kMainImage.begin() + row * 160));
    }
    // That is 729 changes, in groups of nine because a VGA text cell is nine dots wide.
    EXPECT_EQ(watch.pelPanningChanges, 81 * 9);
    EXPECT_EQ(watch.maxStartAddress, 80);
    EXPECT_GT(watch.duration, 500'000'000u);
    EXPECT_LT(watch.duration, 2'000'000'000u);
}

TEST(SlideDown, ScrollsOneScanLineAtATimeThroughTheCharacterHeight) {
    struct Case {
        Adapter adapter;
        int charHeight;
    };
    for (const Case c : {Case{Adapter::ega, 14}, Case{Adapter::vga, 16}}) {
        SCOPED_TRACE(std::string(adapterName(c.adapter)));
        DisplayBench pc(c.adapter);
        ASSERT_EQ(pc.machine.bdaByte(bda::kCharHeight), c.charHeight);
        copyScreen(content::kReaderScreenImage);
        RegisterWatch watch;
        watch.run(pc, slideDown);

        // Going from one character row to the next changes the preset row scan too, so every scan
        // line counts: 25 * 14 = 350 on the EGA and 25 * 16 = 400 on the VGA.
        EXPECT_EQ(watch.presetRowScanChanges, 25 * c.charHeight);
        // The start address counts cells, so 2000 is the second page, which begins at byte 4000 of
        // text memory.
        EXPECT_EQ(watch.maxStartAddress, 2000);
        // The page switch pause runs with interrupts off: 60,000 iterations of 500 ns.
        EXPECT_GE(watch.longestInterruptsOff, 29'000'000u);
        EXPECT_EQ(pc.textMemory(4000, 4000), kReaderImage);
        EXPECT_GT(watch.duration, 200'000'000u);
        EXPECT_LT(watch.duration, 2'000'000'000u);
    }
}

}  // namespace
}  // namespace qx2
