/*
 * Scales RGBA pictures with a separable filter, flattens them onto black and reduces them to a
 * 256-colour record with a DAC palette. The functions share no state and work only on what they
 * are given. quantiseToRecord checks the size but not the alpha, and the record's palette has no
 * room for alpha, so a picture goes through resample and compositeOverBlack, in either order,
 * before it. expandPalette goes the other way, from a record's palette to 8-bit RGB.
 */
#include "quantise.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include <libimagequant.h>

namespace qx2::pic {

void compositeOverBlack(RgbaImage& image) {
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    // Colour 200 at alpha 128 becomes (25600 + 127) / 255 = 100. Alpha is overwritten only after
    // all three channels have used it.
    for (std::size_t c = 0; c < 3; ++c) image.rgba[i + c] = overBlack(image.rgba[i + c], image.rgba[i + 3]);
    image.rgba[i + 3] = 255;
  }
}

namespace {

constexpr double kLobes = 3.0;

// Windowed sinc: 1 at the centre, 0 at other whole numbers and from 3 outwards. The early return
// avoids 0/0. Some weights are negative, about -0.135 at 1.5, so filtered sums can leave 0..255.
double lanczos(double x) {
  x = std::abs(x);
  if (x < 1e-9) return 1.0;
  if (x >= kLobes) return 0.0;
  const double px = std::numbers::pi * x;
  return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// For each output sample along one axis: the first input sample and the normalised weights.
struct Taps {
  // May be negative, and the last tap may lie past the end; resample clamps each position.
  int first = 0;
  std::vector<double> weights;
};

// Both sizes must be positive. Halving 640 to 320 gives scale 2 and radius 6; output 0 is centred
// on input 0.5 and takes inputs -5 to 6.
std::vector<Taps> makeTaps(int inSize, int outSize) {
  const double scale = static_cast<double>(inSize) / outSize;
  const double stretch = std::max(1.0, scale);  // widen the filter when shrinking
  const double radius = kLobes * stretch;
  std::vector<Taps> taps(static_cast<std::size_t>(outSize));
  for (int o = 0; o < outSize; ++o) {
    const double centre = (o + 0.5) * scale - 0.5;
    // The +1 here and -1 below leave out samples exactly on the radius, whose weight is zero.
    const int lo = static_cast<int>(std::floor(centre - radius)) + 1;
    const int hi = static_cast<int>(std::ceil(centre + radius)) - 1;
    Taps& t = taps[static_cast<std::size_t>(o)];
    t.first = lo;
    double sum = 0.0;
    for (int i = lo; i <= hi; ++i) {
      const double w = lanczos((i - centre) / stretch);
      t.weights.push_back(w);
      sum += w;
    }
    // Makes the weights add up to 1, so a flat area keeps its value.
    for (double& w : t.weights) w /= sum;
  }
  return taps;
}

// Repeats the edge pixel for taps outside the picture.
int clampIndex(int i, int size) { return std::clamp(i, 0, size - 1); }

}  // namespace

RgbaImage resample(const RgbaImage& image, int width, int height) {
  const int inW = image.width;
  const int inH = image.height;
  const auto xTaps = makeTaps(inW, width);
  const auto yTaps = makeTaps(inH, height);

  // Horizontal pass on premultiplied colour, straight from the source: a large picture is not
  // copied, and the rows in between are single precision.
  std::vector<float> rows(static_cast<std::size_t>(width) * inH * 4, 0.0f);
  for (int y = 0; y < inH; ++y) {
    for (int x = 0; x < width; ++x) {
      const Taps& t = xTaps[static_cast<std::size_t>(x)];
      double acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        const int sx = clampIndex(t.first + static_cast<int>(k), inW);
        const std::uint8_t* in = &image.rgba[(static_cast<std::size_t>(y) * inW + sx) * 4];
        // Colour is scaled by alpha as 0..1 while alpha itself stays 0..255, which is why the
        // second pass multiplies by 255 / a.
        const double a = in[3] / 255.0;
        for (int c = 0; c < 3; ++c) acc[c] += in[c] * a * t.weights[k];
        acc[3] += in[3] * t.weights[k];
      }
      float* out = &rows[(static_cast<std::size_t>(y) * width + x) * 4];
      for (int c = 0; c < 4; ++c) out[c] = static_cast<float>(acc[c]);
    }
  }

