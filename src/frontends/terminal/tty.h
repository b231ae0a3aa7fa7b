// The terminal device: raw mode, the escape sequences that set the terminal up and put it
// back, and the signals. The terminal is put back on every way out: an ordinary close, a
// stop signal (SIGTERM, SIGHUP, SIGINT, SIGQUIT: noted here, acted on by the caller, which
// unwinds), and a crash signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT: put back from the
// handler with async-signal-safe calls only, then the signal is raised again). A suspend
// (SIGTSTP, from the terminal's suspend key or kill) is noted too; the caller suspends
// between frames, and the terminal is put back while the process is stopped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frontends/terminal/input_parser.h"

namespace qx2::terminal {

struct TerminalSize {
    int columns = 0, rows = 0;
    int pixelWidth = 0, pixelHeight = 0;  // 0 when the terminal does not say
};

class Tty final : public ByteSource {
public:
    Tty() = default;
    ~Tty() override { close(); }
    Tty(const Tty&) = delete;
    Tty& operator=(const Tty&) = delete;

    // Takes over the terminal on `inFd`/`outFd`: raw mode (no echo, no signals from ^C or ^\,
    // no flow control; the suspend key still suspends), alternate screen, no cursor, no
    // wrapping, mouse reporting. Returns an error message when they are not a terminal.
    std::optional<std::string> open(int inFd, int outFd);
    // Puts everything back; harmless when not open.
    void close();
    bool isOpen() const { return open_; }

    // Everything, or nothing if the terminal has gone away.
    bool write(std::string_view bytes);
    bool read(std::string& out, int timeoutMs) override;
    // Waits until input arrives, a signal comes, or `timeoutNs` passes (negative: no limit).
    // Returns whether there is input to read (or the terminal has gone away).
    bool wait(long long timeoutNs);
    TerminalSize size() const;

    // The stop signal received, or 0; a second one ends the process at once.
    int stopSignal() const;
    // Whether the size changed (or the process was continued) since the last call.
    bool takeResize();
    // Whether a suspend was asked for and not yet done.
    bool suspendRequested() const;
    // Puts the terminal back, stops the process, and once it is continued takes the terminal
    // over again (the caller redraws everything). Returns how long the process was stopped.
    std::uint64_t suspend();
    // After a stop and continue the line discipline may have been reset by the shell.
    void reapplyRawMode();

private:
    bool open_ = false;
    int inFd_ = -1, outFd_ = -1;
};

// What makes the terminal usable again (mouse off, cursor on, main screen back).
std::string_view restoreSequence();

}  // namespace qx2::terminal
