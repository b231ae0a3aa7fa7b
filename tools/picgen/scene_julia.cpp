// "Deep Julia fractal": a Julia set of spirals, coloured by its smooth escape count through a
// palette that cycles from ink blue through ice to gold, as on a palette-cycling fractal screen.
#include <cmath>
#include <complex>

#include "render.h"
#include "scenes.h"

namespace qx2::picgen {

namespace {

constexpr int kMaxIterations = 700;

// The colour cycle, with the same keys as the palette ramp below.
constexpr Key kCycle[] = {{0, 2, 10}, {2, 10, 30}, {8, 30, 50}, {40, 56, 62}, {62, 60, 40},
                          {56, 36, 10}, {30, 12, 14}, {8, 2, 16}, {0, 2, 10}};

Rgb cycleColour(double t) {
  t -= std::floor(t);
  const double pos = t * (std::size(kCycle) - 1);
  const auto k = static_cast<std::size_t>(pos);
  const Key& a = kCycle[k];
  const Key& b = kCycle[k + 1];
  return mix(dac(a.r, a.g, a.b), dac(b.r, b.g, b.b), pos - static_cast<double>(k));
}

Rgb julia(double x, double y) {
  const std::complex<double> c(-0.7269, 0.1889);
  // A close look at one of the two big spirals, 4:3 on screen, turned a little.
  const double scale = 1.05 / pic::kWidth;
  const double u = (x - pic::kWidth / 2.0) * scale;
  const double v = (y - pic::kHeight / 2.0) * scale * 1.2;
  const double angle = 0.35;
  double zr = u * std::cos(angle) - v * std::sin(angle) - 0.58;
  double zi = u * std::sin(angle) + v * std::cos(angle) + 0.07;
  double dr = 1.0, di = 0.0;  // derivative, for the distance to the set
  for (int i = 0; i < kMaxIterations; ++i) {
    const double r2 = zr * zr + zi * zi;
    if (r2 > 1e6) {
      const double modulus = std::sqrt(r2);
      const double smooth = i + 1.0 - std::log2(std::log(modulus));
      const double distance = modulus * std::log(modulus) / std::sqrt(dr * dr + di * di);
      // Glow along the filaments: brighter the closer a point lies to the set.
      const double glow = clamp01(0.55 + 0.12 * std::log(distance / scale + 1e-9) * -1.0 + 0.4);
      return cycleColour(std::log(smooth + 1.0) * 0.9 + 0.05) * (0.35 + 0.65 * glow);
    }
    const double ndr = 2.0 * (zr * dr - zi * di) , ndi = 2.0 * (zr * di + zi * dr);
    dr = ndr;
    di = ndi;
    const double nzr = zr * zr - zi * zi + c.real();
    zi = 2.0 * zr * zi + c.imag();
    zr = nzr;
  }
  return dac(1, 1, 4);
}

}  // namespace

pic::PictureRecord renderJulia() {
  PaletteBuilder p;
  // One long ramp through the whole colour cycle, so neighbouring entries are neighbouring colours.
  p.ramp(240, {kCycle[0], kCycle[1], kCycle[2], kCycle[3], kCycle[4], kCycle[5], kCycle[6], kCycle[7], kCycle[8]});
  p.ramp(16, {{0, 0, 2}, {2, 3, 10}, {6, 8, 20}});  // the dark interior and deep shadow
  const FloatImage image = supersample(3, julia);
  return quantise(image, p.build(), 1.5);
}

}  // namespace qx2::picgen
