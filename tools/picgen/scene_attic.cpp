// "A candle in the attic": a candle lantern on a plank table in a dark attic. The flame lights
// the wall boards, the lantern's bars throw their shadows across them, and the moon looks in
// through a small window.
#include <algorithm>
#include <cmath>

#include "render.h"
#include "scenes.h"

namespace qx2::picgen {

namespace {

constexpr double kFlameX = 160.0, kFlameY = 106.0;
constexpr double kTable = 142.0;       // where the table top meets the wall
constexpr double kTableFront = 186.0;  // the table's front edge
constexpr double kLanternBase = 146.0;

const Rgb kWarm{1.0, 0.62, 0.26};

double flameDistance(double x, double y) {
  const double dx = x - kFlameX, dy = (y - kFlameY) * 0.8;
  return std::sqrt(dx * dx + dy * dy);
}

// Light from the flame at a point of the room, with the falloff of a small source.
double flameLight(double x, double y) {
  const double d = flameDistance(x, y);
  return 1.0 / (1.0 + std::pow(d / 55.0, 2.0));
}

// Shadows of the lantern's bars and cap, thrown on the wall behind it.
double barShadow(double x, double y) {
  const double spread = 2.8;  // the wall is well behind the lantern
  const double lx = kFlameX + (x - kFlameX) / spread;
  const double ly = kFlameY + (y - kFlameY) / spread;
  double shadow = 1.0;
  for (double bar : {-14.0, 0.0, 14.0}) {
    const double edge = std::abs(lx - (kFlameX + bar));
    if (bar == 0.0 && ly > kFlameY - 8) continue;  // the flame itself is in front of the middle bar
    shadow *= 0.35 + 0.65 * smoothstep(0.6, 1.8, edge);
  }
  if (ly < 94.0) shadow *= 0.45 + 0.55 * smoothstep(92.0, 94.5, ly);  // the cap
  return shadow;
}

bool inWindow(double x, double y) { return x > 34 && x < 96 && y > 26 && y < 86; }

Rgb window(double x, double y) {
  const double fx = std::abs(x - 65.0), fy = std::abs(y - 56.0);
  if (fx < 1.6 || fy < 1.6 || x < 37 || x > 93 || y < 29 || y > 83) return dac(6, 3, 2);  // frame
  Rgb c = mix(dac(6, 10, 24), dac(14, 18, 34), (y - 26) / 60.0);
  const double mx = x - 80, my = y - 40;
  const double moon = std::sqrt(mx * mx + my * my);
  c = mix(c, dac(50, 52, 54), smoothstep(6.5, 5.5, moon));
  c += dac(16, 18, 28) * std::exp(-moon / 8.0) * (moon > 6 ? 1.0 : 0.0);
  if (valueNoise(x * 0.9, y * 0.9, 601) > 0.93 && moon > 12) c += dac(30, 30, 34);
  return c;
}

Rgb wall(double x, double y) {
  const double plank = std::fmod(x + 400.0, 27.0);
  const int plankIndex = static_cast<int>((x + 400.0) / 27.0);
  const double grain = fbm(x * 0.25 + plankIndex * 13.0, y * 0.018, 4, 602);
  const double knot = smoothstep(0.82, 0.9, valueNoise(x * 0.06 + plankIndex, y * 0.06, 603));
  double wood = 0.55 + 0.45 * grain - 0.25 * knot;
  if (plank < 1.3) wood *= 0.15;  // the gap between boards
  Rgb c = dac(40, 22, 9) * wood * (flameLight(x, y) * barShadow(x, y) * 1.25);
  // Cold moonlight through the window, thrown down and to the right onto the boards.
  const double px = x - 58.0 - (y - 70.0) * 0.35, py = y - 70.0;
  const double patch = smoothstep(34, 28, std::abs(px - 65.0)) * smoothstep(32, 26, std::abs(py - 56.0)) *
                       (std::abs(px - 65.0) > 2.0 && std::abs(py - 56.0) > 2.0 ? 1.0 : 0.3);
  c += dac(10, 14, 24) * wood * patch * 0.5;
  return c;
}

Rgb table(double x, double y) {
  // Boards running away from the viewer, squeezed by perspective.
  const double depth = (y - kTable) / (kTableFront - kTable);
  const double u = (x - 160.0) / (0.55 + 0.45 * depth);
  const double board = std::fmod(u + 1000.0, 34.0);
  const double grain = fbm(u * 0.3, y * 0.9, 4, 604);
  double wood = 0.6 + 0.4 * grain;
  if (board < 1.2) wood *= 0.2;
  double light = flameLight(x, y - 10) * 1.4;
  // Shadow of the lantern's base, pushed towards the viewer.
  const double sx = (x - kFlameX) / 22.0, sy = (y - (kLanternBase + 4)) / 6.0;
  light *= 0.35 + 0.65 * smoothstep(0.8, 1.3, std::sqrt(sx * sx + sy * sy));
  return dac(44, 24, 10) * wood * light;
}

Rgb book(double x, double y, bool& hit) {
  // A closed book lying on the table to the right.
  hit = false;
  const double cx = 238, cy = 166;
  const double u = (x - cx) * 0.94 + (y - cy) * 0.34, v = -(x - cx) * 0.34 + (y - cy) * 0.94;
  if (std::abs(u) > 30 || std::abs(v) > 10) return {};
  hit = true;
  const double light = flameLight(x, y) * 1.5;
  if (v > 6) return dac(50, 46, 34) * light * (0.7 + 0.3 * std::sin(v * 9.0));  // page edges
  Rgb cover = dac(34, 8, 6) * (0.8 + 0.2 * fbm(x * 0.4, y * 0.4, 3, 605));
  if (std::abs(u + 22) < 1.0) cover = dac(50, 38, 12);  // gold tooling on the spine
  return cover * light;
}

Rgb lantern(double x, double y, bool& hit) {
  hit = true;
  const double lx = x - kFlameX;
  const double ax = std::abs(lx);
  const auto metal = [&](double across) {
    // Brass, lit from inside: bright on the inner side of each part.
    return mix(dac(8, 6, 3), dac(46, 34, 14), clamp01(across)) * (0.6 + 0.4 * flameLight(x, y));
  };
  // Ring handle on top.
  const double rx = lx, ry = y - 72.0;
  const double ring = std::sqrt(rx * rx + ry * ry * 1.4);
  if (ring > 6.0 && ring < 8.0 && y < 79) return metal(0.3 + 0.5 * (1 - ry / 8.0));
  // Pointed cap.
  if (y >= 78 && y < 94) {
    const double half = 4.0 + (y - 78) * 1.05;
    if (ax < half) return metal(0.25 + 0.55 * (1 - ax / half) + 0.2 * ((y - 78) / 16.0));
  }
  if (y >= 94 && y < 97 && ax < 19) return metal(0.7);
  // Base.
  if (y >= 138 && y < kLanternBase && ax < 20 + (y - 138) * 0.2) return metal(0.35 + 0.4 * (1 - (y - 138) / 8.0));
  if (y >= 97 && y < 138 && ax < 17) {
    // Bars.
    for (double bar : {-16.0, 0.0, 16.0}) {
      if (std::abs(lx - bar) < 1.3 && !(bar == 0.0 && y > 98 && y < 138)) return metal(0.6);
    }
    if (ax > 15.8) return metal(0.5);
    // Candle.
    Rgb c;
    if (y > 116 && ax < 6.5) {
      const double wax = 0.55 + 0.45 * std::sqrt(clamp01(1 - (lx / 6.5) * (lx / 6.5)));
      c = mix(dac(58, 50, 34), dac(26, 18, 10), clamp01((y - 116) / 22.0)) * wax;
      if (y < 118.5) c = dac(62, 54, 36);  // molten rim, lit from above
    } else {
      // Warm air inside the glass.
      c = kWarm * (0.12 + 0.5 * std::exp(-flameDistance(x, y) / 9.0));
    }
    if (ax < 0.5 && y > 112 && y <= 116) c = dac(6, 4, 3);  // wick
    // The flame: a teardrop, white at the core, blue at its root.
    const double fy = (y - kFlameY) / 9.0;  // -1 at the tip, +1 at the root
    if (fy > -1.2 && fy < 1.0) {
      const double width = 3.6 * std::sqrt(clamp01(1.0 - fy * fy)) * (fy < 0 ? (1.0 + fy * 0.35) : 1.0);
      const double inside = 1.0 - ax / std::max(width, 1e-3);
      if (inside > 0) {
        Rgb flame = mix(dac(63, 34, 6), dac(63, 62, 48), smoothstep(0.0, 0.7, inside) * smoothstep(1.0, 0.0, fy));
        if (fy > 0.55) flame = mix(flame, dac(16, 20, 50), smoothstep(0.55, 0.95, fy) * 0.8);
        c = mix(c, flame, smoothstep(0.0, 0.3, inside));
      }
    }
    // Reflections on the glass.
    if (std::abs(lx + 9.5) < 0.9 || std::abs(lx - 11.0) < 0.5) c += dac(14, 12, 8);
    return c;
  }
  hit = false;
  return {};
}

Rgb attic(double x, double y) {
  bool hit = false;
  const Rgb l = lantern(x, y, hit);
  if (hit) return l;
  if (y >= kTableFront) {
    // The table's edge and the dark below it.
    if (y < kTableFront + 4) return dac(30, 16, 6) * flameLight(x, y - 30) * (1.0 - (y - kTableFront) / 5.0);
    return dac(3, 2, 1) * flameLight(x, y - 60);
  }
  if (y >= kTable) {
    const Rgb b = book(x, y, hit);
    if (hit) return b;
    return table(x, y);
  }
  if (inWindow(x, y)) return window(x, y);
  Rgb c = wall(x, y);
  // Specks of dust hanging in the light.
  if (valueNoise(x * 1.3, y * 1.3, 606) > 0.965) c += kWarm * 0.25 * flameLight(x, y);
  return c;
}

}  // namespace

pic::PictureRecord renderAttic() {
  PaletteBuilder p;
  p.ramp(104, {{0, 0, 0}, {4, 2, 1}, {12, 5, 2}, {26, 13, 4}, {42, 24, 9}, {56, 38, 17}, {63, 50, 28}});  // wood
  p.ramp(32, {{40, 12, 2}, {58, 30, 4}, {63, 50, 18}, {63, 63, 52}});     // flame
  p.ramp(32, {{2, 2, 1}, {10, 7, 3}, {26, 19, 8}, {44, 34, 14}, {56, 46, 24}});  // brass
  p.ramp(32, {{1, 2, 5}, {5, 8, 18}, {14, 18, 32}, {30, 34, 44}, {50, 52, 54}});  // moonlight
  p.ramp(24, {{18, 12, 6}, {38, 30, 18}, {56, 48, 32}, {63, 58, 44}});    // wax and pages
  p.ramp(24, {{4, 1, 1}, {16, 4, 3}, {30, 8, 6}, {44, 14, 8}});           // the book's cover
  p.ramp(8, {{10, 12, 36}, {20, 24, 50}, {36, 40, 58}});                  // flame root
  const FloatImage image = supersample(3, attic);
  return quantise(image, p.build(), 2.0);
}

}  // namespace qx2::picgen
