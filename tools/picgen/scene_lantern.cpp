// "Lantern on the cliff": a lighthouse on a headland at night, a starry gradient sky, the
// moon and its broken reflection on a calm sea, a small boat, and the lantern's two beams.
#include <algorithm>
#include <cmath>

#include "render.h"
#include "scenes.h"

namespace qx2::picgen {

namespace {

constexpr double kHorizon = 128.0;
constexpr double kMoonX = 68.0, kMoonY = 40.0, kMoonR = 11.0;
constexpr double kTowerX = 262.0, kTowerBase = 97.0, kTowerTop = 50.0;
constexpr double kLampY = 41.0;

struct LanternScene {
  FloatImage stars{pic::kWidth, pic::kHeight};

  LanternScene() {
    Rng rng(0x1A47E2Bu);
    for (int i = 0; i < 260; ++i) {
      const double x = rng.range(0, pic::kWidth);
      const double y = std::pow(rng.uniform(), 1.3) * (kHorizon - 6);
      const double big = rng.uniform();
      const double brightness = big > 0.96 ? 1.0 : rng.range(0.15, 0.6);
      const double radius = big > 0.96 ? 0.9 : 0.55;
      const Rgb tint = big > 0.7 ? Rgb(0.9, 0.9, 1.0) : Rgb(1.0, 0.95, 0.85);
      splat(x, y, radius, tint * brightness, big > 0.96);
    }
  }

  void splat(double cx, double cy, double radius, const Rgb& colour, bool spikes) {
    const int r = spikes ? 5 : 2;
    for (int y = static_cast<int>(cy) - r; y <= static_cast<int>(cy) + r; ++y) {
      for (int x = static_cast<int>(cx) - r; x <= static_cast<int>(cx) + r; ++x) {
        if (x < 0 || y < 0 || x >= pic::kWidth || y >= pic::kHeight) continue;
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        double v = std::exp(-(dx * dx + dy * dy) / (2 * radius * radius));
        if (spikes) {
          v += 0.5 * std::exp(-std::abs(dy) * 3.0) * std::exp(-std::abs(dx) * 0.6);
          v += 0.5 * std::exp(-std::abs(dx) * 3.0) * std::exp(-std::abs(dy) * 0.6);
        }
        stars.at(x, y) += colour * v;
      }
    }
  }

  static Rgb skyGradient(double y) {
    const double t = clamp01(y / kHorizon);
    const Rgb top = dac(0, 1, 6), mid = dac(4, 5, 17), low = dac(17, 11, 27);
    return t < 0.6 ? mix(top, mid, t / 0.6) : mix(mid, low, (t - 0.6) / 0.4);
  }

  // Height of the headland's top edge, and the x of its seaward face at height y.
  static double cliffTop(double x) { return 94.0 + (fbm(x * 0.05, 3.0, 4, 11) - 0.5) * 10.0 + (x - 240) * 0.02; }
  static double cliffFace(double y) {
    return 204.0 - (y - 94.0) * 0.32 + (fbm(1.0, y * 0.07, 5, 12) - 0.5) * 26.0;
  }
  static bool inCliff(double x, double y) { return y >= cliffTop(x) && x >= cliffFace(y); }

  static double towerHalfWidth(double y) { return mixd(11.0, 7.0, (kTowerBase - y) / (kTowerBase - kTowerTop)); }

  // Light falling from the lamp: a halo and two beams, one across the bay, one out to sea.
  static Rgb lampLight(double x, double y) {
    const double dx = x - kTowerX, dy = y - kLampY;
    const double d = std::sqrt(dx * dx + dy * dy);
    double v = 0.9 * std::exp(-d / 3.5) + 0.35 * std::exp(-d / 22.0);
    const double angle = std::atan2(dy, dx);
    const auto beam = [&](double dir, double width, double reach) {
      double a = angle - dir;
      while (a > kPi) a -= 2 * kPi;
      while (a < -kPi) a += 2 * kPi;
      return std::exp(-(a * a) / (width * width)) * std::exp(-d / reach) * smoothstep(2, 14, d);
    };
    v += 0.55 * beam(kPi + 0.10, 0.075, 260.0);
    v += 0.30 * beam(-0.22, 0.09, 90.0);
    return Rgb(1.0, 0.82, 0.45) * v;
  }

