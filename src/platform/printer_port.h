// LPT1 and what it is connected to: nothing, a file that each job is appended to, or a command
// that each job is piped into.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace qx2 {

class PrinterPort {
public:
    enum class Kind { none, file, command };

    PrinterPort() = default;
    ~PrinterPort();
    PrinterPort(const PrinterPort&) = delete;
    PrinterPort& operator=(const PrinterPort&) = delete;

    // "FILE" appends to FILE; "|COMMAND" runs COMMAND for each job; "" is no printer.
    void connect(const std::string& setting);
    Kind kind() const { return kind_; }

    // Status byte as int 17h returns it: bit 7 not busy, 6 acknowledge, 5 out of paper,
    // 4 selected, 3 I/O error, 0 time-out.
    std::uint8_t status() const;
    // Prints one byte; returns the status after it.
    std::uint8_t print(std::uint8_t byte);
    // Ends the job in progress (closes the file or the command's input).
    void endJob();
    bool jobOpen() const { return stream_ != nullptr; }

private:
    bool openJob();

    Kind kind_ = Kind::none;
    std::string target_;
    std::FILE* stream_ = nullptr;
    bool failed_ = false;
};

}  // namespace qx2
