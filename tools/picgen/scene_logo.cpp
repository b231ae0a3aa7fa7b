// "The group logo": COPPER MEADOW in bevelled, polished copper letters built on a chunky 5x7
// grid, over a night-blue backdrop with a glowing perspective floor, and the magazine's
// name in small silver letters below.
#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <vector>
#include <string_view>

#include "render.h"
#include "scenes.h"

namespace qx2::picgen {

namespace {

struct Glyph {
  char letter;
  std::array<std::string_view, 7> rows;
};

// Our own block font: each '#' is one cell of a letter.
constexpr Glyph kFont[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
};

const Glyph* findGlyph(char c) {
  for (const Glyph& g : kFont) {
    if (g.letter == c) return &g;
  }
  return nullptr;
}

// A line of text laid out on screen: each cell is cellW x cellH pixels.
struct TextLine {
  std::string_view text;
  double left, top, cellW, cellH, gap;  // gap: cells between letters

  double width() const { return (static_cast<double>(text.size()) * (5 + gap) - gap) * cellW; }
  double height() const { return 7 * cellH; }

  bool inside(double x, double y) const {
    const double pitch = (5 + gap) * cellW;
    const double u = (x - left) / pitch;
    if (u < 0 || y < top || y >= top + height()) return false;
    const auto index = static_cast<std::size_t>(u);
    if (index >= text.size()) return false;
    const auto col = static_cast<std::size_t>((u - static_cast<double>(index)) * pitch / cellW);
    const auto row = static_cast<std::size_t>((y - top) / cellH);
    const Glyph* g = findGlyph(text[index]);
    return g != nullptr && col < 5 && row < 7 && g->rows[row][col] == '#';
  }
};

// Signed distance to a set of text lines, in screen pixels (negative inside), held on a grid
// four times finer than the screen and computed with an exact Euclidean distance transform.
class DistanceField {
 public:
  static constexpr int kFine = 4;
  static constexpr int kW = pic::kWidth * kFine, kH = pic::kHeight * kFine;

  explicit DistanceField(std::initializer_list<TextLine> lines) : signed_(static_cast<std::size_t>(kW) * kH) {
    std::vector<bool> mask(signed_.size());
    for (int j = 0; j < kH; ++j) {
      for (int i = 0; i < kW; ++i) {
        const double x = (i + 0.5) / kFine, y = (j + 0.5) / kFine;
        bool in = false;
        for (const TextLine& line : lines) in = in || line.inside(x, y);
        mask[static_cast<std::size_t>(j) * kW + i] = in;
      }
    }
    const auto outside = transform(mask, true);
    const auto inner = transform(mask, false);
    for (std::size_t k = 0; k < signed_.size(); ++k) {
      signed_[k] = mask[k] ? -(std::sqrt(inner[k]) - 0.5) / kFine : (std::sqrt(outside[k]) - 0.5) / kFine;
    }
  }

  // Bilinear look-up at a screen position.
  double at(double x, double y) const {
    const double fx = std::clamp(x * kFine - 0.5, 0.0, kW - 1.001), fy = std::clamp(y * kFine - 0.5, 0.0, kH - 1.001);
    const int i = static_cast<int>(fx), j = static_cast<int>(fy);
    const double tx = fx - i, ty = fy - j;
    const auto v = [&](int a, int b) { return signed_[static_cast<std::size_t>(b) * kW + a]; };
    return mixd(mixd(v(i, j), v(i + 1, j), tx), mixd(v(i, j + 1), v(i + 1, j + 1), tx), ty);
  }

