// "Meadow at dusk": copper-coloured grass backlit by a low sun, rolling hills fading into the
// haze, streaks of cloud lit from below, a lone tree and a few birds on their way home.
#include <algorithm>
#include <cmath>
#include <vector>

#include "render.h"
#include "scenes.h"

namespace qx2::picgen {

namespace {

// Works out the colour of a dusk landscape at a given screen position and reduces the result to a
// palette picture. The scene object scatters its grass once, on construction, and files the blades
// into column buckets that sampling then only reads. Each sample tests the nearest things first,
// from blades through meadow floor, tree and hills to the sky with its birds, and returns at the
// first hit. Screen y grows downwards, so a higher crest has a smaller y.
constexpr double kSunX = 204.0, kSunY = 110.0, kSunR = 12.0;

// A blade rises height rows from baseY, its tip is shifted sideways by lean, and width is half its
// thickness at the root.
struct Blade {
  double baseX, baseY, height, lean, width;
};

struct MeadowScene {
  static constexpr int kBucket = 8;
  std::vector<std::vector<Blade>> buckets;

  MeadowScene() : buckets(pic::kWidth / kBucket + 1) {
    // The fixed seed gives the same meadow on every run; an added or reordered draw changes the
    // blades that follow.
    Rng rng(0xC0FFEE5u);
    std::vector<Blade> blades;
    for (int i = 0; i < 900; ++i) {
      Blade b;
      // The exponent below 1 crowds roots towards the viewer: a draw of 0.5 becomes about 0.62,
      // putting baseY near 190 instead of 184.
      b.baseY = 160 + 48 * std::pow(rng.uniform(), 0.7);
      const double near = (b.baseY - 160) / 48.0;
      b.baseX = rng.range(-10, pic::kWidth + 10);
      b.height = rng.range(6, 16) + near * rng.range(10, 42);
      b.lean = rng.range(-4, 8) * (0.4 + near);
      b.width = 0.5 + near * 0.9;
      blades.push_back(b);
    }
    // Far blades first, so that the nearest one found last is in front.
    std::sort(blades.begin(), blades.end(), [](const Blade& a, const Blade& b) { return a.baseY < b.baseY; });
    for (const Blade& b : blades) {
      const double lo = std::min(b.baseX, b.baseX + b.lean) - b.width - 1;
      const double hi = std::max(b.baseX, b.baseX + b.lean) + b.width + 1;
      // A blade goes into every column strip its span touches, so shade() needs to search only one
      // bucket. The limits are clamped because roots may lie up to 10 pixels off either side.
      for (int k = std::max(0, static_cast<int>(lo) / kBucket); k <= std::min(pic::kWidth / kBucket, static_cast<int>(hi) / kBucket); ++k) {
        buckets[static_cast<std::size_t>(k)].push_back(b);
      }
    }
  }

  static Rgb sky(double x, double y) {
    const double t = clamp01(y / 125.0);
    static const Rgb keys[] = {dac(6, 4, 18), dac(18, 8, 28), dac(38, 15, 28), dac(55, 27, 17), dac(62, 44, 20)};
    const double pos = t * 4.0;
    // The cap keeps k + 1 inside the five keys: at y = 125, pos is 4, so k stays 3 and the mix
    // lands fully on the last key.
    const int k = std::min(3, static_cast<int>(pos));
    Rgb c = mix(keys[k], keys[k + 1], pos - k);
    const double dx = x - kSunX, dy = (y - kSunY) * 1.6;
    const double d = std::sqrt(dx * dx + dy * dy);
    c += Rgb(0.6, 0.45, 0.25) * (0.55 * std::exp(-d / 30.0) + 0.25 * std::exp(-d / 110.0));
    if (d < kSunR * 1.6) {
      const double disc = smoothstep(kSunR + 0.8, kSunR - 0.8, std::sqrt((x - kSunX) * (x - kSunX) + (y - kSunY) * (y - kSunY)));
      c = mix(c, dac(63, 60, 46), disc);
    }
    // Long clouds, dark on top and glowing on their undersides.
    const double density = smoothstep(0.5, 0.72, fbm(x * 0.006 + 3, y * 0.075, 5, 77)) * smoothstep(8, 30, y) *
                           (1.0 - smoothstep(85, 100, y));
    if (density > 0) {
      const double under = clamp01(fbm(x * 0.006 + 3, (y + 2.5) * 0.075, 5, 77) - fbm(x * 0.006 + 3, (y - 2.5) * 0.075, 5, 77) + 0.5);
      const double warmth = clamp01(y / 90.0) * (0.5 + 0.5 * std::exp(-std::abs(x - kSunX) / 120.0));
      const Rgb cloud = mix(dac(14, 7, 22), dac(60, 32, 22), warmth * (0.3 + 0.7 * under));
      c = mix(c, cloud, density * 0.9);
    }
    return c;
  }

  // Top edges of the hill layers, far to near.
  static double hill(int layer, double x) {
    switch (layer) {
      case 0: return 112.0 + (fbm(x * 0.012, 1, 4, 201) - 0.5) * 26.0;
      case 1: return 126.0 + (fbm(x * 0.009, 2, 4, 202) - 0.5) * 34.0 + 8.0 * std::sin(x * 0.02);
      // The last term lifts this crest by up to 10 pixels around x = 70, a knoll for the tree at x
      // = 72.
      default: return 146.0 + (fbm(x * 0.007, 3, 4, 203) - 0.5) * 22.0 - 10.0 * std::exp(-std::pow((x - 70) / 60.0, 2));
    }
  }

