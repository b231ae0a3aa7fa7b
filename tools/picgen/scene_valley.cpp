// "Valley flight": a voxel landscape drawn column by column, front to back, the way flight
// games draw their terrain: a river valley between green slopes, rock and snow on the peaks,
// and haze swallowing the far ridges.
#include <algorithm>
#include <cmath>
#include <vector>

#include "render.h"
#include "scenes.h"

namespace qx2::picgen {

namespace {

constexpr int kScale = 2;  // drawn at 640x400, then averaged down
constexpr int kW = pic::kWidth * kScale, kH = pic::kHeight * kScale;
constexpr double kWater = 6.0;

double river(double z) { return 70.0 * std::sin(z * 0.0045) + 25.0 * std::sin(z * 0.011 + 1.0); }

double terrain(double x, double z) {
  const double ridged = 1.0 - std::abs(2.0 * fbm(x * 0.0035, z * 0.0035, 6, 501) - 1.0);
  const double hills = fbm(x * 0.006 + 40, z * 0.006, 5, 502);
  const double valley = smoothstep(18.0, 240.0, std::abs(x - river(z)));
  const double banks = 16.0 * smoothstep(6.0, 70.0, std::abs(x - river(z)));
  return banks + (26.0 * hills + 120.0 * ridged * ridged) * (0.06 + 0.94 * valley * valley);
}

const Vec3 kSun = normalize({-0.6, 0.55, 0.45});

Rgb skyColour(double row) {
  const double t = clamp01(row / (kH * 0.42));
  return mix(dac(8, 16, 40), dac(44, 48, 58), std::pow(t, 1.6));
}

Rgb groundColour(double x, double z, double h) {
  const double e = 1.0;
  const double hx = terrain(x + e, z) - terrain(x - e, z);
  const double hz = terrain(x, z + e) - terrain(x, z - e);
  const Vec3 n = normalize({-hx, 2.0 * e, -hz});
  const double light = 0.3 + 0.7 * std::max(0.0, dot(n, kSun));
  const double steep = 1.0 - n.y;
  const double speckle = valueNoise(x * 0.7, z * 0.7, 503);
  if (h <= kWater) return mix(dac(4, 12, 26), dac(22, 34, 48), 0.3 + 0.3 * speckle);
  Rgb c;
  if (h < kWater + 1.2) {
    c = dac(44, 40, 24);  // river sand
  } else if (h > 100 + 10 * speckle && steep < 0.6) {
    c = dac(58, 60, 63);  // snow
  } else if (steep > 0.5 || h > 80 + 20 * speckle) {
    c = mix(dac(30, 26, 22), dac(44, 40, 36), speckle);  // rock
  } else {
    c = mix(dac(10, 28, 5), dac(30, 42, 10), speckle * 0.7 + clamp01(h / 100.0) * 0.3);  // grass
  }
  return c * light;
}

}  // namespace

pic::PictureRecord renderValley() {
  PaletteBuilder p;
  p.ramp(40, {{6, 12, 34}, {16, 26, 48}, {32, 38, 54}, {46, 50, 60}});   // sky
  p.ramp(24, {{2, 6, 14}, {8, 18, 32}, {22, 34, 48}});                    // water
  p.ramp(12, {{16, 14, 8}, {32, 28, 16}, {48, 44, 28}});                  // sand
  p.ramp(60, {{2, 5, 1}, {6, 14, 3}, {12, 24, 5}, {22, 34, 9}, {34, 44, 16}});  // grass
  p.ramp(48, {{6, 5, 5}, {16, 14, 12}, {28, 25, 22}, {40, 37, 34}, {52, 50, 48}});  // rock
  p.ramp(24, {{30, 34, 44}, {46, 50, 58}, {63, 63, 63}});                 // snow
  p.ramp(40, {{14, 22, 26}, {24, 32, 40}, {34, 40, 50}, {42, 46, 56}});   // haze over the land

  FloatImage big(kW, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      Rgb c = skyColour(y);
      // Drifting cumulus, brighter on the sun's side.
      const double cloud = smoothstep(0.52, 0.75, fbm(x * 0.004, y * 0.014, 5, 504)) * (1.0 - smoothstep(80, 170, y));
      c = mix(c, mix(dac(40, 42, 50), dac(62, 62, 60), clamp01(1.2 - x / 700.0)), cloud * 0.85);
      big.at(x, y) = c;
    }
  }
  const double camX = river(0.0) - 10.0, camY = 90.0, camZ = 0.0;
  const double yaw = -0.12;
  const double horizon = kH * 0.30;
  const double focal = kW * 0.5 / std::tan(0.5 * 70.0 * kPi / 180.0);
  const Rgb haze = dac(40, 45, 55);
  for (int col = 0; col < kW; ++col) {
    const double offset = std::atan((col + 0.5 - kW / 2.0) / focal);
    const double angle = yaw + offset;
    const double dx = std::sin(angle), dz = std::cos(angle);
    const double cosOffset = std::cos(offset);
    double lowest = kH;  // first row not yet drawn, from the bottom
    for (double dist = 2.0; dist < 1400.0 && lowest > 0; dist += 0.4 + dist * 0.006) {
      const double wx = camX + dx * dist, wz = camZ + dz * dist;
      const double h = std::max(terrain(wx, wz), kWater);
      const double screen = horizon + (camY - h) * focal / (dist * cosOffset);
      if (screen >= lowest) continue;
      const double fog = 1.0 - std::exp(-std::pow(dist / 900.0, 1.5));
      const Rgb ground = mix(groundColour(wx, wz, h), haze, fog);
      const int top = std::max(0, static_cast<int>(std::ceil(screen)));
      for (int row = top; row < static_cast<int>(lowest); ++row) {
        big.at(col, row) = ground;
      }
      // Soften the edge row of a ridge against what lies behind it.
      if (top > 0) {
        const double cover = top - screen;
        big.at(col, top - 1) = mix(big.at(col, top - 1), ground, cover);
      }
      lowest = std::min(lowest, static_cast<double>(top));
    }
  }
  return quantise(downsample(big), p.build(), 2.0);
}

}  // namespace qx2::picgen
