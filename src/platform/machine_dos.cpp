// DOS: int 21h, the C library's console, break signal, files and heap.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/bios_data.h"
#include "platform/dos_names.h"
#include "platform/machine.h"
#include "platform/platform.h"

namespace qx2 {

void Machine::setBreakHandler(void (*handler)()) {
    breakHandler_ = handler;
    breakIgnored_ = false;
}

void Machine::raiseBreakIfPending() {
    // DOS looks for Ctrl-C at the head of the buffer and for the Ctrl-Break flag at each
    // console check, and raises int 23h.
    bool raise = dosBreakPending_ || breakForced_;
    if (!keyboard_.empty() && lowByte(keyboard_.next()) == 0x03 && highByte(keyboard_.next()) != 0) {
        raise = true;
        keyboard_.readKey();
    }
    if (!raise || inBreakHandler_) return;
    dosBreakPending_ = false;
    breakForced_ = false;
    if (dosBreakWordPending()) {
        // Ctrl-Break left a zero word in the buffer; DOS swallows it.
        keyboard_.readKey();
    }
    Regs r;
    dispatchVector(0x23, r);
}

bool Machine::dosBreakWordPending() const {
    return !keyboard_.empty() && keyboard_.next() == 0;
}

bool Machine::keyWaiting() {
    enter(costs_.keyTest);
    raiseBreakIfPending();
    if (pendingExtendedScan_ >= 0) return true;
    if (keyboard_.empty()) {
        inputPoll();
        raiseBreakIfPending();
    }
    return !keyboard_.empty();
}

std::uint8_t Machine::readKey() {
    enter(costs_.keyTest);
    if (pendingExtendedScan_ >= 0) {
        const auto scan = static_cast<std::uint8_t>(pendingExtendedScan_);
        pendingExtendedScan_ = -1;
        return scan;
    }
    for (;;) {
        raiseBreakIfPending();
        if (!keyboard_.empty()) break;
        inputPoll();
        if (!host_ && keyboard_.empty()) return 0;
    }
    const std::uint16_t keystroke = keyboard_.readKey();
    if (lowByte(keystroke) == 0 || lowByte(keystroke) == 0xE0) {
        pendingExtendedScan_ = highByte(keystroke);
        return 0;
    }
    return lowByte(keystroke);
}

void Machine::dosServices(Regs& r) {
    switch (r.ah()) {
        case 0x0B:
            r.setAl(keyWaiting() ? 0xFF : 0x00);
            return;
        case 0x25:
            writeWord(r.al() * 4u, r.dx);
            writeWord(r.al() * 4u + 2, r.ds);
            return;
        case 0x35:
            r.bx = readWord(r.al() * 4u);
            r.es = readWord(r.al() * 4u + 2);
            return;
        case 0x2B:
            // Set date. DESQview answers its presence test (CX:DX = 'DESQ') through here.
            if (r.cx == 0x4445 && r.dx == 0x5351 && personality_.desqview) {
                r.ax = 0x0200;  // DESQview 2.0
                r.bx = 0x0200;
                return;
            }
            r.setAl(0xFF);  // an impossible date
            return;
        case 0x30:
            r.ax = 0x0005;  // DOS 5.0
            return;
        case 0x4C:
            exitProgram(r.al());
        default:
            r.carry = true;
            return;
    }
}

// ---- Files.

int Machine::fileOpen(const char* path, unsigned flags) {
    enter(costs_.serviceCall);
    if (!path) return -1;
    // The program names files as DOS does; a path that the machine's own data lookup handed
    // out is a host path already.
    std::string hostPath = path;
    if (hostPath != lastDataPath_ || hostPath.empty()) {
        auto mapped = hostPathForDosName(path);
        if (!mapped) return -1;
        hostPath = std::move(*mapped);
    }
    auto file = std::make_unique<OpenFile>();
    file->text = (flags & platform::kOpenText) != 0;
    const bool write = (flags & (platform::kOpenWriteOnly | platform::kOpenReadWrite)) != 0;
    file->writable = write;
    const bool replace = write && (flags & platform::kOpenCreate) &&
                         (flags & platform::kOpenTruncate) &&
                         !(flags & platform::kOpenReadWrite);
    if (replace) {
        // A new file takes the old one's place only on a clean close. The program must never
        // hang on a FIFO that nobody reads.
        file->replacing = true;
        if (file->output.open(hostPath, {.waitForFifoReader = false})) return -1;
    } else if (!write) {
        // Only a regular file is read: a FIFO would block the program, a device never end.
        const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return -1;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        file->fd = fd;
    } else {
        int mode = (flags & platform::kOpenReadWrite) ? O_RDWR : O_WRONLY;
        if (flags & platform::kOpenCreate) mode |= O_CREAT;
        if (flags & platform::kOpenTruncate) mode |= O_TRUNC;
        if (flags & platform::kOpenExclusive) mode |= O_EXCL;
        const int fd = ::open(hostPath.c_str(), mode | O_CLOEXEC | O_NONBLOCK, 0666);
        if (fd < 0) return -1;
        struct stat st {};
        if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            ::close(fd);
            return -1;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        file->fd = fd;
    }
    const int handle = nextHandle_++;
    files_[handle] = std::move(file);
    return handle;
}

int Machine::fileRead(int handle, std::uint8_t* destination, std::uint16_t count) {
    enter(costs_.serviceCall);
    auto it = files_.find(handle);
    if (it == files_.end() || it->second->replacing) return -1;
    std::size_t total = 0;
    while (total < count) {
        const ssize_t n = ::read(it->second->fd, destination + total, count - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
    }
    return static_cast<int>(total);
}

int Machine::fileWrite(int handle, const std::uint8_t* source, std::uint16_t count) {
    enter(costs_.serviceCall);
    auto it = files_.find(handle);
    if (it == files_.end() || !it->second->writable) return -1;
    OpenFile& file = *it->second;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(count + count / 8);
    for (std::uint16_t i = 0; i < count; ++i) {
        if (file.text && source[i] == '\n') bytes.push_back('\r');
        bytes.push_back(source[i]);
    }
    if (file.replacing) return file.output.write(bytes.data(), bytes.size()) ? -1 : count;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(file.fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            file.failed = true;
            return -1;
        }
        written += static_cast<std::size_t>(n);
    }
    return count;
}

long Machine::fileSeek(int handle, long offset, int origin) {
    enter(costs_.serviceCall);
    auto it = files_.find(handle);
    if (it == files_.end()) return -1;
    const OpenFile& file = *it->second;
    const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    const off_t result =
        ::lseek(file.replacing ? file.output.descriptor() : file.fd, offset, whence);
    return result < 0 ? -1 : static_cast<long>(result);
}

int Machine::fileClose(int handle) {
    auto it = files_.find(handle);
    if (it == files_.end()) return -1;
    std::unique_ptr<OpenFile> file = std::move(it->second);
    files_.erase(it);
    if (file->replacing) return file->output.finish() ? -1 : 0;
    bool ok = !file->failed;
    if (::close(file->fd) != 0) ok = false;
    return ok ? 0 : -1;
}

std::string Machine::dataFilePath(const std::string& name) {
    std::error_code error;
    lastDataPath_.clear();
    if (std::filesystem::exists(name, error)) return name;
    for (const auto& directory : dataDirectories_) {
        const auto candidate = std::filesystem::path(directory) / name;
        if (std::filesystem::exists(candidate, error)) return lastDataPath_ = candidate.string();
    }
    return name;
}

// ---- Heap: first fit in paragraphs from the heap start (above the program image) to the end of
// conventional memory, with a limit on what may be held at once.

FarPtr Machine::heapAllocate(std::size_t bytes) {
    enter(costs_.serviceCall);
    if (bytes == 0 || heapInUse_ + bytes > personality_.heapLimit) return {};
    const auto paragraphs = static_cast<std::uint32_t>((bytes + 15) / 16);
    std::uint32_t candidate = heapStart_;
    for (const auto& [segment, size] : heapBlocks_) {
        if (candidate + paragraphs <= segment) break;
        candidate = std::max<std::uint32_t>(candidate, segment + (size + 15) / 16);
    }
    if (candidate + paragraphs > kHeapEndSegment) return {};
    heapBlocks_[static_cast<std::uint16_t>(candidate)] = static_cast<std::uint32_t>(bytes);
    heapInUse_ += bytes;
    return {0, static_cast<std::uint16_t>(candidate)};
}

void Machine::heapRelease(FarPtr block) {
    enter(costs_.serviceCall);
    auto it = heapBlocks_.find(block.segment);
    if (it == heapBlocks_.end() || block.offset != 0) return;
    heapInUse_ -= it->second;
    heapBlocks_.erase(it);
}

// ---- Printer BIOS.

void Machine::printerBios(Regs& r) {
    if (r.dx != 0) {
        r.setAh(0x30);
        return;
    }
    switch (r.ah()) {
        case 0x00:
            noteActivity();
            r.setAh(printer_.print(r.al()));
            return;
        case 0x01:
        case 0x02:
            r.setAh(printer_.status());
            return;
        default:
            return;
    }
}

}  // namespace qx2