  static bool inBoat(double x, double y) {
    const double bx = 112.0, by = kHorizon + 1.5;
    if (y > by - 2.5 && y < by + 1.0 && x > bx - 11 + (by - y) * -1.2 && x < bx + 11 + (by - y) * 1.0) return true;
    if (std::abs(x - (bx - 1)) < 0.45 && y > by - 22 && y < by) return true;  // mast
    const double sy = (by - 3 - y) / 18.0;                                   // main sail
    if (sy > 0 && sy < 1 && x > bx && x < bx + 10 * (1 - sy)) return true;
    if (sy > 0.1 && sy < 0.9 && x < bx - 2 && x > bx - 2 - 6 * (0.9 - sy)) return true;  // jib
    return false;
  }

  Rgb above(double x, double y) const {
    Rgb c = skyGradient(y);
    const int px = std::clamp(static_cast<int>(x), 0, pic::kWidth - 1);
    const int py = std::clamp(static_cast<int>(y), 0, pic::kHeight - 1);
    c += stars.at(px, py) * (1.0 - smoothstep(kHorizon - 40, kHorizon, y));
    const double mdx = x - kMoonX, mdy = y - kMoonY;
    const double md = std::sqrt(mdx * mdx + mdy * mdy);
    if (md < kMoonR) {
      const double maria = fbm(x * 0.25, y * 0.25, 3, 5);
      const double limb = std::sqrt(1.0 - (md / kMoonR) * (md / kMoonR));
      c = mix(c, dac(58, 58, 50) * (0.78 + 0.22 * limb) * (0.86 + 0.2 * maria), smoothstep(kMoonR, kMoonR - 0.7, md));
    } else {
      c += Rgb(0.55, 0.6, 0.75) * (0.35 * std::exp(-(md - kMoonR) / 9.0) + 0.12 * std::exp(-(md - kMoonR) / 40.0));
    }
    // Thin clouds drifting across the lower sky.
    const double cloud = smoothstep(0.55, 0.8, fbm(x * 0.012, y * 0.09, 5, 7)) * smoothstep(40, 90, y);
    c = mix(c, dac(10, 9, 20) + Rgb(0.25, 0.25, 0.3) * std::exp(-md / 70.0), cloud * 0.7);
    // A far headland on the left horizon.
    const double land = std::sqrt(clamp01(1.0 - x / 90.0));
    if (y > kHorizon - land * (6.0 + 3.0 * fbm(x * 0.1, 1, 3, 9))) {
      c = mix(c, dac(3, 3, 9), 0.85);
    }
    if (inBoat(x, y)) c = dac(2, 2, 5);
    return c;
  }

  Rgb tower(double x, double y) const {
    const double hw = towerHalfWidth(y);
    const double n = (x - kTowerX) / hw;  // -1 at the left edge, 1 at the right
    const double moon = clamp01(0.55 - 0.6 * n) * std::sqrt(clamp01(1 - n * n)) + 0.05;
    const int band = static_cast<int>((kTowerBase - y) / 9.5);
    const Rgb paint = band % 2 == 0 ? dac(44, 44, 48) : dac(40, 8, 8);
    Rgb c = paint * (0.12 + 0.55 * moon);
    // The lamp lights the top of the tower from above.
    c += Rgb(1.0, 0.7, 0.35) * 0.35 * std::exp(-(y - kTowerTop) / 6.0);
    return c;
  }

