// The program's picture-file reader: showPicture on the virtual PC, reading vga.dat through the
// DOS file services. The input's first byte picks the item, the next two give the file's length
// in 16-byte units (up to 1 MB, sixteen records and more), and the rest, repeated, fills it: a
// small input stands for a file of whole records. A picture that is shown is left with Esc.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "console/screen_state.h"
#include "fuzz_support.h"
#include "pictures/pictures.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "program/program.h"

namespace {

class EscapingHost final : public qx2::Host {
public:
    void inputIdle(qx2::Machine& machine, bool) override {
        if (!machine.video().mode13h) return;
        // Every other request, so the keyboard flushes around the wait cannot eat every key.
        if (++requests_ % 2 == 0) machine.pressKey(0x01, 0x1B);
        if (requests_ > 1000) qx2::fuzz::fail("the picture viewer does not end");
    }
    void deadlineReached(qx2::Machine&) override {}

private:
    int requests_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::uint8_t item = data[0];
    const std::size_t length = ((std::size_t{data[1]} << 8) | data[2]) * 16;
    const std::filesystem::path& directory = qx2::fuzz::scratchDirectory();
    qx2::fuzz::writeFile(directory / "vga.dat", qx2::fuzz::tiled(data + 3, size - 3, length));
    // The program looks for vga.dat in the current directory first: the scratch one, for the
    // length of the run.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(directory);

    qx2::Personality personality;
    qx2::Machine machine(personality, std::make_unique<qx2::VirtualClock>());
    EscapingHost host;
    qx2::Machine::setCurrent(&machine);
    machine.setHost(&host);
    qx2::resetProgramState();
    qx2::Regs r;
    r.ax = 0x0003;
    qx2::platform::interrupt(0x10, r);
    qx2::detectDisplay();
    try {
        qx2::showPicture(item);
    } catch (const qx2::ProgramExit&) {
        // "Out of Memory!": a way out of its own
    }
    if (machine.openFileCount() != 0) qx2::fuzz::fail("the picture file was left open");
    if (machine.heapInUse() != 0) qx2::fuzz::fail("the picture buffers were not released");
    machine.setHost(nullptr);
    qx2::resetProgramState();
    qx2::Machine::setCurrent(nullptr);
    std::filesystem::current_path(previous);
    return 0;
}
