/*
 * Sends the bytes the program prints to a file or to a shell command, and turns failures into
 * printer status bits and messages. print opens a job at its first byte; a file gets each byte at
 * once, while a command's job is gathered in job_ and started by endJob. Started commands wait in
 * running_ until collectEndedCommands finds them ended. Failures pass through tell, which stores
 * the message in report_ and raises failureUnseen_ for the next status call. finish ends the last
 * job, waits a while and hands over the report.
 */
#include "platform/printer_port.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace qx2 {
namespace {

constexpr std::uint8_t kReady = 0x90;        // not busy, selected
constexpr std::uint8_t kNotAttached = 0x30;  // out of paper and selected: nothing there
constexpr std::uint8_t kIoError = 0x08;
constexpr std::uint8_t kAcknowledge = 0x40;
// 16 MB. A command's job is held in memory until it ends, so it needs a bound.
constexpr std::size_t kMostJobBytes = 16u << 20;
constexpr std::size_t kMostOutputShown = 4096;

// The folder part of a path as text: "out.txt" gives ".", "/out.txt" gives "/" and "a/out.txt"
// gives "a".
std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Why the file `path` cannot be printed to, or nothing.
std::optional<std::string> fileProblem(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return std::string("it is a directory");
        if (::access(path.c_str(), W_OK) != 0) return std::string(std::strerror(errno));
        return std::nullopt;
    }
    // Only a missing file may still be fine, since opening it creates it. The checks below then
    // turn to its directory.
    if (errno != ENOENT) return std::string(std::strerror(errno));
    const std::string directory = directoryOf(path);
    if (::stat(directory.c_str(), &st) != 0) {
        if (errno == ENOENT) return "there is no directory " + directory;
        return directory + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) return directory + " is not a directory";
    // Making a file needs both write and search permission on the directory.
    if (::access(directory.c_str(), W_OK | X_OK) != 0) {
        return "it cannot be made in " + directory + " (" + std::strerror(errno) + ")";
    }
    return std::nullopt;
}

// NAME=VALUE, as a shell takes it before the command's name.
bool isAssignment(const std::string& word) {
    const auto equals = word.find('=');
    // The name must be non-empty and must not begin with a digit: LANG=C passes, while =C and 1A=C
    // do not.
    if (equals == std::string::npos || equals == 0 || std::isdigit(static_cast<unsigned char>(word[0]))) {
        return false;
    }
    for (std::size_t i = 0; i < equals; ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        if (!std::isalnum(c) && c != '_') return false;
    }
    return true;
}

// The name of the program a shell command line runs first, past blanks and variable
// assignments; "" when that cannot be told without running it (an expansion, a subshell).
std::string firstCommandWord(const std::string& command) {
    // Each pass of the outer loop takes one word. "LANG=C lpr -s" reads LANG=C, skips it as an
    // assignment, and returns lpr at the second pass.
    std::size_t i = 0;
    for (;;) {
        while (i < command.size() && (command[i] == ' ' || command[i] == '\t')) ++i;
        std::string word;
        bool quoted = false;
        while (i < command.size()) {
            const char c = command[i];
            // An unquoted blank or shell operator ends the word, so "lpr>log" gives lpr, and a
            // leading parenthesis gives an empty word.
            if (c == ' ' || c == '\t' || std::strchr(";&|<>()\n", c)) break;
            if (c == '$' || c == '`') return "";
            if (c == '\'' || c == '"') {
                const auto close = command.find(c, i + 1);
                if (close == std::string::npos) return "";
                word += command.substr(i + 1, close - i - 1);
                quoted = true;
                i = close + 1;
            } else if (c == '\\' && i + 1 < command.size()) {
                // The character after a backslash is taken literally, even a blank. A backslash at
                // the very end has none to take and is kept itself.
                word += command[i + 1];
                i += 2;
            } else {
                word += c;
                ++i;
            }
        }
        // An empty word is no assignment, so the loop also ends here when the command has run out.
        if (quoted || !isAssignment(word)) return word;
    }
}

// Whether the shell that runs print commands knows `name` (a program on PATH, a path to one,
// a builtin or a keyword).
bool shellKnows(const std::string& name) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened for reading and writing, so that this one descriptor can also stand in for standard
    // output and standard error below.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    // The name travels as the argument $1 and is not pasted into the script, so blanks or
    // operators in it are not read as shell syntax.
    std::string script = "command -v \"$1\"";
    std::string arg0 = "sh", dashC = "-c", nameCopy = name;
    char* argv[] = {arg0.data(), dashC.data(), script.data(), arg0.data(), nameCopy.data(),
                    nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return false;
    int status = 0;
    // Blocks until the shell has ended. A signal that interrupts the wait does not count as a
    // failure.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What a command wrote, for the report: bounded, without its final line end.
std::string collectedOutput(int fd) {
    // Asks for one byte more than is shown: 4097 bytes read mean that there was more, while
    // exactly 4096 are shown whole.
    std::string text(kMostOutputShown + 1, '\0');
    // The command's descriptors share their file position with this one, so after its output the
    // position lies at the end. Reading from offset 0 finds the text all the same.
    const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    const bool cut = text.size() > kMostOutputShown;
    if (cut) text.resize(kMostOutputShown);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (cut) text += "\n[...]";
    return text;
}

}  // namespace

