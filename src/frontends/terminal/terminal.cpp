// The terminal host: the program runs on the host's clock; while it waits for input the host
// sleeps in ppoll(2) until input, a signal or the machine's next event; a frame is sent when
// the display changed, at most once a refresh.
#include "frontends/terminal/terminal.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>


#include "frontends/common/run_program.h"
#include "frontends/terminal/cell_renderer.h"
#include "frontends/terminal/input_parser.h"
#include "frontends/terminal/program_input.h"
#include "frontends/terminal/screen_builder.h"
#include "frontends/terminal/tty.h"

namespace qx2 {
namespace {

using terminal::InputEvent;

// What a character with its eighth bit set means (QX2_META): Alt and the character of the lower
// seven bits, text, or whichever the terminal's answer says.
enum class MetaKey { automatic, escape, eighthBit };

std::optional<MetaKey> metaKeyFor(const char* setting) {
    const std::string_view s = setting ? setting : "";
    if (s.empty() || s == "auto") return MetaKey::automatic;
    if (s == "escape") return MetaKey::escape;
    if (s == "eighth-bit") return MetaKey::eighthBit;
    return std::nullopt;
}

std::uint64_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000u;
}

// How often the display is looked at when nothing changed, for signals and resizes during
// long busy stretches of the program.
constexpr Nanoseconds kQuietFramePeriod = 250'000'000;

class TerminalHost final : public Host {
public:
    TerminalHost(const HostOptions& options, terminal::Tty& tty, HostClock& clock,
                 terminal::ColourMode colours, MetaKey meta)
        : tty_(tty),
          clock_(clock),
          parser_(options.escapeTimeoutMs),
          renderer_(colours),
          meta_(meta) {
        size_ = tty_.size();
        parser_.setEighthBitIsMeta(meta_ == MetaKey::eighthBit);
        // Ask whether SGR-Pixels mouse reports and synchronized updates are there, the cell
        // size in pixels, and whether Meta now sends an ESC prefix; the answers arrive as input.
        tty_.write("\x1b[?1016$p\x1b[?2026$p\x1b[16t\x1b[?1036$p");
    }

    // The first frame goes out at the program's first instruction, so that the DOS prompt and
    // the start-up fades are seen; later ones follow the refreshes.
    void start(Machine& machine) { machine.setHostDeadline(machine.now()); }

    void inputIdle(Machine& machine, bool quiet) override {
        // A quiet poll looks for input in its wait below, which ends at once when some is there.
        if (!quiet) readInput(machine, 0);
        checkSignals();
        bool delivered = input_.poll(machine, quiet);
        idle_ = quiet && !delivered;
        if (machine.now() >= nextFrame_) showFrame(machine);
        if (!quiet || delivered || !machine.keyboardBufferEmpty()) return;
        // Waiting quietly, the program changes the screen only once a tick or input wakes it:
        // the host wakes for a look of its own only when a change has not been sent yet.
        machine.setHostDeadline(machine.video().writeGeneration() != sentGeneration_
                                    ? nextFrame_
                                    : ~Nanoseconds{0});
        const Nanoseconds now = machine.now();
        const Nanoseconds next = machine.nextEventTime();
        long long timeout = next > now ? static_cast<long long>(next - now) : 0;
        if (const auto due = parser_.deadline()) {
            const std::uint64_t ms = monotonicMs();
            const long long left = *due > ms ? static_cast<long long>(*due - ms) * 1'000'000 : 0;
            timeout = std::min(timeout, left);
        }
        // One look at the terminal a wake: the wait tells whether there is input to read.
        if (timeout <= 0 || tty_.wait(timeout) || parser_.deadline()) readInput(machine, 0);
        checkSignals();
        delivered = input_.poll(machine, true);
        if (delivered) {
            idle_ = false;
            if (machine.now() >= nextFrame_) showFrame(machine);
        }
    }

    void deadlineReached(Machine& machine) override {
        readInput(machine, 0);
        if (input_.handOverdue(machine)) idle_ = false;
        checkSignals();
        showFrame(machine);
    }

    int stopSignal() const { return tty_.stopSignal(); }

private:
    // Reads what has arrived: input for the program waits in input_, answers to our queries
    // are taken at once.
    void readInput(Machine& machine, int timeoutMs) {
        if (!parser_.pump(tty_, timeoutMs, &monotonicMs)) throw HostStop{1};  // terminal gone
        const std::vector<InputEvent> events = parser_.take();
        if (events.empty()) return;
        input_.startRead();
        const Nanoseconds now = machine.now();
        for (const InputEvent& event : events) {
            switch (event.type) {
                case InputEvent::Type::key: input_.key(event.key, now); break;
                case InputEvent::Type::ctrlBreak: input_.ctrlBreak(machine); break;
                case InputEvent::Type::mouse: {
                    const bool pixels = event.pixels && cellWidth_ > 0 && cellHeight_ > 0;
                    const Machine::MouseRange range = machine.mouseRange();
                    const terminal::DriverPoint p = terminal::pointerToDriver(
                        screen_.model(), event.x, event.y, pixels ? cellWidth_ : 0,
                        pixels ? cellHeight_ : 0, range.maxX + 1, range.maxY + 1);
                    input_.mouse(p, event.buttons, event.shift, machine, now);
                    break;
                }
                case InputEvent::Type::modeReport:
                    // 1 or 2: the mode is known and can be set; 0 unknown, 3 and 4 fixed.
                    if (event.mode == 2026 && (event.value == 1 || event.value == 2)) {
                        renderer_.setSynchronizedOutput(true);
                    } else if (event.mode == 1016 && (event.value == 1 || event.value == 2)) {
                        pixelMouseAvailable_ = true;
                        updatePixelMouse();
                    } else if (event.mode == 1036 && meta_ == MetaKey::automatic) {
                        // Still reset after we set it: this terminal's Meta sets the eighth
                        // bit. Not known (0): it sends ESC, as terminals without the mode do.
                        parser_.setEighthBitIsMeta(event.value == 2 || event.value == 4);
                    }
                    break;
                case InputEvent::Type::cellSize:
                    reportedCellWidth_ = event.x;
                    reportedCellHeight_ = event.y;
                    updateCellSize();
                    break;
            }
        }
    }

