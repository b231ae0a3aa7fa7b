#include "common/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

namespace qx2 {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }
std::error_code error(int code) { return {code, std::generic_category()}; }

std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// /proc/PID/fd/N (and /dev/fd/N, /dev/stdout, which lead there) name open descriptors: the
// "target" such a link shows is no name to replace. Returns the descriptor when the link is one
// of this process's own, -1 for another process's, -2 for an ordinary link.
int descriptorLink(const std::string& link) {
    char* resolved = ::realpath(directoryOf(link).c_str(), nullptr);
    if (!resolved) return -2;
    const std::string directory = resolved;
    std::free(resolved);
    if (directory.rfind("/proc/", 0) != 0 || directory.size() < 9 ||
        directory.compare(directory.size() - 3, 3, "/fd") != 0) {
        return -2;
    }
    if (directory != "/proc/" + std::to_string(::getpid()) + "/fd") return -1;
    const std::string name = link.substr(link.find_last_of('/') + 1);
    char* end = nullptr;
    const long fd = std::strtol(name.c_str(), &end, 10);
    return (!name.empty() && *end == '\0' && fd >= 0 && fd <= INT_MAX) ? static_cast<int>(fd) : -1;
}

// Follows `path` while it is a symbolic link, so that the link's target is what gets written.
// Stops at a missing name (a dangling link's target is created) and at a descriptor link.
std::error_code followLinks(std::string& path, int& descriptor) {
    descriptor = -2;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
        descriptor = descriptorLink(path);
        if (descriptor != -2) return {};
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size() - 1);
        if (n < 0) return lastError();
        const std::string next(target.data(), static_cast<std::size_t>(n));
        path = next.front() == '/' ? next : directoryOf(path) + "/" + next;
    }
    return error(ELOOP);
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A new, still unnamed file in `directory` (it gets a name only when complete, so a killed run
// leaves nothing), or a uniquely named one where the file system cannot do that.
int newFileIn(const std::string& directory, const std::string& target, std::string& temporary) {
    temporary.clear();
    if (::access("/proc/self/fd", X_OK) == 0) {
        const int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    }
    std::string pattern = target + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    temporary = name.data();
    ::fchmod(fd, 0666 & ~currentUmask());  // mkstemp makes it private; a new file is not
    return fd;
}

// A name for the unnamed file, beside the target: linkat refuses to replace, so this name is
// unique and the rename then replaces the target in one step.
std::error_code nameNewFile(int fd, const std::string& target, std::string& temporary) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned long token = static_cast<unsigned long>(::getpid()) * 7919ul +
                                    static_cast<unsigned long>(std::time(nullptr)) + ++counter;
        const std::string candidate = target + "." + std::to_string(token % 1000000);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary = candidate;
            return {};
        }
        if (errno != EEXIST) return lastError();
    }
    return error(EEXIST);
}

}  // namespace

OutputFile::~OutputFile() { drop(); }

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      how_(other.how_),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      failure_(other.failure_),
      synced_(other.synced_) {
    other.temporary_.clear();
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        drop();
        fd_ = std::exchange(other.fd_, -1);
        how_ = other.how_;
        target_ = std::move(other.target_);
        temporary_ = std::move(other.temporary_);
        other.temporary_.clear();
        failure_ = other.failure_;
        synced_ = other.synced_;
    }
    return *this;
}

