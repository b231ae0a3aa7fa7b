// LPT1 and what it is connected to: nothing, a file that each job is appended to, or a command
// that each job is handed to. A command never holds the program up: the job is collected, and
// at its end the command is started on it and left to run, its output kept off the screen. A
// job that failed shows as an I/O error at the next status read; what went wrong is told on
// standard error when the port is let go, after the front end has given the terminal back.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx2 {

class PrinterPort {
public:
    enum class Kind { none, file, command };

    static constexpr std::uint16_t kDataPort = 0x378;  // LPT1
    static constexpr std::uint16_t kStatusPort = kDataPort + 1;

    // How long the end of a run waits for print commands that are still running.
    static constexpr std::chrono::milliseconds kExitPatience{2000};

    PrinterPort() = default;
    // Ends as finish() does and prints its report on standard error.
    ~PrinterPort();
    PrinterPort(const PrinterPort&) = delete;
    PrinterPort& operator=(const PrinterPort&) = delete;

    // "FILE" appends to FILE; "|COMMAND" runs COMMAND (with /bin/sh -c) for each job; "" is no
    // printer.
    void connect(const std::string& setting);
    Kind kind() const { return kind_; }

    // Why `setting` cannot serve as the printer (a file that cannot be written, a command that
    // is not found), or nothing when it can.
    static std::optional<std::string> settingProblem(const std::string& setting);

    // Status byte as int 17h returns it: bit 7 not busy, 6 acknowledge, 5 out of paper,
    // 4 selected, 3 I/O error, 0 time-out. Ready only when the target can be written; a job
    // that failed since the last read gives one I/O error.
    std::uint8_t status();
    // Prints one byte; returns the status after it.
    std::uint8_t print(std::uint8_t byte);
    // Ends the job in progress: the file is closed, or the command started on the job.
    void endJob();
    bool jobOpen() const { return jobOpen_; }
    // True while a command started on a job has not ended.
    bool commandsRunning();

    // Ends the job in progress, waits up to `patience` for the commands still running and
    // returns what there is to tell, one line each: the jobs that failed (with what their
    // commands said) and the commands that had not finished.
    std::vector<std::string> finish(std::chrono::milliseconds patience = kExitPatience);

private:
    struct RunningCommand {
        pid_t pid;
        int output;  // where its standard output and error went
        std::string command;
    };

    bool openJob();
    void startCommand();
    void collectEndedCommands();
    // The job in progress failed: the rest of it is refused, and `message` is told.
    void failJob(std::string message);
    // Something to tell at the end; the next status read gives an I/O error.
    void tell(std::string message);

    Kind kind_ = Kind::none;
    std::string target_;
    bool jobOpen_ = false;
    bool jobFailed_ = false;      // the job in progress hit an error: the rest of it is refused
    bool failureUnseen_ = false;  // a failed job that no status read has shown yet
    int file_ = -1;               // the file a job is appended to
    std::string job_;             // the bytes of a job for a command
    std::vector<RunningCommand> running_;
    std::vector<std::string> report_;
};

}  // namespace qx2
