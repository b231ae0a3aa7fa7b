// The PNGs of a film's frames, made for speed: a palette PNG when the frame has at most 256
// colours (every adapter's picture has), else RGB, with quick compression; the lines a frame
// shares with the one before are not compressed again. The steps are apart so that frames can
// be encoded side by side.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scanout.h"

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

// A picture's compressed image data, made band by band: each band of scan lines is deflated on
// its own, so a band whose filtered bytes are those of a band of the picture before compresses
// to the same bytes as there, which are taken from there. The bytes depend only on the pixels.
struct FilmImageData {
    std::vector<std::uint8_t> filtered;  // the scan lines filtered, each after its filter byte
    std::size_t bandBytes = 0;           // filtered bytes of a band (the last one may have fewer)
    std::vector<std::string> bands;      // each band deflated, ending on a byte boundary
    std::vector<std::uint32_t> adlers;   // each band's Adler-32 checksum
    std::vector<bool> asBefore;          // the band is as in the picture before
    std::string zlib;                    // the whole zlib stream: the IDAT chunk's data
};

// The three steps of compressing `pixels` into `image`, where `before` (the picture before, or
// null) needs only its filtered lines for the second step and all of it for the third: the
// lines filtered; the bands that are not as in `before` deflated (false when zlib has no
// memory); the rest taken from `before` and the stream put together.
void filterFilmImage(const FilmPixels& pixels, FilmImageData& image);
bool deflateNewBands(FilmImageData& image, const FilmImageData* before);
bool finishFilmImage(FilmImageData& image, const FilmImageData* before);
// All three.
bool compressFilmImage(const FilmPixels& pixels, const FilmImageData* before, FilmImageData& image);

// The PNG file of `pixels`, whose compressed image data is `imageData`.
std::string filmPng(const FilmPixels& pixels, std::string_view imageData);

// The steps above for frames one after the other.
class FilmPngEncoder {
  public:
    // `picture` as a PNG; empty when it cannot be made (out of memory). A picture always gives
    // the same bytes, whatever came before it.
    std::string encode(const Picture& picture);

  private:
    FilmPixels pixels_;
    FilmImageData image_, last_;
    bool haveLast_ = false;
};

}  // namespace qx2