    void updateCellSize() {
        cellWidth_ = reportedCellWidth_;
        cellHeight_ = reportedCellHeight_;
        if (size_.pixelWidth > 0 && size_.columns > 0 && size_.pixelHeight > 0 && size_.rows > 0) {
            cellWidth_ = size_.pixelWidth / size_.columns;
            cellHeight_ = size_.pixelHeight / size_.rows;
        }
        updatePixelMouse();
    }

    void updatePixelMouse() {
        const bool on = pixelMouseAvailable_ && cellWidth_ > 0 && cellHeight_ > 0;
        if (on == pixelMouseOn_) return;
        tty_.write(on ? "\x1b[?1016h" : "\x1b[?1016l");
        parser_.setPixelMouse(on);
        pixelMouseOn_ = on;
    }

    void checkSignals() {
        if (const int sig = tty_.stopSignal()) throw HostStop{128 + sig};
        if (tty_.suspendRequested()) {
            // The program's time stands still while it is stopped; the terminal comes back
            // as it was set up, and the whole screen is drawn again below.
            clock_.leaveOut(tty_.suspend());
            pixelMouseOn_ = false;
            updatePixelMouse();
            sentGeneration_ = ~std::uint64_t{0};
        }
        if (tty_.takeResize()) {
            tty_.reapplyRawMode();
            size_ = tty_.size();
            updateCellSize();
            tty_.write("\x1b[16t");
            renderer_.invalidate();
            nextFrame_ = 0;
            sentGeneration_ = ~std::uint64_t{0};
        }
    }

    // Sends what changed. While the program is busy (or has just been given input) the next
    // look comes a refresh later; while it waits quietly, whatever could change the screen (a
    // tick, input) wakes the host anyway, and a slow look is enough.
    void showFrame(Machine& machine) {
        // Nothing written to the display (latched registers included) since the last frame
        // sent: the screen is the same.
        machine.video().advanceTo(machine.now());
        if (machine.video().writeGeneration() != sentGeneration_) {
            // Only the rows the display changed are built again and compared with the shown.
            const terminal::ScreenModel& model =
                screen_.build(machine.display(), size_.columns, size_.rows);
            sentGeneration_ = machine.video().writeGeneration();
            tty_.write(renderer_.frame(model, size_.columns, size_.rows, &screen_.changes()));
        }
        const Nanoseconds period = idle_ ? kQuietFramePeriod : machine.video().timing().frame;
        nextFrame_ = machine.now() + machine.video().timing().frame;
        machine.setHostDeadline(machine.now() + period);
    }

    terminal::Tty& tty_;
    HostClock& clock_;
    terminal::InputParser parser_;
    terminal::CellRenderer renderer_;
    MetaKey meta_;
    terminal::TerminalSize size_;
    terminal::ScreenBuilder screen_;  // the model of the frame last sent
    Nanoseconds nextFrame_ = 0;
    // The display's write generation when the last frame was sent.
    std::uint64_t sentGeneration_ = ~std::uint64_t{0};
    bool idle_ = false;  // the program's last poll was quiet and brought nothing
    terminal::ProgramInput input_;
    bool pixelMouseAvailable_ = false, pixelMouseOn_ = false;
    int reportedCellWidth_ = 0, reportedCellHeight_ = 0;
    int cellWidth_ = 0, cellHeight_ = 0;
};

}  // namespace

int runTerminal(const HostOptions& options) {
    const char* colourOverride = std::getenv("QX2_COLOURS");
    const auto colours =
        terminal::colourModeFor(colourOverride, std::getenv("COLORTERM"), std::getenv("TERM"));
    if (!colours) {
        std::fprintf(stderr, "qx2: QX2_COLOURS='%s' is not one of %s\n", colourOverride,
                     terminal::kColourModeNames);
        return 2;
    }
    const char* metaSetting = std::getenv("QX2_META");
    const auto meta = metaKeyFor(metaSetting);
    if (!meta) {
        std::fprintf(stderr, "qx2: QX2_META='%s' is not one of auto, escape or eighth-bit\n",
                     metaSetting);
        return 2;
    }
    terminal::Tty tty;
    if (const auto error = tty.open(STDIN_FILENO, STDOUT_FILENO)) {
        std::fprintf(stderr, "qx2: %s\n", error->c_str());
        return 2;
    }
    auto clock = std::make_unique<HostClock>();
    HostClock& hostClock = *clock;
    auto machine = makeMachine(options, std::move(clock));
    TerminalHost host(options, tty, hostClock, *colours, *meta);
    host.start(*machine);
    int status = 0;
    bool stopped = false;
    try {
        status = runProgram(*machine, host, options.programArgs, /*echoScreen=*/false);
    } catch (const HostStop& stop) {
        status = stop.status;
        stopped = true;
    } catch (...) {
        tty.close();
        throw;
    }
    const int sig = host.stopSignal();
    tty.close();
    if (sig != 0) {
        // Stopped by a signal: end the way that signal would have.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return 128 + sig;
    }
    if (!stopped) {
        const std::string text = machine->textScreenForConsole();
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    return status;
}

}  // namespace qx2
