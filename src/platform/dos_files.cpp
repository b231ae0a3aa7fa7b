/*
 * Keeps a table from integer handles to host files and carries the program's bytes to and from
 * them. Opening turns the name into a host path, then takes one of three routes: a replacement
 * written through an OutputFile, a regular file for reading, or a file written in place. The other
 * calls look the handle up first and answer -1 for an unknown one. A data file lookup and a later
 * open share lastDataPath_, which tells open that the path needs no mapping.
 */
#include "platform/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/dos_names.h"
#include "platform/platform.h"

namespace qx2 {

DosFiles::DosFiles() = default;

DosFiles::~DosFiles() {
    // A machine let go with files open: their descriptors go, and no unfinished save lands.
    for (const auto& [handle, file] : files_) {
        if (!file->replacing) ::close(file->fd);
    }
}

// Each close erases its entry even when it fails, so the loop ends; begin() is taken afresh
// because the erase invalidates the old iterator.
void DosFiles::closeAll() {
    while (!files_.empty()) close(files_.begin()->first);
}

int DosFiles::open(const char* path, unsigned flags) {
    if (!path) return -1;
    // The program names files as DOS does; a path that the machine's own data lookup handed
    // out is a host path already.
    std::string hostPath = path;
    // Only the latest path found in a data directory skips the mapping. The empty test matters
    // because lastDataPath_ is often empty too: an empty name must still reach the mapping, which
    // refuses it.
    if (hostPath != lastDataPath_ || hostPath.empty()) {
        auto mapped = hostPathForDosName(path);
        if (!mapped) return -1;
        hostPath = std::move(*mapped);
    }
    auto file = std::make_unique<OpenFile>();
    file->text = (flags & platform::kOpenText) != 0;
    const bool write = (flags & (platform::kOpenWriteOnly | platform::kOpenReadWrite)) != 0;
    file->writable = write;
    // Replacing needs write-only, create and truncate together. A read-write open goes in place
    // instead, because read refuses a replacing handle.
    const bool replace = write && (flags & platform::kOpenCreate) &&
                         (flags & platform::kOpenTruncate) && !(flags & platform::kOpenReadWrite);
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
        // The non-blocking open returns at once even for a FIFO without a writer, which is then
        // turned away here; a regular file gets the flag cleared.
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
    // Numbers are not reused after a close, so a stale handle finds nothing rather than another
    // file.
    const int handle = nextHandle_++;
    files_[handle] = std::move(file);
    return handle;
}

int DosFiles::read(int handle, std::uint8_t* destination, std::uint16_t count) {
    auto it = files_.find(handle);
    if (it == files_.end() || it->second->replacing) return -1;
    std::size_t total = 0;
    // A short host read is continued, so a result below count means the end of the file, and 0
    // that it was already reached.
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

int DosFiles::write(int handle, const std::uint8_t* source, std::uint16_t count) {
    auto it = files_.find(handle);
    if (it == files_.end() || !it->second->writable) return -1;
    OpenFile& file = *it->second;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(count + count / 8);
    // In text mode the three bytes "ab\n" become four, a, b, CR, LF, yet the result is still 3,
    // the program's own count.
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
            // Remembered so that close reports the lost bytes too, even if the descriptor itself
            // closes well.
            file.failed = true;
            return -1;
        }
        written += static_cast<std::size_t>(n);
    }
    return count;
}

long DosFiles::seek(int handle, long offset, int origin) {
    auto it = files_.find(handle);
    if (it == files_.end()) return -1;
    const OpenFile& file = *it->second;
    const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    const off_t result =
        ::lseek(file.replacing ? file.output.descriptor() : file.fd, offset, whence);
    return result < 0 ? -1 : static_cast<long>(result);
}

int DosFiles::close(int handle) {
    auto it = files_.find(handle);
    if (it == files_.end()) return -1;
    // Taken out of the table before closing, so the handle is gone whatever the result.
    std::unique_ptr<OpenFile> file = std::move(it->second);
    files_.erase(it);
    if (file->replacing) return file->output.finish() ? -1 : 0;
    bool ok = !file->failed;
    if (::close(file->fd) != 0) ok = false;
    return ok ? 0 : -1;
}

std::string DosFiles::dataFilePath(const std::string& name) {
    std::error_code error;
    // Cleared first: after a hit in the current directory, or no hit, open maps the name as a DOS
    // name.
    lastDataPath_.clear();
    if (std::filesystem::exists(name, error)) return name;
    for (const auto& directory : dataDirectories_) {
        const auto candidate = std::filesystem::path(directory) / name;
        if (std::filesystem::exists(candidate, error)) return lastDataPath_ = candidate.string();
    }
    return name;
}

}  // namespace qx2
