#include "platform/printer_port.h"

#include <signal.h>
#include <stdio.h>
#include <unistd.h>

namespace qx2 {
namespace {
constexpr std::uint8_t kReady = 0x90;        // not busy, selected
constexpr std::uint8_t kNotAttached = 0x30;  // out of paper and selected: nothing there
constexpr std::uint8_t kIoError = 0x08;
}  // namespace

PrinterPort::~PrinterPort() { endJob(); }

void PrinterPort::connect(const std::string& setting) {
    endJob();
    failed_ = false;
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

std::uint8_t PrinterPort::status() const {
    if (kind_ == Kind::none) return kNotAttached;
    if (failed_) return static_cast<std::uint8_t>(kReady | kIoError);
    if (kind_ == Kind::file && !stream_ && access(target_.c_str(), F_OK) == 0 &&
        access(target_.c_str(), W_OK) != 0) {
        return static_cast<std::uint8_t>(kReady | kIoError);
    }
    return kReady;
}

bool PrinterPort::openJob() {
    if (stream_) return true;
    if (kind_ == Kind::file) {
        stream_ = std::fopen(target_.c_str(), "ab");
    } else if (kind_ == Kind::command) {
        // A command that stops reading must not kill us with SIGPIPE.
        signal(SIGPIPE, SIG_IGN);
        stream_ = popen(target_.c_str(), "w");
    }
    if (!stream_) failed_ = true;
    return stream_ != nullptr;
}

std::uint8_t PrinterPort::print(std::uint8_t byte) {
    if (kind_ == Kind::none) return kNotAttached;
    if (failed_ || !openJob()) return static_cast<std::uint8_t>(kReady | kIoError);
    // Unbuffered in effect, so that a failing file or command stops the job at this byte.
    if (std::fputc(byte, stream_) == EOF || std::fflush(stream_) != 0) {
        failed_ = true;
        return static_cast<std::uint8_t>(kReady | kIoError);
    }
    return static_cast<std::uint8_t>(kReady | 0x40);
}

void PrinterPort::endJob() {
    if (!stream_) {
        failed_ = false;
        return;
    }
    if (kind_ == Kind::command) {
        pclose(stream_);
    } else {
        std::fclose(stream_);
    }
    stream_ = nullptr;
    failed_ = false;
}

}  // namespace qx2
