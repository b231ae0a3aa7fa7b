/*
 * Turns a scene's colour function into an indexed picture. A scene fills a palette with ramps,
 * samples its shader into a floating-point image and hands both to the quantiser, which picks one
 * palette index per pixel. The noise functions depend only on their arguments, while the random
 * generator carries state, so the order of its calls matters.
 */
#include "render.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace qx2::picgen {

Rgb mix(const Rgb& a, const Rgb& b, double t) { return a + (b - a) * t; }
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double mixd(double a, double b, double t) { return a + (b - a) * t; }
// The edges may be given in falling order to get a falling curve: edges 6.5 and 5.5 give 0 at 6.5,
// 0.5 at 6 and 1 at 5.5. They must differ, or the division is by zero.
double smoothstep(double edge0, double edge1, double x) {
  const double t = clamp01((x - edge0) / (edge1 - edge0));
  return t * t * (3.0 - 2.0 * t);
}

int PaletteBuilder::ramp(int count, std::initializer_list<Key> keys) {
  // Checked before any entry is touched, so a ramp that throws leaves the palette as it was.
  if (count <= 0 || keys.size() == 0 || next_ + count > 256) {
    throw std::logic_error("palette ramp does not fit");
  }
  const int first = next_;
  const std::vector<Key> k(keys);
  for (int i = 0; i < count; ++i) {
    // Position along the keys, with both ends included: 5 entries over 3 keys fall at 0, 0.5, 1,
    // 1.5 and 2. A single entry takes the first key and avoids dividing by zero.
    const double pos = count == 1 ? 0.0 : static_cast<double>(i) * static_cast<double>(k.size() - 1) / (count - 1);
    const auto seg = std::min(static_cast<std::size_t>(pos), k.size() - 1);
    // The last entry sits exactly on the last key, which has no successor; the limit keeps the
    // index in range.
    const auto nextSeg = std::min(seg + 1, k.size() - 1);
    const double t = pos - static_cast<double>(seg);
    const auto channel = [&](int a, int b) {
      return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(a + (b - a) * t)), 0, 63));
    };
    auto* e = &entries_[static_cast<std::size_t>(next_) * 3];
    e[0] = channel(k[seg].r, k[nextSeg].r);
    e[1] = channel(k[seg].g, k[nextSeg].g);
    e[2] = channel(k[seg].b, k[nextSeg].b);
    ++next_;
  }
  return first;
}

std::array<std::uint8_t, pic::kPaletteBytes> PaletteBuilder::build() const { return entries_; }

FloatImage supersample(int grid, const Shader& shader) {
  FloatImage image(pic::kWidth, pic::kHeight);
  // Rotated-grid offsets: each sample of a row is shifted so no two share a column or a row.
  std::vector<std::pair<double, double>> offsets;
  for (int j = 0; j < grid; ++j) {
    for (int i = 0; i < grid; ++i) {
      // Every offset stays inside the pixel. With grid 3, the first two samples lie at about
      // (0.056, 0.056) and (0.389, 0.167).
      const double ox = (i + (j + 0.5) / grid) / grid;
      const double oy = (j + (i + 0.5) / grid) / grid;
      offsets.emplace_back(ox, oy);
    }
  }
  const double weight = 1.0 / static_cast<double>(offsets.size());
  for (int y = 0; y < pic::kHeight; ++y) {
    for (int x = 0; x < pic::kWidth; ++x) {
      Rgb sum;
      for (const auto& [ox, oy] : offsets) sum += shader(x + ox, y + oy);
      image.at(x, y) = sum * weight;
    }
  }
  return image;
}

FloatImage downsample(const FloatImage& image) {
  // Integer division, hence the need for exact multiples: a width of 700 gives 2 and leaves the
  // columns from 640 on unread.
  const int fx = image.width / pic::kWidth;
  const int fy = image.height / pic::kHeight;
  FloatImage out(pic::kWidth, pic::kHeight);
  const double weight = 1.0 / (fx * fy);
  for (int y = 0; y < pic::kHeight; ++y) {
    for (int x = 0; x < pic::kWidth; ++x) {
      Rgb sum;
      for (int j = 0; j < fy; ++j) {
        for (int i = 0; i < fx; ++i) sum += image.at(x * fx + i, y * fy + j);
      }
      out.at(x, y) = sum * weight;
    }
  }
  return out;
}

