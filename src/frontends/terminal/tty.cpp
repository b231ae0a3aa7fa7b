#include "frontends/terminal/tty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace qx2::terminal {
namespace {

constexpr char kSetup[] =
    "\x1b[?1049h"   // alternate screen
    "\x1b[?25l"     // no cursor
    "\x1b[?7l"      // no wrapping at the right margin
    "\x1b[?1000h"   // mouse buttons
    "\x1b[?1003h"   // and every movement
    "\x1b[?1006h"   // SGR reports
    // Meta and Alt as an ESC prefix rather than a set eighth bit (xterm's metaSendsEscape and
    // altSendsEscape), the old settings saved (XTSAVE) for the restore
    "\x1b[?1036;1039s\x1b[?1036h\x1b[?1039h";
constexpr char kRestore[] =
    "\x1b[?1036;1039r"  // Meta and Alt as they were (XTRESTORE)
    "\x1b[?2026l"   // end a synchronized update cut short
    "\x1b[?1016l\x1b[?1006l\x1b[?1003l\x1b[?1000l"
    "\x1b[?7h\x1b[0m\x1b[?25h"
    "\x1b[?1049l";

// The state the signal handlers need; plain globals because handlers can reach nothing else.
volatile sig_atomic_t gActive = 0;
volatile sig_atomic_t gStopSignal = 0;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gSuspend = 0;
int gInFd = -1, gOutFd = -1;
int gWakePipe[2] = {-1, -1};
termios gSaved{};

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction gOldActions[NSIG];

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Async-signal-safe: write(2) and tcsetattr(3) only.
void emergencyRestore() {
    if (!gActive) return;
    gActive = 0;
    writeAll(gOutFd, kRestore, sizeof kRestore - 1);
    ::tcsetattr(gInFd, TCSANOW, &gSaved);
}

void wake() {
    if (gWakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(gWakePipe[1], &byte, 1);
    }
}

extern "C" void onStopSignal(int sig) {
    const int savedErrno = errno;
    if (gStopSignal != 0) {
        // Asked twice: the program did not get round to stopping.
        emergencyRestore();
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    }
    gStopSignal = sig;
    wake();
    errno = savedErrno;
}

extern "C" void onCrashSignal(int sig) {
    emergencyRestore();
    // The handler was reset on entry: the signal now does what it would have done.
    ::raise(sig);
}

extern "C" void onSuspend(int) {
    const int savedErrno = errno;
    gSuspend = 1;
    wake();
    errno = savedErrno;
}

extern "C" void onResize(int) {
    const int savedErrno = errno;
    gResized = 1;
    wake();
    errno = savedErrno;
}

void setHandler(int sig, void (*handler)(int), int flags, struct sigaction* old = nullptr) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    ::sigaction(sig, &action, old);
}

// Sets a handler, keeping what was there for close().
void install(int sig, void (*handler)(int), int flags) { setHandler(sig, handler, flags, &gOldActions[sig]); }

std::uint64_t monotonicNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

termios rawMode(termios t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                        ICRNL | IXON | IXOFF);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // Ctrl+C and Ctrl+\ are the program's keys; only the suspend key keeps its signal (and
    // does not throw away output already on its way, which could end inside a sequence).
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    t.c_lflag |= ISIG | NOFLSH;
    t.c_cc[VINTR] = _POSIX_VDISABLE;
    t.c_cc[VQUIT] = _POSIX_VDISABLE;
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

}  // namespace

std::string_view restoreSequence() { return {kRestore, sizeof kRestore - 1}; }

