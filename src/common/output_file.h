// Writing a file's new content without harming what stands at its name: a regular file (or a
// missing name) is replaced only once the new content is complete, keeping the old file's mode;
// a device, FIFO or socket is written straight into; a directory is refused; a symbolic link is
// followed, so its target gets the new content and the link stays. Shared by everything on the
// host side that writes output files: the virtual PC's DOS files, the headless dumps and shots,
// and the tools.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

namespace qx2 {

struct OutputOptions {
    // "-" names standard output rather than a file called "-".
    bool dashIsStandardOutput = false;
    // A FIFO waits at the open for a reader, as a shell's redirection does. Without it, a FIFO
    // that nobody reads is refused at once (ENXIO) instead of blocking.
    bool waitForFifoReader = true;
    // Only a name nothing stands at (not even a link) is written: the file takes it once it is
    // complete, and the output fails with EEXIST when the name is or gets taken.
    bool newNameOnly = false;
};

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // an unfinished replacement is dropped: the old file stays as it was
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Prepares to write `path`. An error (errno's value) when it cannot be written there.
    std::error_code open(const std::string& path, const OutputOptions& options = {});
    // Appends bytes; the first error is also kept for finish().
    std::error_code write(const void* bytes, std::size_t count);
    // Puts what was written so far on the disk now (a writer that names many files can do
    // that side by side); finish() then has only what was written after to sync.
    std::error_code sync();
    // Completes the output: a replacement takes the old file's place. After an error nothing
    // was replaced (a file written in place, or a device, has what got through).
    std::error_code finish();
    bool isOpen() const { return fd_ >= 0; }
    // The descriptor being written (for seeks).
    int descriptor() const { return fd_; }

private:
    // replace: a new file beside the target, renamed over it at the end. inPlace: the target
    // itself, cut to the written length at the end (a regular file in a directory where no
    // new file can be made). stream: a device, FIFO, socket or a descriptor of ours. create: a
    // new file beside the target, linked to its name at the end (newNameOnly).
    enum class How { replace, inPlace, stream, create };

    void drop();
    std::error_code putInPlace();
    std::error_code giveName();

    int fd_ = -1;
    How how_ = How::replace;
    std::string target_;     // the name a replacement takes
    std::string temporary_;  // a named new file, or "" while the new file has no name yet
    std::error_code failure_;
    bool synced_ = false;  // nothing written since the last sync()
};

// Writes all of `bytes` to `path` as OutputFile does.
std::error_code writeOutputFile(const std::string& path, std::string_view bytes,
                                const OutputOptions& options = {});

}  // namespace qx2