  RgbaImage result;
  result.width = width;
  result.height = height;
  result.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const Taps& t = yTaps[static_cast<std::size_t>(y)];
    for (int x = 0; x < width; ++x) {
      double acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        const int sy = clampIndex(t.first + static_cast<int>(k), inH);
        const float* in = &rows[(static_cast<std::size_t>(sy) * width + x) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += in[c] * t.weights[k];
      }
      std::uint8_t* out = &result.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      // Clamped before the division so that colour is divided by the alpha actually stored, up to
      // rounding. Fully transparent pixels become black.
      const double a = std::clamp(acc[3], 0.0, 255.0);
      for (int c = 0; c < 3; ++c) {
        const double v = a > 0.0 ? acc[c] * 255.0 / a : 0.0;
        out[c] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
      }
      out[3] = static_cast<std::uint8_t>(std::lround(a));
    }
  }
  return result;
}

namespace {

struct LiqDeleter {
  void operator()(liq_attr* p) const { liq_attr_destroy(p); }
  void operator()(liq_image* p) const { liq_image_destroy(p); }
  void operator()(liq_result* p) const { liq_result_destroy(p); }
};

// The wipe clears the screen to entry 0: let that be the darkest colour of the picture rather
// than whichever the quantiser happened to list first.
void putDarkestFirst(PictureRecord& record, unsigned entries) {
  // Integer weights that count green most and blue least.
  const auto brightness = [&](unsigned i) {
    return 3 * record.palette[i * 3] + 4 * record.palette[i * 3 + 1] + 2 * record.palette[i * 3 + 2];
  };
  unsigned darkest = 0;
  for (unsigned i = 1; i < entries; ++i) {
    // Strict comparison: on a tie the earlier entry wins, so entry 0 stays put if nothing is
    // darker.
    if (brightness(i) < brightness(darkest)) darkest = i;
  }
  if (darkest == 0) return;
  for (std::size_t c = 0; c < 3; ++c) std::swap(record.palette[c], record.palette[darkest * 3 + c]);
  const auto other = static_cast<std::uint8_t>(darkest);
  // Pixels must follow the palette swap. With darkest 5, index 0 becomes 5 and 5 becomes 0; the
  // else keeps a changed pixel from being changed back.
  for (auto& index : record.pixels) {
    if (index == 0) {
      index = other;
    } else if (index == other) {
      index = 0;
    }
  }
}

}  // namespace

PictureRecord quantiseToRecord(const RgbaImage& image) {
  if (image.width != kWidth || image.height != kHeight) {
    throw ToolError("picture is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                    ", needs " + std::to_string(kWidth) + "x" + std::to_string(kHeight));
  }
  std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
  if (!attr) throw ToolError("quantiser: out of memory");
  liq_set_max_colors(attr.get(), 256);
  // The DAC keeps 6 bits per channel: let the quantiser know the two low bits are lost.
  liq_set_min_posterization(attr.get(), 2);
  liq_set_speed(attr.get(), 3);

  // The library reads the caller's pixels in place, so `image` must outlive liqImage.
  std::unique_ptr<liq_image, LiqDeleter> liqImage(
      liq_image_create_rgba(attr.get(), image.rgba.data(), image.width, image.height, 0.0));
  if (!liqImage) throw ToolError("quantiser: cannot take the picture");
  liq_result* rawResult = nullptr;
  if (liq_image_quantize(liqImage.get(), attr.get(), &rawResult) != LIQ_OK) {
    throw ToolError("quantiser: cannot find a palette");
  }
  std::unique_ptr<liq_result, LiqDeleter> result(rawResult);
  liq_set_dithering_level(result.get(), 1.0f);

  PictureRecord record;
  // Remapping comes before liq_get_palette because it may still refine the palette. It fails if
  // the pixel buffer is too small.
  if (liq_write_remapped_image(result.get(), liqImage.get(), record.pixels.data(), record.pixels.size()) !=
      LIQ_OK) {
    throw ToolError("quantiser: cannot remap the picture");
  }
  const liq_palette* palette = liq_get_palette(result.get());
  const unsigned count = std::min(palette->count, 256u);
  for (unsigned i = 0; i < count; ++i) {
    record.palette[i * 3 + 0] = toDac(palette->entries[i].r);
    record.palette[i * 3 + 1] = toDac(palette->entries[i].g);
    record.palette[i * 3 + 2] = toDac(palette->entries[i].b);
  }
  // Needs both pixels and palette filled in, and compares the colours after their conversion to
  // DAC values.
  putDarkestFirst(record, count);
  return record;
}

// Entry order is kept, so the record's pixel indices stay valid with the result.
std::array<std::uint8_t, 768> expandPalette(const PictureRecord& record) {
  std::array<std::uint8_t, 768> rgb{};
  // A foreign file may hold bytes above 63; the DAC drops their high bits.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = fromDac(dacShows(record.palette[i]));
  return rgb;
}

}  // namespace qx2::pic
