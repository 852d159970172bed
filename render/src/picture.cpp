/*
 * Judges a picture by counting pixels: how varied it is as a whole, and how much of a region comes
 * close to a given colour. Both counts read four bytes a pixel and leave alpha out.
 */
#include "hl/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace hl {

PictureStats picture_stats(const Picture& image) {
  std::unordered_map<std::uint16_t, int> counts;
  const std::vector<unsigned char>& rgba = image.rgba;
  const std::size_t n = rgba.size() / 4;
  for (std::size_t i = 0; i < n; ++i) {
    // Five bits a channel make a 15-bit key, so near shades count as one: 200, 100, 50 become 25,
    // 12, 6 and the key 25990.
    auto q = static_cast<std::uint16_t>(((rgba[i * 4] >> 3) << 10) | ((rgba[i * 4 + 1] >> 3) << 5) |
                                        (rgba[i * 4 + 2] >> 3));
    ++counts[q];
  }
  PictureStats s;
  s.colours = static_cast<int>(counts.size());
  int top = 0;
  for (const auto& [k, c] : counts) top = std::max(top, c);
  // No pixels at all count as one flat colour, which also avoids dividing by zero.
  s.dominant_share = n ? static_cast<float>(top) / static_cast<float>(n) : 1.0f;
  return s;
}

float colour_share(const Picture& image, PictureRegion region, const float rgb[3], float tolerance) {
  // Edges are shares of the size, rounded outwards and clamped: 0.25 to 0.5 of 10 pixels gives 2
  // up to, not including, 5.
  auto span = [](float from, float to, int size) {
    const float s = static_cast<float>(size);
    return std::pair{std::clamp(static_cast<int>(std::floor(from * s)), 0, size),
                     std::clamp(static_cast<int>(std::ceil(to * s)), 0, size)};
  };
  const auto [x0, x1] = span(region.left, region.right, image.width);
  const auto [y0, y1] = span(region.top, region.bottom, image.height);
  long long inside = 0, matching = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const unsigned char* p =
          &image.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                       static_cast<std::size_t>(x)) *
                      4];
      // Each channel must lie within the tolerance by itself.
      bool near = true;
      for (int c = 0; c < 3; ++c)
        near = near && std::abs(static_cast<float>(p[c]) / 255.0f - rgb[c]) <= tolerance;
      ++inside;
      matching += near ? 1 : 0;
    }
  return inside ? static_cast<float>(matching) / static_cast<float>(inside) : 0.0f;
}

}  // namespace hl
