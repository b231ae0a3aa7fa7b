/*
 * Scales a picture of 32-bit pixels to a window area by lookup. configure works out, for each
 * window column and row, which one or two neighbouring picture pixels it shows and in what mix;
 * draw then only reads those tables, mixing rows first and columns second. rowsShowing and
 * columnsShowing search the same tables the other way, from a band of the picture to the window
 * rows and columns that show it. So configure has to come first, with the size of the picture to
 * be drawn. draw keeps its mixed row in a member, so two draws on one scaler must not overlap in
 * time.
 */
#include "frontends/window/window_scale.h"

#include <algorithm>

namespace qx2 {
namespace {

// `weight` / 256 of b over a, for each 8-bit channel at once.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    const std::uint32_t keep = 256 - weight;
    // Red and blue go through one multiplication because eight free bits lie above each; even 0xFF
    // * 256 stays out of its neighbour. The shift rounds down: 0 and 255 at weight 128 give 127.
    // The top byte of the result is 0.
    const std::uint32_t redBlue = ((a & 0xFF00FF) * keep + (b & 0xFF00FF) * weight) >> 8;
    const std::uint32_t green = ((a & 0x00FF00) * keep + (b & 0x00FF00) * weight) >> 8;
    return (redBlue & 0xFF00FF) | (green & 0x00FF00);
}

}  // namespace

std::vector<PictureScaler::Tap> PictureScaler::taps(int from, int to, ScaleMode mode) {
    // A negative size gives an empty table. Entries that the loop leaves untouched must already
    // mean picture pixel 0 with no mix.
    std::vector<Tap> result(static_cast<std::size_t>(std::max(to, 0)));
    // 64-bit, because the products below outgrow an int: 8000 * 4000 * 256 is already past 8
    // billion.
    const long long f = from, t = to;
    for (int d = 0; d < to; ++d) {
        Tap& tap = result[static_cast<std::size_t>(d)];
        if (mode == ScaleMode::sharp && to >= from) {
            // The window pixel covers picture pixels [d * f / t, (d + 1) * f / t): one of them,
            // or the end of one and the start of the next, weighted by how much of each it covers.
            const long long at = d * f / t;
            // For 2 picture pixels over 3 window pixels, d = 0 shows pixel 0 alone, d = 1 has over
            // = 1 and so weight 128, half of each, and d = 2 shows pixel 1 alone.
            tap.at = tap.next = static_cast<int>(at);
            const long long over = (d + 1) * f - (at + 1) * t;  // the next pixel's part, in 1/(f t)
            if (over <= 0 || at + 1 >= f) continue;
            const long long weight = (over * 256 + f / 2) / f;
            // Rounding can reach a full 256 on a large picture (f = 600, over = 599); the next
            // pixel then stands alone and needs no blending.
            if (weight >= 256) {
                tap.at = tap.next = static_cast<int>(at + 1);
            } else if (weight > 0) {
                tap.next = static_cast<int>(at + 1);
                tap.weight = static_cast<std::uint32_t>(weight);
            }
            continue;
        }
        // The window pixel's centre in picture pixels, in 1/256ths, less half a pixel.
        const long long position = ((2LL * d + 1) * f * 256) / (2 * t) - 128;
        if (position <= 0) continue;  // left of the first pixel's centre: that pixel alone
        tap.at = static_cast<int>(position >> 8);
        // Past the last pixel's centre there is no neighbour, so next stays on the last pixel and
        // the weight drops to 0. For 2 pixels over 4 the positions are -64, 64, 192 and 320: pixel
        // 0, two mixes, then pixel 1.
        tap.next = std::min(tap.at + 1, from - 1);
        tap.weight = tap.next == tap.at ? 0 : static_cast<std::uint32_t>(position & 0xFF);
    }
    return result;
}

void PictureScaler::configure(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight,
                              ScaleMode mode) {
    if (matches(pictureWidth, pictureHeight, areaWidth, areaHeight, mode)) return;
    pictureWidth_ = pictureWidth;
    pictureHeight_ = pictureHeight;
    areaWidth_ = areaWidth;
    areaHeight_ = areaHeight;
    mode_ = mode;
    columns_ = taps(pictureWidth, areaWidth, mode);
    rows_ = taps(pictureHeight, areaHeight, mode);
    blendsColumns_ = std::any_of(columns_.begin(), columns_.end(), [](const Tap& tap) { return tap.weight != 0; });
    blended_.resize(static_cast<std::size_t>(std::max(pictureWidth, 0)));
}

