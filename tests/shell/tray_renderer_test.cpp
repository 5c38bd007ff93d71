#include "shell/tray_renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace tally {
namespace {

using Rgba = std::array<int, 4>;

Rgba pixel_at(const platform::TrayImage& image, int x, int y) {
  const auto* p = &image.rgba[static_cast<std::size_t>((y * image.width + x) * 4)];
  return {p[0], p[1], p[2], p[3]};
}

std::string describe(const Rgba& p) {
  return "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) +
         "," + std::to_string(p[3]) + ")";
}

struct Input {
  std::optional<uint8_t> level;
  std::optional<float> pace;
  bool used = false;
  bool grey = false;
  std::optional<float> mark;
};

platform::TrayImage render(const Input& in) {
  return tray_icon_render(in.level, in.pace, in.used, in.grey, in.mark);
}

// Pixels well inside their shapes (away from the smoothed edges): (22,3) on the ring at
// 12 o'clock, (40,22) on the ring at 3 o'clock, (3,22) on the ring at 9 o'clock, (22,22) in
// the disc, (35,9) on the ring at half past one, (0,0) outside everything, and points on
// the tick at 3 and 12 o'clock.
struct PixelCase {
  const char* name;
  Input in;
  int x, y;
  Rgba want;
};

const PixelCase kPixels[] = {
    {"new icon: centre is the dark disc", {}, 22, 22, {26, 26, 32, 234}},
    {"new icon: ring is the grey track", {}, 22, 3, {96, 96, 108, 158}},
    {"new icon: corner stays transparent", {}, 0, 0, {0, 0, 0, 0}},
    {"level 100: green arc", {100, {}, false, false, {}}, 22, 3, {52, 199, 120, 255}},
    {"level 100: arc reaches 9 o'clock", {100, {}, false, false, {}}, 3, 22, {52, 199, 120, 255}},
    {"level 75: still green", {75, {}, false, false, {}}, 22, 3, {52, 199, 120, 255}},
    {"level 60: t = -0.2", {60, {}, false, false, {}}, 22, 3, {88, 197, 105, 255}},
    {"level 50: amber", {50, {}, false, false, {}}, 22, 3, {235, 190, 45, 255}},
    {"level 40", {40, {}, false, false, {}}, 22, 3, {232, 163, 47, 255}},
    {"level 25", {25, {}, false, false, {}}, 22, 3, {229, 123, 50, 255}},
    {"level 25: arc stops before 9 o'clock", {25, {}, false, false, {}}, 3, 22, {96, 96, 108, 158}},
    {"pace -0.1 colours the arc", {100, -0.1f, false, false, {}}, 22, 3, {161, 193, 75, 255}},
    {"pace -0.125", {100, -0.125f, false, false, {}}, 22, 3, {143, 194, 82, 255}},
    {"pace 0.25", {100, 0.25f, false, false, {}}, 22, 3, {232, 156, 47, 255}},
    {"pace 0.75", {100, 0.75f, false, false, {}}, 22, 3, {226, 89, 53, 255}},
    {"pace -3 is green", {100, -3.0f, false, false, {}}, 22, 3, {52, 199, 120, 255}},
    {"pace 2 is red", {100, 2.0f, false, false, {}}, 22, 3, {224, 56, 56, 255}},
    {"pace 0.5 tints the track", {50, 0.5f, false, false, {}}, 3, 22, {229, 123, 50, 153}},
    {"pace 0.49 leaves the track grey", {50, 0.49f, false, false, {}}, 3, 22, {96, 96, 108, 158}},
    {"pace 2 tints the track red", {50, 2.0f, false, false, {}}, 3, 22, {224, 56, 56, 153}},
    {"pace without level: no arc, tinted track",
     {{}, 0.5f, false, false, {}},
     22,
     3,
     {229, 123, 50, 153}},
    {"grey level 40: grey arc", {40, {}, false, true, {}}, 40, 22, {150, 150, 160, 255}},
    {"grey level 40: untinted track", {40, 2.0f, false, true, {}}, 3, 22, {96, 96, 108, 158}},
    {"used level 0: whole ring red", {0, {}, true, false, {}}, 22, 3, {224, 56, 56, 255}},
    {"used level 0: red at 9 o'clock", {0, {}, true, false, {}}, 3, 22, {224, 56, 56, 255}},
    {"used level 75: quarter arc", {75, {}, true, false, {}}, 35, 9, {52, 199, 120, 255}},
    {"used level 75: track past the quarter", {75, {}, true, false, {}}, 3, 22, {96, 96, 108, 158}},
    {"used without level: no arc", {{}, {}, true, false, {}}, 22, 3, {96, 96, 108, 158}},
    {"mark 25 points to 3 o'clock", {50, {}, false, false, 25.0f}, 39, 22, {255, 255, 255, 255}},
    {"mark 25 leaves 12 o'clock", {50, {}, false, false, 25.0f}, 22, 5, {235, 190, 45, 255}},
    {"mark 0 points up", {50, {}, false, false, 0.0f}, 22, 5, {255, 255, 255, 255}},
    {"mark 100 points up", {50, {}, false, false, 100.0f}, 22, 5, {255, 255, 255, 255}},
    {"mark 0 over the disc", {50, {}, false, false, 0.0f}, 22, 10, {255, 255, 255, 255}},
    {"tick stops at radius 11", {50, {}, false, false, 0.0f}, 22, 11, {26, 26, 32, 234}},
};

TEST(TrayRenderer, PixelTable) {
  for (const auto& c : kPixels) {
    const auto image = render(c.in);
    ASSERT_EQ(image.width, 44);
    ASSERT_EQ(image.height, 44);
    ASSERT_EQ(image.rgba.size(), 7744u);
    EXPECT_EQ(describe(pixel_at(image, c.x, c.y)), describe(c.want)) << c.name;
  }
}

TEST(TrayRenderer, LevelZeroHasNoArcAnywhere) {
  // No pixel centre lies exactly at angle 0, so an empty share draws the bare track.
  EXPECT_EQ(render({0, {}, false, false, {}}).rgba, render({}).rgba);
}

TEST(TrayRenderer, InputsOutsideTheirRangeDrawAsTheirLimits) {
  EXPECT_EQ(render({250, {}, false, false, {}}).rgba, render({100, {}, false, false, {}}).rgba);
  EXPECT_EQ(render({40, {}, false, false, -5.0f}).rgba, render({40, {}, false, false, 0.0f}).rgba);
  EXPECT_EQ(render({40, {}, false, false, 250.0f}).rgba,
            render({40, {}, false, false, 100.0f}).rgba);
  EXPECT_EQ(render({40, 9.0f, false, false, {}}).rgba, render({40, 1.0f, false, false, {}}).rgba);
}

// The program's icon at every size it ships in: the same picture scaled, not the tray's
// 44-pixel one placed in a corner. Points are taken on the 44-pixel grid and scaled.
TEST(TrayRenderer, ProgramIconScalesTheRingToEachSize) {
  const RingColour green = pace_colour(-0.5f);
  for (int size : kProgramIconSizes) {
    SCOPED_TRACE(size);
    const auto image = program_icon_render(size);
    ASSERT_EQ(image.width, size);
    ASSERT_EQ(image.height, size);
    ASSERT_EQ(image.rgba.size(), static_cast<std::size_t>(size * size * 4));
    const float unit = static_cast<float>(size) / 44.0f;
    auto at = [&](float radius, float turn) {  // turn: share of a full circle from the top
      const float a = turn * 6.2831853f;
      const int x = static_cast<int>(size / 2.0f + std::sin(a) * radius * unit);
      const int y = static_cast<int>(size / 2.0f - std::cos(a) * radius * unit);
      return pixel_at(image, x, y);
    };
    EXPECT_EQ(pixel_at(image, 0, 0)[3], 0) << "the corners stay clear";
    const Rgba arc = at(18.25f, 0.2f);  // the middle of the ring, inside the 72 % arc
    EXPECT_EQ(arc[3], 255);
    EXPECT_NEAR(arc[0], green.r, 2);
    EXPECT_NEAR(arc[1], green.g, 2);
    EXPECT_NEAR(arc[2], green.b, 2);
    const Rgba track = at(18.25f, 0.85f);  // past the arc: the grey track
    EXPECT_LT(track[3], 255);
    EXPECT_GT(track[3], 100);
    const Rgba disc = at(6.0f, 0.6f);  // the dark disc, away from the tick
    EXPECT_LT(disc[0], 40);
    EXPECT_GT(disc[3], 200);
  }
  // At the tray's own size the icon is the tray picture.
  EXPECT_EQ(program_icon_render(44).rgba, tray_icon_render(72, -0.5f, false, false, 35.0f).rgba);
}

TEST(TrayRenderer, PaceScaleStops) {
  struct Case {
    float at;
    int r, g, b;
  };
  const Case cases[] = {{-1.0f, 52, 199, 120},
                        {-0.25f, 52, 199, 120},
                        {0.0f, 235, 190, 45},
                        {1.0f, 224, 56, 56},
                        {0.5f, 229, 123, 50},
                        {-7.0f, 52, 199, 120},
                        {std::numeric_limits<float>::quiet_NaN(), 224, 56, 56}};
  for (const auto& c : cases) {
    const RingColour colour = pace_colour(c.at);
    EXPECT_EQ(static_cast<int>(colour.r), c.r) << c.at;
    EXPECT_EQ(static_cast<int>(colour.g), c.g) << c.at;
    EXPECT_EQ(static_cast<int>(colour.b), c.b) << c.at;
  }
}

}  // namespace
}  // namespace tally
