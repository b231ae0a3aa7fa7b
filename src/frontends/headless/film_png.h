// The PNGs of a film's frames, made for speed: a palette PNG when the frame has at most 256
// colours (every adapter's picture has), else RGB, with quick compression. The steps are apart
// so that frames can be encoded side by side, and a frame that differs from the one before only
// in its colours (a fade) can keep that one's compressed pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scanout.h"

struct z_stream_s;

namespace qx2 {

// A picture's pixels as its PNG holds them.
struct FilmPixels {
    bool indexed = false;  // palette indices, else RGB bytes
    int width = 0, height = 0;
    std::vector<std::uint32_t> colours;  // the palette, in order of first appearance
    std::vector<std::uint8_t> bytes;

    // The same pixels in the same layout, whatever their colours.
    bool sameLayout(const FilmPixels& other) const {
        return indexed == other.indexed && width == other.width && height == other.height &&
               bytes == other.bytes;
    }
};

// `pixels` made from `picture`: indexed when it has at most 256 colours.
void filmPixelsOf(const Picture& picture, FilmPixels& pixels);

// Compresses pixels as a PNG's image data, keeping zlib's state and the buffers from one frame
// to the next. One per thread.
class FilmDeflater {
public:
    FilmDeflater();
    ~FilmDeflater();
    FilmDeflater(const FilmDeflater&) = delete;
    FilmDeflater& operator=(const FilmDeflater&) = delete;

    // The scan lines filtered and deflated into `imageData`; false (and `imageData` empty) when
    // zlib has no memory. The same pixels always give the same bytes.
    bool compress(const FilmPixels& pixels, std::string& imageData);

private:
    std::unique_ptr<z_stream_s> stream_;
    bool ready_ = false;  // stream_ was set up
    std::vector<std::uint8_t> filtered_, out_;
};

// The PNG file of `pixels`, whose compressed image data is `imageData`.
std::string filmPng(const FilmPixels& pixels, std::string_view imageData);

// The steps above for frames one after the other.
class FilmPngEncoder {
public:
    // `picture` as a PNG; empty when it cannot be made (out of memory). A picture always gives
    // the same bytes, whatever came before it.
    std::string encode(const Picture& picture);

private:
    FilmDeflater deflater_;
    FilmPixels pixels_, last_;  // the picture's, and the last one's as compressed
    std::string lastImageData_;
};

}  // namespace qx2