// A job still open is ended here too, and whatever finish reports goes to standard error.
PrinterPort::~PrinterPort() {
    for (const std::string& line : finish()) std::fprintf(stderr, "qx2: %s\n", line.c_str());
}

void PrinterPort::connect(const std::string& setting) {
    // Must come before kind_ and target_ change, because the old job is closed or started with
    // them.
    endJob();
    // Cleared after endJob, so a failure of the old printer does not show as an error of the new
    // one. Its message stays in the report.
    failureUnseen_ = false;
    if (setting.empty()) {
        kind_ = Kind::none;
        target_.clear();
    } else if (setting[0] == '|') {
        kind_ = Kind::command;
        target_ = setting.substr(1);
    } else {
        kind_ = Kind::file;
        target_ = setting;
    }
}

std::optional<std::string> PrinterPort::settingProblem(const std::string& setting) {
    if (setting.empty()) return std::nullopt;
    if (setting[0] == '|') {
        const std::string command = setting.substr(1);
        if (command.find_first_not_of(" \t") == std::string::npos) {
            return std::string("--printer='|COMMAND' needs a command");
        }
        const std::string program = firstCommandWord(command);
        // An empty name means that the program could not be told from the text; the setting is
        // then accepted.
        if (!program.empty() && !shellKnows(program)) {
            return "--printer='" + setting + "': there is no command " + program;
        }
        return std::nullopt;
    }
    if (const auto problem = fileProblem(setting)) {
        return "--printer=" + setting + " cannot be written: " + *problem;
    }
    return std::nullopt;
}

std::uint8_t PrinterPort::status() {
    if (kind_ == Kind::none) return kNotAttached;
    // Comes first, so that a command which has just failed already counts in this answer.
    collectEndedCommands();
    constexpr auto kFailed = static_cast<std::uint8_t>(kReady | kIoError);
    if (failureUnseen_) {
        // Such a failure is shown once: this call gives 98h, and the next gives 90h if nothing
        // else is wrong.
        failureUnseen_ = false;
        return kFailed;
    }
    // A failed job, by contrast, goes on showing the error until endJob clears it.
    if (jobFailed_) return kFailed;
    // Tested only between jobs; during a job the file is already open.
    if (kind_ == Kind::file && !jobOpen_ && fileProblem(target_)) return kFailed;
    return kReady;
}

bool PrinterPort::openJob() {
    // A failed job stays open, so its remaining bytes are refused without a new attempt or a new
    // message for each.
    if (jobOpen_) return !jobFailed_;
    // Set before the file is opened, so that a failed open belongs to this job and endJob clears
    // it.
    jobOpen_ = true;
    if (kind_ == Kind::file) {
        // Not blocking on a FIFO that nobody reads: that is a printer that is not there.
        file_ = ::open(target_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK,
                       0666);
        if (file_ < 0) {
            failJob("printing to " + target_ + " failed: " + std::strerror(errno));
            return false;
        }
        ::fcntl(file_, F_SETFL, ::fcntl(file_, F_GETFL) & ~O_NONBLOCK);
    }
    return true;
}

std::uint8_t PrinterPort::print(std::uint8_t byte) {
    if (kind_ == Kind::none) return kNotAttached;
    constexpr auto kFailed = static_cast<std::uint8_t>(kReady | kIoError);
    if (!openJob()) return kFailed;
    if (kind_ == Kind::file) {
        // One byte at a time, so that a failing file stops the job at this byte.
        ssize_t n = 0;
        while ((n = ::write(file_, &byte, 1)) < 0 && errno == EINTR) {
        }
        // A write that returns 0 sets no errno, so the message then speaks of a full device.
        if (n != 1) {
            failJob("printing to " + target_ + " failed: " +
                      std::strerror(n < 0 ? errno : ENOSPC));
            return kFailed;
        }
    } else {
        // Tested before the byte is added, so job_ never grows past the limit. The job then counts
        // as failed, and endJob discards it instead of printing a part.
        if (job_.size() >= kMostJobBytes) {
            failJob("a print job for '" + target_ + "' grew past " +
                      std::to_string(kMostJobBytes >> 20) + " MB and was dropped");
            return kFailed;
        }
        job_ += static_cast<char>(byte);
    }
    // D0h: ready and acknowledged.
    return static_cast<std::uint8_t>(kReady | kAcknowledge);
}

void PrinterPort::endJob() {
    if (!jobOpen_) return;
    if (kind_ == Kind::file && file_ >= 0) {
        // Closing can bring out a write error that was delayed until now. If the job has already
        // failed, its message has been given and no second one follows.
        if (::close(file_) != 0 && !jobFailed_) {
            failJob("printing to " + target_ + " failed: " + std::strerror(errno));
        }
        file_ = -1;
    }
    // Must run before job_ is cleared, since the command's input is written from it.
    if (kind_ == Kind::command && !jobFailed_) startCommand();
    job_.clear();
    jobOpen_ = false;
    jobFailed_ = false;
}

