// "Chrome and checkers": the classic ray-traced still life. Mirror spheres and one copper
// sphere over an endless checkerboard under a blue sky, with hard shadows and highlights.
#include <cmath>
#include <optional>

#include "render.h"
#include "scenes.h"

namespace qx2::picgen {

namespace {

struct Sphere {
  Vec3 centre;
  double radius;
  Rgb tint;        // colour the mirror gives to what it reflects
  double diffuse;  // share of the sphere's own lit colour
};

constexpr Sphere kSpheres[] = {
    {{0.0, 1.15, 0.8}, 1.15, {0.88, 0.90, 0.95}, 0.04},
    {{-2.35, 0.65, -0.3}, 0.65, {0.85, 0.87, 0.92}, 0.04},
    {{2.25, 0.85, 0.1}, 0.85, {0.95, 0.55, 0.32}, 0.10},
    {{1.05, 0.38, -1.55}, 0.38, {0.86, 0.88, 0.93}, 0.04},
    {{-1.05, 0.30, -1.95}, 0.30, {0.95, 0.55, 0.32}, 0.10},
};

const Vec3 kLight = normalize({-0.55, 0.75, -0.35});

struct Hit {
  double t;
  int sphere;  // -1 for the floor
};

std::optional<Hit> trace(const Vec3& origin, const Vec3& dir) {
  std::optional<Hit> best;
  for (int i = 0; i < static_cast<int>(std::size(kSpheres)); ++i) {
    const Sphere& s = kSpheres[i];
    const Vec3 oc = origin - s.centre;
    const double b = dot(oc, dir);
    const double c = dot(oc, oc) - s.radius * s.radius;
    const double disc = b * b - c;
    if (disc < 0) continue;
    const double t = -b - std::sqrt(disc);
    if (t > 1e-6 && (!best || t < best->t)) best = Hit{t, i};
  }
  if (dir.y < -1e-9) {
    const double t = -origin.y / dir.y;
    if (t > 1e-6 && (!best || t < best->t)) best = Hit{t, -1};
  }
  return best;
}

Rgb sky(const Vec3& dir) {
  const double up = clamp01(dir.y);
  Rgb c = mix(dac(46, 50, 60), dac(8, 16, 44), std::pow(up, 0.6));
  // A sun low in the sky behind the camera's left shoulder shows up in the mirrors.
  const double sun = std::max(0.0, dot(dir, kLight));
  c += Rgb(1.0, 0.95, 0.8) * (std::pow(sun, 400.0) * 2.0 + std::pow(sun, 20.0) * 0.15);
  return c;
}

bool inShadow(const Vec3& point) {
  for (const Sphere& s : kSpheres) {
    const Vec3 oc = point - s.centre;
    const double b = dot(oc, kLight);
    const double c = dot(oc, oc) - s.radius * s.radius;
    if (b * b - c > 0 && -b - std::sqrt(b * b - c) > 1e-6) return true;
  }
  return false;
}

Rgb radiance(Vec3 origin, Vec3 dir, int depth) {
  const auto hit = trace(origin, dir);
  if (!hit) return sky(dir);
  const Vec3 point = origin + dir * hit->t;
  if (hit->sphere < 0) {
    // Checkerboard, filtered towards the horizon so it fades into haze instead of shimmering.
    const bool odd = (static_cast<long>(std::floor(point.x)) + static_cast<long>(std::floor(point.z))) & 1;
    const Rgb base = odd ? dac(50, 8, 6) : dac(58, 55, 46);
    const double light = inShadow(point) ? 0.28 : 0.28 + 0.72 * kLight.y;
    Rgb c = base * light;
    if (depth < 3) {
      const Vec3 r{dir.x, -dir.y, dir.z};
      c = mix(c, radiance(point, r, depth + 1), 0.12);
    }
    const double fog = 1.0 - std::exp(-hit->t / 55.0);
    return mix(c, dac(46, 50, 60), fog);
  }
  const Sphere& s = kSpheres[hit->sphere];
  const Vec3 n = normalize(point - s.centre);
  const Vec3 r = dir - n * (2.0 * dot(dir, n));
  const double lambert = std::max(0.0, dot(n, kLight)) * (inShadow(point) ? 0.0 : 1.0);
  Rgb c = depth < 5 ? radiance(point, r, depth + 1) * s.tint : s.tint * 0.3;
  c += s.tint * (s.diffuse * (0.3 + lambert));
  return c;
}

}  // namespace

pic::PictureRecord renderSpheres() {
  PaletteBuilder p;
  p.ramp(48, {{4, 8, 24}, {10, 18, 44}, {24, 32, 54}, {46, 50, 60}, {58, 60, 63}});  // sky
  p.ramp(44, {{3, 0, 0}, {16, 2, 2}, {34, 5, 4}, {52, 10, 8}, {63, 36, 30}});        // red squares
  p.ramp(40, {{5, 5, 4}, {18, 17, 14}, {36, 34, 28}, {58, 55, 46}, {63, 63, 60}});   // cream squares
  p.ramp(48, {{0, 0, 0}, {8, 8, 10}, {22, 22, 26}, {40, 40, 46}, {63, 63, 63}});     // chrome greys
  p.ramp(48, {{4, 1, 0}, {18, 7, 3}, {36, 18, 8}, {52, 30, 16}, {63, 50, 34}});      // copper
  p.ramp(24, {{20, 14, 30}, {34, 26, 40}, {44, 30, 36}, {54, 40, 44}});              // sky seen in copper
  // Camera: VGA pixels are taller than wide, so the 320x200 screen shows a 4:3 view.
  const Vec3 eye{0.2, 1.9, -6.2}, target{0.0, 0.9, 0.0};
  const Vec3 forward = normalize(target - eye);
  const Vec3 right = normalize(cross({0, 1, 0}, forward));
  const Vec3 up = cross(forward, right);
  const double halfHeight = std::tan(0.5 * 44.0 * kPi / 180.0);
  const FloatImage image = supersample(4, [&](double x, double y) {
    const double u = (x / pic::kWidth - 0.5) * 2.0 * halfHeight * (4.0 / 3.0);
    const double v = (0.5 - y / pic::kHeight) * 2.0 * halfHeight;
    return radiance(eye, normalize(forward + right * u + up * v), 0);
  });
  return quantise(image, p.build(), 2.0);
}

}  // namespace qx2::picgen