pic::PictureRecord quantise(const FloatImage& image, const std::array<std::uint8_t, pic::kPaletteBytes>& palette,
                            double ditherSteps) {
  static constexpr int kBayer[8][8] = {
      {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
      {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
      {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
  pic::PictureRecord record;
  record.palette = palette;
  double pr[256], pg[256], pb[256];
  for (int i = 0; i < 256; ++i) {
    pr[i] = palette[static_cast<std::size_t>(i) * 3];
    pg[i] = palette[static_cast<std::size_t>(i) * 3 + 1];
    pb[i] = palette[static_cast<std::size_t>(i) * 3 + 2];
  }
  for (int y = 0; y < pic::kHeight; ++y) {
    for (int x = 0; x < pic::kWidth; ++x) {
      // The thresholds are centred on zero, so dithering does not shift the mean brightness. With
      // ditherSteps 2, d runs from about -0.98 to +0.98 DAC steps.
      const double d = ((kBayer[y & 7][x & 7] + 0.5) / 64.0 - 0.5) * ditherSteps;
      const Rgb& c = image.at(x, y);
      const double r = clamp01(c.r) * 63.0 + d;
      const double g = clamp01(c.g) * 63.0 + d;
      const double b = clamp01(c.b) * 63.0 + d;
      int best = 0;
      double bestDist = std::numeric_limits<double>::max();
      for (int i = 0; i < 256; ++i) {
        const double dr = r - pr[i], dg = g - pg[i], db = b - pb[i];
        const double dist = 3.0 * dr * dr + 4.0 * dg * dg + 2.0 * db * db;
        // The strict comparison lets the lowest index win among equal colours, as with entries 0
        // and 239 of the Julia palette.
        if (dist < bestDist) {
          bestDist = dist;
          best = i;
        }
      }
      record.pixels[static_cast<std::size_t>(y) * pic::kWidth + x] = static_cast<std::uint8_t>(best);
    }
  }
  return record;
}

std::uint64_t Rng::next() {
  // The state is a plain counter that wraps at 64 bits; the lines below scramble only the returned
  // copy. An extra draw in a scene therefore changes every value drawn after it.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, and scales by 2^-53, so the result
// stays below 1.
double Rng::uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

namespace {

double latticeValue(int x, int y, std::uint32_t seed) {
  // The unsigned casts make negative coordinates wrap in a defined way.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8DA6B343u ^ static_cast<std::uint32_t>(y) * 0xD8163841u ^
                    seed * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return (h & 0xFFFFFFu) / 16777215.0;
}

}  // namespace

double valueNoise(double x, double y, std::uint32_t seed) {
  // Floor, not truncation, keeps the fraction in [0, 1) left of zero: -0.25 gives cell -1 and
  // fraction 0.75.
  const double fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const double tx = x - fx, ty = y - fy;
  // These weights have zero slope at both ends, so neighbouring cells join without a crease.
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const double a = latticeValue(ix, iy, seed), b = latticeValue(ix + 1, iy, seed);
  const double c = latticeValue(ix, iy + 1, seed), d = latticeValue(ix + 1, iy + 1, seed);
  return mixd(mixd(a, b, sx), mixd(c, d, sx), sy);
}

double fbm(double x, double y, int octaves, std::uint32_t seed) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += valueNoise(x, y, seed + static_cast<std::uint32_t>(o) * 101u) * amp;
    norm += amp;
    amp *= 0.5;
    // Rotate a little between octaves so the lattice does not line up.
    const double nx = x * 1.6 + y * 1.2, ny = -x * 1.2 + y * 1.6;
    x = nx + 17.3;
    y = ny + 5.1;
  }
  // Dividing by the summed amplitudes, 0.875 for three octaves, keeps the range at [0, 1]. At
  // least one octave is needed, or this is 0/0.
  return sum / norm;
}

}  // namespace qx2::picgen