std::error_code OutputFile::open(const std::string& path, const OutputOptions& options) {
    drop();
    failure_.clear();
    synced_ = false;
    if (path.empty()) return error(ENOENT);

    if (options.newNameOnly) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) return error(EEXIST);
        if (errno != ENOENT) return lastError();
        target_ = path;
        fd_ = newFileIn(directoryOf(path), path, temporary_);
        if (fd_ < 0) {
            target_.clear();
            return lastError();
        }
        how_ = How::create;
        return {};
    }

    std::string name = path;
    int descriptor = -2;
    if (options.dashIsStandardOutput && path == "-") {
        descriptor = STDOUT_FILENO;
    } else if (const auto e = followLinks(name, descriptor)) {
        return e;
    }
    if (descriptor >= 0) {
        // One of our own descriptors (standard output, say): write through it, so what we
        // write and what else goes there stay in order.
        std::fflush(nullptr);
        fd_ = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
        if (fd_ < 0) return lastError();
        how_ = How::stream;
        return {};
    }

    struct stat st {};
    const bool exists = ::stat(name.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return lastError();
    if (exists ? S_ISDIR(st.st_mode) : name.back() == '/') return error(EISDIR);

    if ((exists && !S_ISREG(st.st_mode)) || descriptor == -1) {
        // A device, FIFO or socket (or another process's descriptor): write straight into it.
        const int flags = O_WRONLY | O_CLOEXEC | (options.waitForFifoReader ? 0 : O_NONBLOCK) |
                          (exists && S_ISREG(st.st_mode) ? O_TRUNC : 0);
        fd_ = ::open(name.c_str(), flags);
        if (fd_ < 0) return lastError();
        if (!options.waitForFifoReader) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        how_ = How::stream;
        return {};
    }

    // A file we may not write is not ours to replace either.
    if (exists && ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) return lastError();
    target_ = name;
    fd_ = newFileIn(directoryOf(name), name, temporary_);
    if (fd_ < 0) {
        const int reason = errno;
        if (exists && (reason == EACCES || reason == EPERM)) {
            // No new file can be made beside it; a writable file is then written in place.
            fd_ = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd_ < 0) return lastError();
            how_ = How::inPlace;
            return {};
        }
        target_.clear();
        return error(reason);
    }
    how_ = How::replace;
    if (exists) {
        // The new file takes the old one's place: it keeps its owner (where we may) and mode.
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
            ::fchown(fd_, st.st_uid, st.st_gid) != 0) {
            // Not allowed to give it away: it stays ours, as any editor's new copy would.
        }
        ::fchmod(fd_, st.st_mode & 0777);
    }
    return {};
}

std::error_code OutputFile::write(const void* bytes, std::size_t count) {
    if (fd_ < 0) return error(EBADF);
    if (failure_) return failure_;
    synced_ = false;
    const auto* at = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t n = ::write(fd_, at, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            failure_ = lastError();
            return failure_;
        }
        at += n;
        count -= static_cast<std::size_t>(n);
    }
    return {};
}

std::error_code OutputFile::sync() {
    if (fd_ < 0) return failure_ ? failure_ : error(EBADF);
    if (failure_) return failure_;
    if (how_ == How::stream) return {};  // a device or FIFO keeps nothing to sync
    if (::fsync(fd_) != 0) return failure_ = lastError();
    synced_ = true;
    return {};
}

std::error_code OutputFile::putInPlace() {
    std::error_code result;
    if (!synced_ && ::fsync(fd_) != 0) result = lastError();
    if (!result && temporary_.empty()) result = nameNewFile(fd_, target_, temporary_);
    if (::close(fd_) != 0 && !result) result = lastError();
    fd_ = -1;
    if (!result && std::rename(temporary_.c_str(), target_.c_str()) != 0) result = lastError();
    if (result && !temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    target_.clear();
    return result;
}

std::error_code OutputFile::giveName() {
    std::error_code result;
    if (!synced_ && ::fsync(fd_) != 0) result = lastError();
    if (!result) {
        // link, unlike rename, never replaces what has come to stand at the name meanwhile.
        const bool linked =
            temporary_.empty()
                ? ::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd_)).c_str(), AT_FDCWD,
                           target_.c_str(), AT_SYMLINK_FOLLOW) == 0
                : ::link(temporary_.c_str(), target_.c_str()) == 0;
        if (!linked) result = lastError();
    }
    if (::close(fd_) != 0 && !result) result = lastError();
    fd_ = -1;
    // The named temporary goes either way; an unnamed one went with its descriptor.
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    target_.clear();
    return result;
}

std::error_code OutputFile::finish() {
    if (fd_ < 0) return failure_ ? failure_ : error(EBADF);
    std::error_code result = failure_;
    switch (how_) {
        case How::replace:
            if (result) {
                drop();
                return result;
            }
            return putInPlace();
        case How::inPlace:
            if (!result) {
                const off_t end = ::lseek(fd_, 0, SEEK_CUR);
                if (end < 0 || ::ftruncate(fd_, end) != 0) result = lastError();
            }
            break;
        case How::stream:
            break;
        case How::create:
            if (result) {
                drop();
                return result;
            }
            return giveName();
    }
    if (::close(fd_) != 0 && !result) result = lastError();
    fd_ = -1;
    target_.clear();
    return result;
}

void OutputFile::drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if ((how_ == How::replace || how_ == How::create) && !temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
    temporary_.clear();
    target_.clear();
}

std::error_code writeOutputFile(const std::string& path, std::string_view bytes,
                                const OutputOptions& options) {
    OutputFile file;
    if (const auto e = file.open(path, options)) return e;
    if (const auto e = file.write(bytes.data(), bytes.size())) return e;
    return file.finish();
}

}  // namespace qx2
