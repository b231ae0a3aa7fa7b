// The PNGs of a film's frames, made for speed: a palette PNG when the frame has at most 256
// colours (every adapter's picture has), else RGB, with quick compression; and a frame that
// differs from the one before only in its colours (a fade) keeps that one's compressed pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scanout.h"

namespace qx2 {

class FilmPngEncoder {
public:
    // `picture` as a PNG; empty when it cannot be made (out of memory). A picture always gives
    // the same bytes, whatever came before it.
    std::string encode(const Picture& picture);

private:
    std::vector<std::uint32_t> colours_;
    std::vector<std::uint8_t> pixels_;  // palette indices, or RGB bytes
    // The last picture's pixels as written, and their compressed image data.
    bool lastIndexed_ = false;
    int lastWidth_ = 0, lastHeight_ = 0;
    std::vector<std::uint8_t> lastPixels_;
    std::string lastImageData_;
};

}  // namespace qx2