  Rgb shade(double x, double y) const {
    // Lamp house, gallery and roof above the tower.
    const double lx = std::abs(x - kTowerX);
    if (y >= kTowerTop - 3 && y < kTowerTop && lx < 10.5) {
      return y < kTowerTop - 2 ? dac(20, 14, 10) : dac(4, 3, 4);  // gallery rail
    }
    if (y >= kLampY - 5 && y < kTowerTop - 3 && lx < 6.5) {
      const bool bar = std::fmod(x - kTowerX + 20.0, 4.0) < 0.8;
      const Rgb glass = mix(dac(63, 60, 40), dac(63, 40, 12), clamp01(lx / 6.5));
      return bar ? dac(12, 7, 4) : glass;
    }
    if (y >= kLampY - 14 && y < kLampY - 5) {
      const double t = (y - (kLampY - 14)) / 9.0;  // roof cone
      if (lx < 1.0 + 6.5 * t) return mix(dac(4, 2, 2), dac(22, 10, 6), clamp01(0.6 - (x - kTowerX) / 10.0)) * (0.4 + 0.6 * t);
      if (y < kLampY - 12.5 && lx < 1.4) return dac(18, 10, 6);
    }
    if (y >= kTowerTop && y < kTowerBase + 2 && lx < towerHalfWidth(y)) {
      Rgb c = tower(x, y);
      // The door, lit from inside.
      if (y > kTowerBase - 7 && lx < 2.2) c = dac(40, 26, 8);
      return c;
    }
    if (inCliff(x, y)) {
      // Layered rock: strata slanting down to the sea, cracked by noise.
      const double strata = 0.5 + 0.5 * std::sin(y * 0.9 + x * 0.12 + 6.0 * fbm(x * 0.04, y * 0.04, 3, 22));
      const double texture = fbm(x * 0.15, y * 0.3, 4, 21) * (0.6 + 0.4 * strata);
      const double edge = clamp01(1.0 - (x - cliffFace(y)) / 7.0);        // moonlit face
      const double topEdge = clamp01(1.0 - (y - cliffTop(x)) / 3.0);       // grassy rim
      const double fade = 1.0 - 0.5 * smoothstep(110, 200, y);             // darker towards the sea
      Rgb c = dac(4, 4, 8) * (0.3 + 0.9 * texture) * fade + dac(16, 17, 24) * edge * edge * texture;
      c = mix(c, dac(5, 10, 7) * (0.6 + 0.6 * texture), topEdge * 0.8);
      const double dx = x - kTowerX, dy = y - kLampY;
      c += Rgb(1.0, 0.7, 0.35) * 0.25 * std::exp(-std::sqrt(dx * dx + dy * dy) / 28.0);
      return c;
    }
    if (y < kHorizon) return above(x, y) + lampLight(x, y);

    // The sea: a darkened, wave-broken mirror of everything above it.
    const double depth = y - kHorizon;
    const double wave = fbm(x * 0.035, y * 0.55, 4, 31) - 0.5;
    const double my = kHorizon - depth * (1.0 + 0.25 * wave) - 0.5;
    const double mx = x + wave * depth * 0.25;
    Rgb c = above(mx, std::max(my, 0.0)) * 0.55 + dac(1, 2, 6) * (depth / 72.0);
    // Moonlight glitter: a column of short bright streaks that widens towards the viewer.
    const double spread = 4.0 + depth * 0.55;
    const double column = std::exp(-std::pow((x - kMoonX) / spread, 2));
    const double streak = smoothstep(0.55, 0.75, fbm(x * 0.09, y * 1.1, 3, 41));
    c += dac(50, 52, 56) * column * streak * 0.9;
    // The lamp's glow on the water below the headland.
    const double lamp = std::exp(-std::pow((x - (kTowerX - 70)) / (10 + depth * 0.8), 2)) * std::exp(-depth / 40.0);
    c += Rgb(1.0, 0.75, 0.4) * lamp * streak * 0.45;
    return c + lampLight(x, y) * 0.4;
  }
};

}  // namespace

pic::PictureRecord renderLantern() {
  PaletteBuilder p;
  p.ramp(72, {{0, 0, 3}, {1, 2, 8}, {4, 5, 16}, {10, 8, 22}, {18, 12, 28}});  // night sky and sea
  p.ramp(28, {{14, 15, 24}, {30, 32, 40}, {48, 50, 52}, {63, 63, 58}});       // moon and stars
  p.ramp(44, {{12, 4, 2}, {34, 16, 6}, {52, 34, 12}, {62, 52, 26}, {63, 63, 50}});  // lamp light
  p.ramp(24, {{12, 10, 22}, {26, 22, 28}, {40, 34, 30}, {52, 46, 36}});       // beams over the sky
  p.ramp(32, {{1, 1, 3}, {6, 6, 10}, {13, 13, 18}, {22, 22, 28}});            // rock
  p.ramp(24, {{5, 5, 8}, {20, 20, 26}, {36, 36, 40}, {52, 50, 50}});          // white paint
  p.ramp(16, {{4, 1, 2}, {18, 4, 5}, {34, 8, 8}, {44, 18, 12}});              // red paint
  p.ramp(16, {{1, 3, 2}, {4, 9, 6}, {9, 14, 10}, {20, 18, 12}});              // grass on the rim
  const LanternScene scene;
  const FloatImage image = supersample(3, [&](double x, double y) { return scene.shade(x, y); });
  return quantise(image, p.build(), 2.0);
}

}  // namespace qx2::picgen