  static bool inTree(double x, double y) {
    const double top = hill(2, 72);
    if (std::abs(x - 72 - (top - y) * 0.05) < 1.4 && y < top + 2 && y > top - 16) return true;
    // The crown is centred 22 rows above the crest. With r = 11 the 1.6 factor leaves it about 8.7
    // rows of half-height, so it overlaps the trunk, which ends 16 rows up.
    const double cx = x - 72, cy = y - (top - 22);
    const double r = 11.0 + 4.0 * (fbm(x * 0.25, y * 0.25, 3, 301) - 0.5) * 2.0;
    return cx * cx + cy * cy * 1.6 < r * r;
  }

  static bool inBird(double x, double y) {
    static constexpr double birds[][3] = {{150, 62, 3.0}, {161, 57, 2.4}, {143, 55, 2.0}};
    for (const auto& b : birds) {
      const double dx = x - b[0];
      if (std::abs(dx) > b[2]) continue;
      // The wings form a shallow peak: for the first bird the middle is at 62 - 1.65 = 60.35 and
      // the tips droop to 62.3.
      const double wing = b[1] - (b[2] - std::abs(dx)) * 0.55 + std::abs(dx) * 0.1;
      if (std::abs(y - wing) < 0.45) return true;
    }
    return false;
  }

  Rgb shade(double x, double y) const {
    // Grass blades in front of everything else.
    const int k = std::clamp(static_cast<int>(x) / kBucket, 0, pic::kWidth / kBucket);
    const Blade* front = nullptr;
    double frontT = 0;
    // The bucket runs from far to near, so the loop must not stop at the first match: the last one
    // is in front.
    for (const Blade& b : buckets[static_cast<std::size_t>(k)]) {
      const double t = (b.baseY - y) / b.height;
      if (t < 0 || t > 1) continue;
      // Squaring t curves the blade: halfway up it has moved only a quarter of its lean.
      const double cx = b.baseX + b.lean * t * t;
      if (std::abs(x - cx) < b.width * (1.0 - 0.85 * t)) {
        front = &b;
        frontT = t;
      }
    }
    if (front != nullptr) {
      // The 160 and 48 must match the constructor's, or blades would be shaded for the wrong
      // distance.
      const double near = (front->baseY - 160) / 48.0;
      const double rim = 0.5 + 0.5 * std::sin(front->baseX * 12.9898);  // blades catch the light unevenly
      const Rgb dark = dac(8, 3, 1), lit = dac(56, 32, 12);
      return mix(dark, lit, clamp01(frontT * (0.5 + 0.5 * rim) * (1.0 - 0.55 * near) + 0.15 * (1 - near)));
    }
    const double meadowTop = 150.0 + (fbm(x * 0.02, 9, 4, 401) - 0.5) * 10.0 + 4.0 * std::sin(x * 0.013 + 1.0);
    if (y >= meadowTop) {
      // The meadow floor: streaky grass, lighter where it faces the sun.
      const double streak = fbm(x * 0.5, y * 0.06, 3, 402);
      const double depth = clamp01((y - 150) / 50.0);
      const double glow = std::exp(-std::abs(x - kSunX) / 90.0) * (1.0 - depth);
      const double rim = std::exp(-(y - meadowTop) / 1.5);
      return mix(dac(30, 13, 4), dac(10, 4, 2), depth) * (0.7 + 0.5 * streak) + dac(22, 14, 6) * glow * streak +
             dac(30, 18, 8) * rim;
    }
    // Tested before the hills because the trunk's foot reaches below the crest and the nearest
    // hill would cover it.
    if (inTree(x, y)) return dac(5, 2, 4);
    for (int layer = 2; layer >= 0; --layer) {
      if (y >= hill(layer, x)) {
        static const Rgb tone[] = {dac(36, 17, 32), dac(22, 10, 22), dac(12, 5, 10)};
        const double under = y - hill(layer, x);
        const double rim = std::exp(-under / 2.0) * std::exp(-std::abs(x - kSunX) / 70.0);
        Rgb c = tone[layer] * (1.0 - 0.25 * clamp01(under / 40.0)) + dac(40, 20, 8) * rim * 0.8;
        const double haze = layer == 0 ? 0.35 : 0.0;
        // Only the farthest layer is hazed, taking 35% of the sky colour from 4 rows above its own
        // crest.
        return mix(c, sky(x, hill(0, x) - 4), haze);
      }
    }
    Rgb c = sky(x, y);
    if (inBird(x, y)) c = dac(8, 3, 8);
    return c;
  }
};

}  // namespace

pic::PictureRecord renderMeadow() {
  PaletteBuilder p;
  p.ramp(72, {{6, 4, 18}, {18, 8, 28}, {38, 15, 28}, {55, 27, 17}, {62, 44, 20}, {63, 56, 34}});  // dusk sky
  p.ramp(16, {{63, 50, 28}, {63, 58, 42}, {63, 63, 56}});                                       // the sun
  p.ramp(32, {{10, 5, 18}, {24, 10, 26}, {44, 20, 26}, {60, 34, 22}});                           // clouds
  p.ramp(48, {{2, 1, 3}, {9, 4, 10}, {20, 10, 22}, {34, 16, 30}, {46, 24, 30}, {54, 30, 24}});   // hills
  p.ramp(64, {{2, 1, 0}, {10, 4, 1}, {24, 10, 3}, {40, 19, 6}, {54, 31, 11}, {63, 46, 22}});     // copper grass
  // Built once, outside the sampling lambda, which holds it by reference.
  const MeadowScene scene;
  const FloatImage image = supersample(3, [&](double x, double y) { return scene.shade(x, y); });
  return quantise(image, p.build(), 2.0);
}

}  // namespace qx2::picgen
