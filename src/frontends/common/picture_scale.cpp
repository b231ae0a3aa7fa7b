#include "frontends/common/picture_scale.h"

#include <algorithm>

namespace qx2 {

std::vector<PictureScaler::Tap> PictureScaler::taps(int from, int to, ScaleMode mode) {
    std::vector<Tap> result(static_cast<std::size_t>(std::max(to, 0)));
    const long long f = from, t = to;
    for (int d = 0; d < to; ++d) {
        Tap& tap = result[static_cast<std::size_t>(d)];
        if (mode == ScaleMode::sharp && to >= from) {
            // The window pixel covers picture pixels [d * f / t, (d + 1) * f / t): one of them,
            // or the end of one and the start of the next, weighted by how much of each it covers.
            const long long at = d * f / t;
            tap.at = tap.next = static_cast<int>(at);
            const long long over = (d + 1) * f - (at + 1) * t;  // the next pixel's part, in 1/(f t)
            if (over <= 0 || at + 1 >= f) continue;
            const long long weight = (over * 256 + f / 2) / f;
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
    const auto width = static_cast<std::size_t>(std::max(areaWidth, 0));
    std::vector<std::int32_t> at(width), next(width);
    std::vector<std::uint32_t> weights(width);
    for (std::size_t x = 0; x < width; ++x) {
        at[x] = columns_[x].at;
        next[x] = columns_[x].next;
        weights[x] = columns_[x].weight;
    }
    columnTaps_ = scale::ColumnTaps(at, next, weights, pictureWidth);
    for (auto& line : lines_) line.resize(width);
}

bool PictureScaler::matches(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight,
                            ScaleMode mode) const {
    return pictureWidth == pictureWidth_ && pictureHeight == pictureHeight_ &&
           areaWidth == areaWidth_ && areaHeight == areaHeight_ && mode == mode_;
}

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
    if (picture.width != pictureWidth_ || picture.height != pictureHeight_) return;
    const int lastRow = std::min(rows.first + rows.count, areaHeight_);
    const int firstColumn = std::max(columns.first, 0);
    const int lastColumn = std::min(columns.first + columns.count, areaWidth_);
    if (firstColumn >= lastColumn) return;
    // Each picture line is first scaled across, once however many window rows show it; the
    // window rows then blend the two lines under them. The lines scaled last are kept for the
    // next row, which mostly reads one of them again.
    const auto first = static_cast<std::size_t>(firstColumn);
    const auto count = static_cast<std::size_t>(lastColumn - firstColumn);
    int held[2] = {-1, -1};
    // Line `line` scaled across, keeping line `keep` where it is held.
    auto across = [&](int line, int keep) -> const std::uint32_t* {
        for (int slot = 0; slot < 2; ++slot) {
            if (held[slot] == line) return &lines_[static_cast<std::size_t>(slot)][first];
        }
        const int slot = held[0] == keep ? 1 : 0;
        held[slot] = line;
        std::uint32_t* scaled = &lines_[static_cast<std::size_t>(slot)][first];
        const std::uint32_t* source = &picture.pixels[static_cast<std::size_t>(line) * static_cast<std::size_t>(pictureWidth_)];
        if (blendsColumns_) {
            kernels_->blendColumns(source, columnTaps_, first, count, scaled);
        } else {
            kernels_->pickColumns(source, columnTaps_, first, count, scaled);
        }
        return scaled;
    };
    for (int y = std::max(rows.first, 0); y < lastRow; ++y) {
        const Tap& row = rows_[static_cast<std::size_t>(y)];
        std::uint32_t* out = area + static_cast<std::ptrdiff_t>(y) * pitch + firstColumn;
        const std::uint32_t* top = across(row.at, row.next);
        if (row.weight == 0) {
            std::copy(top, top + count, out);
            continue;
        }
        const std::uint32_t* bottom = across(row.next, row.at);
        // The next row mostly blends the same two lines (always, at twice the height): both at
        // once read them once.
        if (y + 1 < lastRow) {
            const Tap& following = rows_[static_cast<std::size_t>(y) + 1];
            if (following.at == row.at && following.next == row.next && following.weight != 0) {
                kernels_->blendRowPair(top, bottom, row.weight, out, following.weight, out + pitch, count);
                ++y;
                continue;
            }
        }
        kernels_->blendRows(top, bottom, row.weight, out, count);
    }
}

}  // namespace qx2