void PrinterPort::startCommand() {
    // The job waits in a file of its own as the command's standard input, so the command reads
    // it at its own pace and nobody waits for anybody; what it writes is kept for the report.
    const int input = ::memfd_create("qx2-print-job", MFD_CLOEXEC);
    const int output = ::memfd_create("qx2-print-output", MFD_CLOEXEC);
    bool ready = input >= 0 && output >= 0;
    // A write may take only part of the job, so `at` advances by what was written. Any failure but
    // an interruption clears `ready` and ends the loop.
    for (std::size_t at = 0; ready && at < job_.size();) {
        const ssize_t n = ::write(input, job_.data() + at, job_.size() - at);
        if (n < 0 && errno == EINTR) continue;
        ready = n > 0;
        if (ready) at += static_cast<std::size_t>(n);
    }
    // The command inherits the file position along with the descriptor; without the rewind it
    // would begin at the end and read nothing.
    ready = ready && ::lseek(input, 0, SEEK_SET) == 0;
    int error = ready ? 0 : errno;
    pid_t pid = 0;
    if (ready) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copies made at 0, 1 and 2 stay open in the command, while the originals close at its
        // start because of MFD_CLOEXEC.
        posix_spawn_file_actions_adddup2(&actions, input, 0);
        posix_spawn_file_actions_adddup2(&actions, output, 1);
        posix_spawn_file_actions_adddup2(&actions, output, 2);
        // A process group of its own: the job outlives a Ctrl+C meant for us. SIGPIPE as
        // programs expect it, whatever a front end does with it here.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults, mask;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigemptyset(&mask);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setsigmask(&attributes, &mask);
        // 0 makes the command the leader of a new group numbered by its own process id.
        posix_spawnattr_setpgroup(&attributes, 0);
        // Each attribute set above takes effect only if its flag is given here.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                                  POSIX_SPAWN_SETPGROUP);
        std::string arg0 = "sh", dashC = "-c", command = target_;
        char* argv[] = {arg0.data(), dashC.data(), command.data(), nullptr};
        error = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    // The command has its own copy of the input by now. The output stays open here, to be read if
    // the command fails.
    if (input >= 0) ::close(input);
    // Covers both a failure to prepare the files and a failure to start the shell.
    if (error != 0) {
        if (output >= 0) ::close(output);
        tell("printing with '" + target_ + "' could not start: " + std::strerror(error));
        return;
    }
    // The entry now owns the output descriptor, which is closed when the entry is collected or
    // given up in finish.
    running_.push_back({pid, output, target_});
}

void PrinterPort::collectEndedCommands() {
    for (auto it = running_.begin(); it != running_.end();) {
        int status = 0;
        // WNOHANG makes this a mere look: 0 means that the command is still running, and its entry
        // stays.
        const pid_t ended = ::waitpid(it->pid, &status, WNOHANG);
        if (ended == 0) {
            ++it;
            continue;
        }
        // Tries the same entry again, as the iterator has not moved.
        if (ended < 0 && errno == EINTR) continue;
        // ECHILD: someone else collected it; there is nothing to tell then.
        if (ended > 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            const std::string how = WIFEXITED(status)
                                        ? "exit status " + std::to_string(WEXITSTATUS(status))
                                        : "killed by signal " + std::to_string(WTERMSIG(status));
            const std::string said = collectedOutput(it->output);
            tell("printing with '" + it->command + "' failed (" + how + ")" +
                      (said.empty() ? std::string() : "; it said:\n" + said));
        }
        ::close(it->output);
        // erase returns the following entry, so the loop does not advance the iterator itself.
        it = running_.erase(it);
    }
}

// For failures that also end the acceptance of the current job's bytes; tell alone leaves the job
// as it is.
void PrinterPort::failJob(std::string message) {
    jobFailed_ = true;
    tell(std::move(message));
}

void PrinterPort::tell(std::string message) {
    failureUnseen_ = true;
    report_.push_back(std::move(message));
}

// Drops the ended commands first, so the answer does not count them, and any failure among them is
// reported on the way.
bool PrinterPort::commandsRunning() {
    collectEndedCommands();
    return !running_.empty();
}

std::vector<std::string> PrinterPort::finish(std::chrono::milliseconds patience) {
    // Comes before the wait, so that a command started for the last job is waited for as well.
    endJob();
    const auto deadline = std::chrono::steady_clock::now() + patience;
    collectEndedCommands();
    // Looks every 10 ms and stops as soon as no command is left, so the full patience is spent
    // only on one that keeps running.
    while (!running_.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        collectEndedCommands();
    }
    for (const RunningCommand& command : running_) {
        // Added straight to the report and not through tell, so a slow command does not show as a
        // printer error.
        report_.push_back("the print command '" + command.command +
                          "' had not finished; it was left running");
        ::close(command.output);
    }
    running_.clear();
    // Leaves the report empty, so a later call, such as the destructor's, does not repeat these
    // messages.
    return std::exchange(report_, {});
}

}  // namespace qx2