 private:
  // Squared distance from every texel to the nearest texel whose mask equals `target`.
  static std::vector<double> transform(const std::vector<bool>& mask, bool target) {
    constexpr double kInf = 1e20;
    std::vector<double> grid(mask.size());
    for (std::size_t k = 0; k < mask.size(); ++k) grid[k] = mask[k] == target ? 0.0 : kInf;
    std::vector<double> f(std::max(kW, kH)), d(f.size()), z(f.size() + 1);
    std::vector<int> v(f.size());
    const auto pass = [&](int n) {
      int k = 0;
      v[0] = 0;
      z[0] = -kInf;
      z[1] = kInf;
      for (int q = 1; q < n; ++q) {
        double s = 0;
        while (true) {
          const int p = v[static_cast<std::size_t>(k)];
          s = ((f[static_cast<std::size_t>(q)] + q * q) - (f[static_cast<std::size_t>(p)] + p * p)) / (2.0 * (q - p));
          if (s > z[static_cast<std::size_t>(k)] || k == 0) break;
          --k;
        }
        if (s <= z[static_cast<std::size_t>(k)]) {
          v[0] = q;
          z[0] = -kInf;
          z[1] = kInf;
          k = 0;
          continue;
        }
        ++k;
        v[static_cast<std::size_t>(k)] = q;
        z[static_cast<std::size_t>(k)] = s;
        z[static_cast<std::size_t>(k) + 1] = kInf;
      }
      k = 0;
      for (int q = 0; q < n; ++q) {
        while (z[static_cast<std::size_t>(k) + 1] < q) ++k;
        const int p = v[static_cast<std::size_t>(k)];
        d[static_cast<std::size_t>(q)] = (q - p) * (q - p) + f[static_cast<std::size_t>(p)];
      }
    };
    for (int i = 0; i < kW; ++i) {
      for (int j = 0; j < kH; ++j) f[static_cast<std::size_t>(j)] = grid[static_cast<std::size_t>(j) * kW + i];
      pass(kH);
      for (int j = 0; j < kH; ++j) grid[static_cast<std::size_t>(j) * kW + i] = d[static_cast<std::size_t>(j)];
    }
    for (int j = 0; j < kH; ++j) {
      for (int i = 0; i < kW; ++i) f[static_cast<std::size_t>(i)] = grid[static_cast<std::size_t>(j) * kW + i];
      pass(kW);
      for (int i = 0; i < kW; ++i) grid[static_cast<std::size_t>(j) * kW + i] = d[static_cast<std::size_t>(i)];
    }
    return grid;
  }

