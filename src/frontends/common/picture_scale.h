// Scaling the monitor picture into a window's or a page's pixels on the processor: a change to a
// few scan lines costs only the rows that show them.
#pragma once

#include <cstdint>
#include <vector>

#include "frontends/common/display_watch.h"
#include "frontends/common/picture_layout.h"
#include "frontends/common/scale_kernels.h"
#include "platform/scanout.h"

namespace qx2 {

// Rows (or columns) [first, first + count) of the picture area.
struct RowSpan {
    int first = 0;
    int count = 0;
    bool operator==(const RowSpan&) const = default;
};

// How the picture is scaled. Smooth blends the two nearest picture pixels each way: soft at any
// size. Sharp gives every picture pixel the same share of window pixels, however uneven the
// ratio: a window pixel shows the picture pixels under it in proportion, so it is one pixel's
// colour except where an edge between two falls inside it (the result of repeating each pixel
// ever more often before blending it down); at a whole multiple each pixel is simply repeated.
// A picture larger than its area is blended as in smooth.
enum class ScaleMode { smooth, sharp };

class PictureScaler {
public:
    // Scales with the fastest loops the processor runs, or with the given ones (which give the
    // same pixels).
    PictureScaler() : kernels_(&scale::fastestKernels()) {}
    explicit PictureScaler(const scale::Kernels& kernels) : kernels_(&kernels) {}

    // A picture of `pictureWidth` x `pictureHeight` drawn `areaWidth` x `areaHeight` large.
    void configure(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight, ScaleMode mode);
    bool matches(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight, ScaleMode mode) const;

    // The area's rows that show any of the picture's lines in `band`, and its columns that show
    // any of the band's pixels.
    RowSpan rowsShowing(const LineBand& band) const;
    RowSpan columnsShowing(const LineBand& band) const;
    // Draws the area's `columns` of its `rows` of `picture` (all columns when left out); `area`
    // points at the area's top-left pixel in a buffer of 0x00RRGGBB pixels `pitch` pixels apart
    // from row to row.
    void draw(const Picture& picture, const RowSpan& rows, std::uint32_t* area, int pitch);
    void draw(const Picture& picture, const RowSpan& rows, const RowSpan& columns,
              std::uint32_t* area, int pitch);

private:
    // Where one window pixel (or row) takes its colour from: `weight` / 256 of `next` on top of
    // `at`.
    struct Tap {
        int at = 0;
        int next = 0;
        std::uint32_t weight = 0;
    };
    static std::vector<Tap> taps(int from, int to, ScaleMode mode);
    static RowSpan showing(const std::vector<Tap>& taps, int first, int count);

    const scale::Kernels* kernels_;
    int pictureWidth_ = 0, pictureHeight_ = 0, areaWidth_ = 0, areaHeight_ = 0;
    ScaleMode mode_ = ScaleMode::smooth;
    bool blendsColumns_ = false;
    std::vector<Tap> columns_, rows_;
    scale::ColumnTaps columnTaps_;  // the columns' taps as the loops read them
    std::vector<std::uint32_t> lines_[2];  // picture lines scaled across
};

}  // namespace qx2
