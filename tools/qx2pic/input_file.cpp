/*
 * Opens a regular file for reading and owns its descriptor until it is closed or handed over as a
 * stdio stream. The constructor checks the kind of file twice, first by name and then on the open
 * descriptor, since the name may come to mean another file in between. Afterwards the caller
 * either reads bytes or calls releaseAsStream(), which ends this object's use.
 */
#include "input_file.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "picture_file.h"

namespace qx2::pic {

namespace {

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

[[noreturn]] void refuse(const std::filesystem::path& path, mode_t mode) {
  if (S_ISDIR(mode)) throw ToolError(path.string() + ": is a directory");
  throw ToolError(path.string() + ": is " + kindOf(mode) + ", not a regular file");
}

}  // namespace

InputFile::InputFile(const std::filesystem::path& path) : path_(path) {
  // Look before opening: opening a device or a FIFO can block or have effects of its own.
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) {
    throw ToolError(path.string() + ": cannot open: " + std::strerror(errno));
  }
  if (!S_ISREG(before.st_mode)) refuse(path, before.st_mode);
  // Non-blocking, in case the name was replaced by a FIFO in the meantime.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) throw ToolError(path.string() + ": cannot open: " + std::strerror(errno));
  struct stat opened {};
  // This check decides, because it looks at the file that was really opened.
  if (::fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    // A constructor that throws does not get its destructor run, so the descriptor is closed by
    // hand before refusing.
    const mode_t mode = opened.st_mode;
    ::close(fd_);
    fd_ = -1;
    refuse(path, mode);
  }
  // O_NONBLOCK was needed just for the opening; later reads get an ordinary blocking descriptor.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  size_ = static_cast<std::uint64_t>(opened.st_size);
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::read(std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  // One read() may return fewer bytes than asked for or be interrupted by a signal, so it is
  // repeated. A result below `size` therefore means the end of the file.
  while (done < size) {
    const ssize_t n = ::read(fd_, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ToolError(path_.string() + ": read error: " + std::strerror(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::FILE* InputFile::releaseAsStream() {
  std::FILE* stream = ::fdopen(fd_, "rb");
  if (stream == nullptr) throw ToolError(path_.string() + ": cannot open: " + std::strerror(errno));
  // The stream now closes the descriptor; clearing it keeps the destructor from closing it twice.
  // If fdopen fails, the descriptor still belongs to this object.
  fd_ = -1;
  return stream;
}

}  // namespace qx2::pic
