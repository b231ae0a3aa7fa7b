// A walk through the issue as the terminal shows it, looked at every refresh: the start-up's
// fades, the title's marquee with the arrow pointer over it, a pull-down, an article paged and
// scrolled, a picture, on a terminal of 25 rows and then of 24. The screen kept row by row must
// be the screen built whole at every look, and the bytes sent for it those a renderer comparing
// every cell sends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "frontends/common/run_program.h"
#include "frontends/headless/script_player.h"
#include "frontends/terminal/cell_renderer.h"
#include "frontends/terminal/screen_builder.h"
#include "frontends/terminal/screen_model.h"
#include "run_to_end.h"

namespace qx2 {
namespace {

namespace fs = std::filesystem;

constexpr char kWalk[] = R"(wait 3s
cell 40 0
wait 2s
cell 30 1
wait 500ms
key Alt+A
wait 1s
key Down
wait 500ms
key Enter
wait 2s
key PgDn
wait 1s
key Down
key Down
cell 70 10
wait 1s
key Esc
wait 1s
key Alt+G
key Enter
wait 3s
click left
wait 2s
key Alt+E
)";

TEST(TerminalFrames, RowByRowEqualsTheWholeScreenAtEveryRefresh) {
    const fs::path dir =
        fs::temp_directory_path() / ("qx2-terminal-frames-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (!fs::exists(QX2_E2E_PICTURES)) GTEST_SKIP() << "no picture file " QX2_E2E_PICTURES;
    fs::create_symlink(QX2_E2E_PICTURES, dir / "vga.dat");
    HostOptions options;
    options.dataDirectories = {dir.string()};
    auto machine = makeMachine(options, std::make_unique<VirtualClock>());

    terminal::ScreenBuilder builder;
    terminal::CellRenderer told(terminal::ColourMode::truecolor);
    terminal::CellRenderer comparing(terminal::ColourMode::truecolor);
    int looks = 0, sent = 0, partial = 0;
    std::string failure;
    ScriptPlayer host;
    host.play(kWalk);
    host.watch(*machine, machine->video().timing().frame, [&](Machine& m) {
        if (!failure.empty()) return;
        ++looks;
        const int rows = m.now() < 12'000'000'000 ? 25 : 24;
        const DisplayFrame& frame = m.display();
        terminal::ScreenModel whole;
        terminal::buildScreen(frame, 80, rows, whole);
        const terminal::ScreenModel& built = builder.build(frame, 80, rows);
        partial += !builder.changes().all;
        const std::string bytes = told.frame(built, 80, rows, &builder.changes());
        sent += !bytes.empty();
        if (!(built == whole)) {
            failure = "the screen kept differs at look " + std::to_string(looks);
        } else if (bytes != comparing.frame(whole, 80, rows)) {
            failure = "the bytes sent differ at look " + std::to_string(looks);
        }
    });
    const int status = runToEnd(*machine, host);
    fs::remove_all(dir);
    EXPECT_EQ(status, 0) << "the walk ends by leaving the program";
    EXPECT_EQ(failure, "");
    // The walk has frames of every kind: many looks, changes sent, and most of them in part.
    EXPECT_GT(looks, 1000);
    EXPECT_GT(sent, 200);
    EXPECT_GT(partial, looks / 2);
}

}  // namespace
}  // namespace qx2