std::optional<std::string> Tty::open(int inFd, int outFd) {
    if (!::isatty(inFd) || !::isatty(outFd)) {
        return "the terminal front end needs a terminal on standard input and output";
    }
    termios saved{};
    if (::tcgetattr(inFd, &saved) != 0) return std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    if (gWakePipe[0] < 0) {
        if (::pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return std::string("pipe: ") + std::strerror(errno);
    }
    inFd_ = inFd;
    outFd_ = outFd;
    gInFd = inFd;
    gOutFd = outFd;
    gSaved = saved;
    gStopSignal = 0;
    gResized = 0;
    gSuspend = 0;
    for (int sig : kStopSignals) install(sig, onStopSignal, 0);
    install(SIGTSTP, onSuspend, SA_RESTART);
    // Started with suspending switched off (no job control): it stays off.
    if (gOldActions[SIGTSTP].sa_handler == SIG_IGN) ::sigaction(SIGTSTP, &gOldActions[SIGTSTP], nullptr);
    for (int sig : kCrashSignals) install(sig, onCrashSignal, static_cast<int>(SA_RESETHAND));
    install(SIGWINCH, onResize, SA_RESTART);
    install(SIGCONT, onResize, SA_RESTART);
    install(SIGPIPE, SIG_IGN, 0);
    const termios raw = rawMode(saved);
    ::tcsetattr(inFd, TCSANOW, &raw);
    gActive = 1;
    open_ = true;
    write({kSetup, sizeof kSetup - 1});
    return std::nullopt;
}

void Tty::close() {
    if (!open_) return;
    open_ = false;
    if (gActive) {
        gActive = 0;
        writeAll(outFd_, kRestore, sizeof kRestore - 1);
        // Drop what is unread, so late answers to our queries do not reach the shell.
        ::tcsetattr(inFd_, TCSAFLUSH, &gSaved);
    }
    for (int sig : kStopSignals) ::sigaction(sig, &gOldActions[sig], nullptr);
    for (int sig : kCrashSignals) ::sigaction(sig, &gOldActions[sig], nullptr);
    for (int sig : {SIGTSTP, SIGWINCH, SIGCONT, SIGPIPE}) ::sigaction(sig, &gOldActions[sig], nullptr);
}

bool Tty::write(std::string_view bytes) {
    if (!open_ || bytes.empty()) return open_;
    writeAll(outFd_, bytes.data(), bytes.size());
    return true;
}

bool Tty::read(std::string& out, int timeoutMs) {
    pollfd p{inFd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready <= 0) return true;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        if (!(p.revents & POLLIN)) return false;
    }
    char buffer[4096];
    const ssize_t n = ::read(inFd_, buffer, sizeof buffer);
    if (n == 0) return false;
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    out.append(buffer, static_cast<std::size_t>(n));
    return true;
}

bool Tty::wait(long long timeoutNs) {
    pollfd p[2] = {{inFd_, POLLIN, 0}, {gWakePipe[0], POLLIN, 0}};
    timespec ts{};
    timespec* limit = nullptr;
    if (timeoutNs >= 0) {
        ts.tv_sec = static_cast<time_t>(timeoutNs / 1'000'000'000LL);
        ts.tv_nsec = static_cast<long>(timeoutNs % 1'000'000'000LL);
        limit = &ts;
    }
    if (::ppoll(p, 2, limit, nullptr) <= 0) return false;
    if (p[1].revents & POLLIN) {
        char drain[64];
        while (::read(gWakePipe[0], drain, sizeof drain) > 0) {
        }
    }
    return p[0].revents != 0;
}

TerminalSize Tty::size() const {
    winsize w{};
    TerminalSize s;
    if (::ioctl(outFd_, TIOCGWINSZ, &w) == 0) {
        s.columns = w.ws_col;
        s.rows = w.ws_row;
        s.pixelWidth = w.ws_xpixel;
        s.pixelHeight = w.ws_ypixel;
    }
    return s;
}

int Tty::stopSignal() const { return gStopSignal; }

bool Tty::takeResize() {
    if (!gResized) return false;
    gResized = 0;
    return true;
}

bool Tty::suspendRequested() const { return gSuspend != 0; }

std::uint64_t Tty::suspend() {
    gSuspend = 0;
    if (!open_) return 0;
    gActive = 0;
    writeAll(outFd_, kRestore, sizeof kRestore - 1);
    ::tcsetattr(inFd_, TCSADRAIN, &gSaved);
    // Stop the way the signal does by default, then take over again when continued. (A process
    // nobody could continue, one in an orphaned process group, is not stopped at all.)
    const std::uint64_t stoppedAt = monotonicNs();
    setHandler(SIGTSTP, SIG_DFL, 0);
    ::raise(SIGTSTP);
    setHandler(SIGTSTP, onSuspend, SA_RESTART);
    const std::uint64_t stopped = monotonicNs() - stoppedAt;
    const termios raw = rawMode(gSaved);
    ::tcsetattr(inFd_, TCSANOW, &raw);
    gActive = 1;
    writeAll(outFd_, kSetup, sizeof kSetup - 1);
    gResized = 1;
    return stopped;
}

void Tty::reapplyRawMode() {
    if (!open_) return;
    const termios raw = rawMode(gSaved);
    ::tcsetattr(inFd_, TCSANOW, &raw);
}

}  // namespace qx2::terminal
