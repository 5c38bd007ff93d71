#include "shell/tray_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tally {

namespace {

struct Stop {
  float at;
  RingColour colour;
};

constexpr std::array<Stop, 4> kStops{{
    {-1.0f, {52, 199, 120}},
    {-0.25f, {52, 199, 120}},
    {0.0f, {235, 190, 45}},
    {1.0f, {224, 56, 56}},
}};

constexpr RingColour kDisc{26, 26, 32};
constexpr float kDiscOpacity = 0.92f;
constexpr float kDiscRadius = 15.5f;
constexpr float kRingInner = 15.0f;
constexpr float kRingOuter = 21.5f;
constexpr RingColour kTrack{96, 96, 108};
constexpr float kTrackOpacity = 0.62f;
constexpr float kTintedTrackOpacity = 0.6f;
constexpr RingColour kGrey{150, 150, 160};
constexpr RingColour kWhite{255, 255, 255};
constexpr float kTickFrom = 11.0f;
constexpr float kTickTo = 22.0f;
constexpr float kTickFade = 1.7f;

uint8_t to_byte(float v) {
  // NaN fails both tests and ends as 0.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

// Paints colour `s` with opacity `o` over the pixel at `p` ("over", straight alpha).
void composite(uint8_t* p, const RingColour& s, float o) {
  const float da = static_cast<float>(p[3]) / 255.0f;
  const float n = o + (1.0f - o) * da;
  if (n <= 0.0f) return;
  const float rest = 1.0f - o;
  p[0] = to_byte((s.r * o + static_cast<float>(p[0]) * da * rest) / n);
  p[1] = to_byte((s.g * o + static_cast<float>(p[1]) * da * rest) / n);
  p[2] = to_byte((s.b * o + static_cast<float>(p[2]) * da * rest) / n);
  p[3] = to_byte(n * 255.0f);
}

// A colour at an opacity, with the result of painting it at full coverage over an empty
// pixel worked out once: most pixels of a picture are exactly that case, and "over" an
// empty pixel does not depend on the pixel's colour bytes.
struct Paint {
  RingColour colour;
  float opacity;
  std::array<uint8_t, 4> over_empty{};

  Paint(const RingColour& c, float o) : colour(c), opacity(o) {
    composite(over_empty.data(), c, o);
  }

  void apply(uint8_t* p, float coverage) const {
    if (coverage == 1.0f && p[3] == 0) {
      std::copy(over_empty.begin(), over_empty.end(), p);
    } else {
      composite(p, colour, opacity * coverage);
    }
  }
};

}  // namespace

RingColour pace_colour(float position) {
  const float t = std::isnan(position) ? position : std::clamp(position, -1.0f, 1.0f);
  for (std::size_t i = 0; i + 1 < kStops.size(); ++i) {
    const Stop& lo = kStops[i];
    const Stop& hi = kStops[i + 1];
    if (t <= hi.at) {
      const float span = hi.at - lo.at;
      const float from = t - lo.at;
      return {lo.colour.r + (hi.colour.r - lo.colour.r) * from / span,
              lo.colour.g + (hi.colour.g - lo.colour.g) * from / span,
              lo.colour.b + (hi.colour.b - lo.colour.b) * from / span};
    }
  }
  return kStops.back().colour;
}

platform::TrayImage tray_icon_render(std::optional<uint8_t> level, std::optional<float> pace,
                                     bool used, bool grey, std::optional<float> mark, int size) {
  size = std::clamp(size, 1, 1024);
  // The picture is laid out on the 44-pixel grid; other sizes scale it, keeping the edges
  // one pixel soft.
  const float unit = static_cast<float>(size) / static_cast<float>(kTrayIconSize);
  const float half = static_cast<float>(size) / 2.0f;
  platform::TrayImage image;
  image.width = size;
  image.height = size;
  image.rgba.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4, 0);

  // Share of the circle the arc covers.
  float share = 0.0f;
  float left = 0.0f;
  if (level) {
    left = static_cast<float>(std::min<uint8_t>(*level, 100));
    share = left / 100.0f;
    if (used) share = 1.0f - share;
  }

  RingColour colour = kGrey;
  bool tinted = false;
  if (!grey) {
    if (pace) {
      colour = pace_colour(*pace);
      tinted = *pace >= 0.5f;
    } else if (level) {
      colour = pace_colour(1.0f - left / 50.0f);
    }
  }

  float tick_sin = 0.0f;
  float tick_cos = 0.0f;
  if (mark) {
    const float turn = std::isnan(*mark) ? *mark : std::clamp(*mark, 0.0f, 100.0f);
    const float radians = turn / 100.0f * 360.0f * 0.017453292f;
    tick_sin = std::sin(radians);
    tick_cos = std::cos(radians);
  }

  const Paint disc_paint(kDisc, kDiscOpacity);
  const Paint arc_paint(colour, 1.0f);
  const Paint track_paint =
      tinted ? Paint(colour, kTintedTrackOpacity) : Paint(kTrack, kTrackOpacity);
  const Paint tick_paint(kWhite, 1.0f);

  const float disc_radius = kDiscRadius * unit;
  const float ring_inner = kRingInner * unit;
  const float ring_outer = kRingOuter * unit;
  const float tick_from = kTickFrom * unit;
  const float tick_to = kTickTo * unit;
  const float tick_fade = kTickFade * unit;

  uint8_t* pixel = image.rgba.data();
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x, pixel += 4) {
      const float px = static_cast<float>(x) + 0.5f - half;
      const float py = static_cast<float>(y) + 0.5f - half;
      const float r = std::sqrt(px * px + py * py);

      const float disc = std::clamp(disc_radius - r, -0.5f, 0.5f) + 0.5f;
      if (disc > 0.0f) disc_paint.apply(pixel, disc);

      const float ring = std::clamp(std::min(ring_outer - r, r - ring_inner), -0.5f, 0.5f) + 0.5f;
      if (ring > 0.0f) {
        // The sum lies in [180, 540], where subtracting 360 is exact: the same value as the
        // floating remainder, without its cost.
        float angle = std::atan2(px, -py) * 57.29578f + 360.0f;
        if (angle >= 360.0f) angle -= 360.0f;
        if (share >= angle / 360.0f) {
          arc_paint.apply(pixel, ring);
        } else {
          track_paint.apply(pixel, ring);
        }
      }

      if (mark) {
        const float along = tick_sin * px - tick_cos * py;
        if (along > tick_from && along < tick_to) {
          const float across = std::fabs(tick_cos * px + tick_sin * py);
          const float cover = std::clamp(tick_fade - across, 0.0f, 1.0f);
          if (cover > 0.0f) tick_paint.apply(pixel, cover);
        }
      }
    }
  }
  return image;
}

platform::TrayImage program_icon_render(int size) {
  return tray_icon_render(72, -0.5f, false, false, 35.0f, size);
}

}  // namespace tally