  std::vector<double> signed_;
};

// VGA pixels are 1.2 times taller than wide, so cells are wider than tall on the 320x200 grid.
constexpr TextLine kCopper{"COPPER", 0, 26, 7.6, 6.3, 1.5};
constexpr TextLine kMeadow{"MEADOW", 0, 86, 7.6, 6.3, 1.5};
constexpr TextLine kTitle{"THE HOLLOW LANTERN", 0, 160, 2.0, 1.7, 1.0};

TextLine centred(TextLine line) {
  line.left = std::round((pic::kWidth - line.width()) / 2.0);
  return line;
}

// The polished-copper look: a reflected sky above a sharp dark horizon, as in chrome logos.
Rgb copperMirror(double v) {
  if (v < 0.48) return mix(dac(63, 56, 40), dac(50, 26, 10), smoothstep(0.0, 0.48, v));
  if (v < 0.56) return mix(dac(20, 7, 2), dac(34, 14, 5), smoothstep(0.48, 0.56, v));
  return mix(dac(34, 14, 5), dac(62, 42, 22), smoothstep(0.56, 1.0, v));
}

Rgb backdrop(double x, double y) {
  constexpr double kFloor = 132.0;
  if (y < kFloor) {
    Rgb c = mix(dac(0, 0, 3), dac(12, 6, 22), std::pow(y / kFloor, 2.0));
    if (valueNoise(x * 0.8, y * 0.8, 701) > 0.972) c += dac(24, 24, 32) * valueNoise(x, y, 702);
    c += dac(30, 12, 14) * std::exp(-(kFloor - y) / 10.0);  // glow on the horizon
    return c;
  }
  // A floor of copper lines running to the horizon.
  const double depth = (y - kFloor) / (pic::kHeight - kFloor);  // 0 at the horizon
  const double z = 1.0 / (depth + 0.04);
  const double u = (x - pic::kWidth / 2.0) * z / 60.0;
  const double along = std::abs(u - std::round(u));
  const double across = std::abs(z * 0.5 - std::round(z * 0.5));
  const double lineWidth = 0.02 * z;
  const double line = std::max(smoothstep(lineWidth + 0.03, lineWidth, along * 1.0),
                               smoothstep(0.04 * z, 0.0, across) * smoothstep(0.0, 0.15, depth));
  Rgb c = mix(dac(10, 4, 14), dac(2, 1, 6), depth);
  c += dac(52, 24, 14) * line * (0.35 + 0.65 * depth);
  c += dac(30, 12, 14) * std::exp(-(y - kFloor) / 6.0);
  return c;
}

Rgb logoLine(const DistanceField& field, const TextLine& line, double x, double y, const Rgb& behind) {
  const double d = field.at(x, y);
  const double shadow = field.at(x - 3.0, y - 3.0);
  Rgb c = behind;
  if (shadow < 0) c = c * 0.35;
  if (d > 1.6) return c;
  if (d > 0) return mix(dac(3, 1, 0), c, smoothstep(0.6, 1.6, d));  // dark outline
  // Bevel: the outer three pixels slope up to the flat face.
  const double bevel = 3.0;
  const double inside = -d;
  const double v = clamp01((y - line.top) / line.height());
  if (inside >= bevel) return copperMirror(v);
  const double e = 0.5;
  const double gx = field.at(x + e, y) - field.at(x - e, y);
  const double gy = field.at(x, y + e) - field.at(x, y - e);
  const double len = std::max(std::hypot(gx, gy), 1e-9);
  const double nx = gx / len, ny = gy / len;  // points outwards
  // Light from the upper left: bevels facing it glow, the others fall into shade.
  const double facing = clamp01(0.5 - 0.5 * (nx * 0.6 + ny * 0.8));
  const Rgb face = copperMirror(clamp01(v + ny * 0.25));
  return mix(face * (0.45 + 0.9 * facing), face, smoothstep(0.0, bevel, inside) * 0.4);
}

Rgb glint(double x, double y, double cx, double cy, double size) {
  const double dx = std::abs(x - cx), dy = std::abs(y - cy) * 1.2;
  const double star = std::exp(-dy * 2.2) * std::exp(-dx / size) + std::exp(-dx * 2.2) * std::exp(-dy / size);
  return Rgb(1.0, 0.95, 0.85) * (star * 0.9 + std::exp(-(dx * dx + dy * dy) / 3.0));
}

Rgb logo(double x, double y) {
  static const TextLine copper = centred(kCopper), meadow = centred(kMeadow), title = centred(kTitle);
  static const DistanceField letters{copper, meadow};
  static const DistanceField small{title};
  Rgb c = backdrop(x, y);
  const double top = y < (copper.top + copper.height() + meadow.top) / 2 ? 1.0 : 0.0;
  c = logoLine(letters, top > 0 ? copper : meadow, x, y, c);
  const double d = small.at(x, y);
  if (d < 0) {
    c = mix(dac(62, 62, 63), dac(30, 32, 38), (y - title.top) / title.height());
  } else if (d < 1.2) {
    c = c * 0.3;
  }
  c += glint(x, y, copper.left + 4.5, copper.top + 4.0, 9.0);
  c += glint(x, y, meadow.left + meadow.width() - 3.5, meadow.top + meadow.height() - 4.0, 6.0);
  return c;
}

}  // namespace

pic::PictureRecord renderLogo() {
  PaletteBuilder p;
  p.ramp(96, {{2, 1, 0}, {12, 4, 1}, {24, 9, 3}, {38, 17, 6}, {52, 28, 11}, {60, 42, 22}, {63, 56, 40}});  // copper
  p.ramp(48, {{0, 0, 2}, {2, 1, 7}, {6, 4, 14}, {12, 6, 22}, {22, 10, 24}});   // night backdrop
  p.ramp(40, {{8, 3, 10}, {22, 9, 14}, {38, 16, 16}, {54, 26, 16}, {62, 38, 24}});  // floor lines and glow
  p.ramp(32, {{4, 4, 6}, {16, 16, 20}, {30, 32, 38}, {48, 48, 52}, {62, 62, 63}});   // silver
  p.ramp(16, {{48, 46, 40}, {63, 63, 56}});                                   // glints
  const FloatImage image = supersample(4, logo);
  return quantise(image, p.build(), 2.0);
}

}  // namespace qx2::picgen
