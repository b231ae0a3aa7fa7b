#include "frontends/headless/film_recorder.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "common/output_file.h"

namespace qx2 {
namespace {

// Writes at `path` the frame already written at `previous` (whose content is `bytes`): a hard
// link to it when `previous` is a plain file, nothing is at `path` yet and the file system has
// links; else the bytes, as any output (an old file keeps its mode, a link is written through).
std::error_code repeatFrame(const std::string& previous, const std::string& path,
                            const std::string& bytes) {
    struct stat info {};
    if (::lstat(previous.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::lstat(path.c_str(), &info) != 0 && errno == ENOENT &&
        ::link(previous.c_str(), path.c_str()) == 0) {
        return {};
    }
    return writeOutputFile(path, bytes);
}

}  // namespace

std::error_code FilmRecorder::write(Machine& machine, const std::string& path) {
    const DisplayFrame& frame = machine.display();
    // While the machine gives the frame it decoded before, the picture is the same; else it
    // still may be (a blink phase that changes nothing on the screen).
    bool same = !lastBytes_.empty() && machine.displayDecodes() == lastDecodes_;
    if (!same) {
        scanOut(frame, frame_);
        same = !lastBytes_.empty() && frame_.width == last_.width &&
               frame_.height == last_.height && frame_.pixels == last_.pixels;
    }
    lastDecodes_ = machine.displayDecodes();
    std::error_code result;
    if (same) {
        result = repeatFrame(lastPath_, path, lastBytes_);
    } else {
        lastBytes_ = encoder_.encode(frame_);
        std::swap(last_, frame_);
        result = lastBytes_.empty() ? std::make_error_code(std::errc::not_enough_memory)
                                    : writeOutputFile(path, lastBytes_);
    }
    lastPath_ = path;
    return result;
}

}  // namespace qx2
