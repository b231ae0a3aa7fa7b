// The frames of a film (a script's `record`): each made for speed, and a frame like the one
// before it that one's file again.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "frontends/headless/film_png.h"
#include "platform/machine.h"
#include "platform/scanout.h"

namespace qx2 {

class FilmRecorder {
public:
    // Writes what the monitor shows now as the film's next frame, at `path` (an output file, see
    // common/output_file.h).
    std::error_code write(Machine& machine, const std::string& path);

private:
    FilmPngEncoder encoder_;
    Picture frame_, last_;  // the frame being made and the last one written
    std::string lastBytes_, lastPath_;
    std::uint64_t lastDecodes_ = 0;
};

}  // namespace qx2
