// Shared machinery of the picture generator: colours, palettes built from ramps, value noise,
// supersampling and ordered dithering into the palette.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <numbers>
#include <vector>

#include "picture_file.h"

namespace qx2::picgen {

inline constexpr double kPi = std::numbers::pi;

// A colour with channels on the DAC scale divided by 63: 0 is black, 1 is full intensity.
struct Rgb {
  double r = 0, g = 0, b = 0;
  Rgb() = default;
  constexpr Rgb(double red, double green, double blue) : r(red), g(green), b(blue) {}
  Rgb& operator+=(const Rgb& o) { r += o.r; g += o.g; b += o.b; return *this; }
  friend Rgb operator+(Rgb lhs, const Rgb& rhs) { return lhs += rhs; }
  friend Rgb operator-(const Rgb& lhs, const Rgb& rhs) {
    return {lhs.r - rhs.r, lhs.g - rhs.g, lhs.b - rhs.b};
  }
  friend Rgb operator*(const Rgb& a, double s) { return {a.r * s, a.g * s, a.b * s}; }
  friend Rgb operator*(double s, const Rgb& a) { return a * s; }
  friend Rgb operator*(const Rgb& lhs, const Rgb& rhs) {
    return {lhs.r * rhs.r, lhs.g * rhs.g, lhs.b * rhs.b};
  }
};

// A colour given in 6-bit DAC steps, the way the palette is designed.
constexpr Rgb dac(int r, int g, int b) { return {r / 63.0, g / 63.0, b / 63.0}; }

Rgb mix(const Rgb& a, const Rgb& b, double t);
double clamp01(double v);
double smoothstep(double edge0, double edge1, double x);
double mixd(double a, double b, double t);

// One key colour of a ramp, in DAC steps.
struct Key {
  int r, g, b;
};

// Lays out the 256 palette entries as gradients, as a VGA artist would: each ramp runs through
// its keys in equal steps. Entries not used by any ramp stay black.
class PaletteBuilder {
 public:
  // Appends `count` entries running from the first key to the last; returns the first index.
  int ramp(int count, std::initializer_list<Key> keys);
  int used() const { return next_; }
  std::array<std::uint8_t, pic::kPaletteBytes> build() const;

 private:
  std::array<std::uint8_t, pic::kPaletteBytes> entries_{};
  int next_ = 0;
};

// A floating-point image of any size.
struct FloatImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  FloatImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h) {}
  Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Colour at a point of the 320x200 screen; (0,0) is the top-left corner of the top-left pixel.
using Shader = std::function<Rgb(double x, double y)>;

// Each pixel is the mean of `grid` x `grid` samples on a fixed rotated pattern.
FloatImage supersample(int grid, const Shader& shader);

// Box-filters an image whose size is an exact multiple of 320x200 down to 320x200.
FloatImage downsample(const FloatImage& image);

// Maps every pixel to its nearest palette entry after adding an 8x8 ordered-dither offset of
// `ditherSteps` DAC steps (peak to peak) to all three channels.
pic::PictureRecord quantise(const FloatImage& image, const std::array<std::uint8_t, pic::kPaletteBytes>& palette,
                            double ditherSteps);

// Deterministic random numbers (SplitMix64), so every build makes the same pictures.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  double uniform();  // [0, 1)
  double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }

 private:
  std::uint64_t state_;
};

// Smooth value noise in [0, 1] on a unit lattice, and its fractal sum (also in [0, 1]).
double valueNoise(double x, double y, std::uint32_t seed);
double fbm(double x, double y, int octaves, std::uint32_t seed);

// Minimal 3-D vector for the ray tracer and the lighting.
struct Vec3 {
  double x = 0, y = 0, z = 0;
  friend Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vec3 operator*(const Vec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
  friend Vec3 operator*(double s, const Vec3& a) { return a * s; }
};
inline double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 normalize(const Vec3& v) { return v * (1.0 / std::sqrt(dot(v, v))); }

}  // namespace qx2::picgen