bool PictureScaler::matches(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight,
                            ScaleMode mode) const {
    return pictureWidth == pictureWidth_ && pictureHeight == pictureHeight_ &&
           areaWidth == areaWidth_ && areaHeight == areaHeight_ && mode == mode_;
}

// A tap with weight 0 counts by its first pixel only. When no tap shows the span, as can happen
// when shrinking skips a picture row, the result starts at the table's end with count 0.
RowSpan PictureScaler::showing(const std::vector<Tap>& taps, int first, int count) {
    const int end = first + count;
    auto shows = [&](const Tap& tap) {
        return (tap.at >= first && tap.at < end) ||
               (tap.weight != 0 && tap.next >= first && tap.next < end);
    };
    // The taps only ever move on through the picture, so what shows a span is one run.
    const auto from = std::find_if(taps.begin(), taps.end(), shows);
    const auto to = std::find_if(from, taps.end(), [&](const Tap& tap) { return !shows(tap); });
    return {static_cast<int>(from - taps.begin()), static_cast<int>(to - from)};
}

RowSpan PictureScaler::rowsShowing(const LineBand& band) const {
    return showing(rows_, band.first, band.count);
}

RowSpan PictureScaler::columnsShowing(const LineBand& band) const {
    return showing(columns_, band.left, band.width);
}

void PictureScaler::draw(const Picture& picture, const RowSpan& rows, std::uint32_t* area, int pitch) {
    draw(picture, rows, {0, areaWidth_}, area, pitch);
}

void PictureScaler::draw(const Picture& picture, const RowSpan& rows, const RowSpan& columns,
                         std::uint32_t* area, int pitch) {
    // The tables index by the configured size, so a picture of another size is not drawn at all.
    if (picture.width != pictureWidth_ || picture.height != pictureHeight_) return;
    const int lastRow = std::min(rows.first + rows.count, areaHeight_);
    const int firstColumn = std::max(columns.first, 0);
    const int lastColumn = std::min(columns.first + columns.count, areaWidth_);
    if (firstColumn >= lastColumn) return;
    // The picture's pixels those columns read.
    const int sourceFirst = columns_[static_cast<std::size_t>(firstColumn)].at;
    // Taps run in order, so the first column's pixel and the last column's neighbour bound what is
    // read; the row mix below is limited to that stretch.
    const int sourceEnd = columns_[static_cast<std::size_t>(lastColumn - 1)].next + 1;
    for (int y = std::max(rows.first, 0); y < lastRow; ++y) {
        const Tap& row = rows_[static_cast<std::size_t>(y)];
        const std::uint32_t* source = &picture.pixels[static_cast<std::size_t>(row.at) * static_cast<std::size_t>(pictureWidth_)];
        if (row.weight != 0) {
            const std::uint32_t* below = &picture.pixels[static_cast<std::size_t>(row.next) * static_cast<std::size_t>(pictureWidth_)];
            for (int x = sourceFirst; x < sourceEnd; ++x) {
                blended_[static_cast<std::size_t>(x)] = blend(source[x], below[x], row.weight);
            }
            source = blended_.data();
        }
        std::uint32_t* out = area + static_cast<std::ptrdiff_t>(y) * pitch;
        // A column of weight 0 comes back from blend as its own pixel with the top byte cleared.
        // When no column mixes, as at whole-number sharp scales, pixels are copied unchanged.
        if (blendsColumns_) {
            for (int x = firstColumn; x < lastColumn; ++x) {
                const Tap& column = columns_[static_cast<std::size_t>(x)];
                out[x] = blend(source[column.at], source[column.next], column.weight);
            }
        } else {
            for (int x = firstColumn; x < lastColumn; ++x) out[x] = source[columns_[static_cast<std::size_t>(x)].at];
        }
    }
}

}  // namespace qx2
