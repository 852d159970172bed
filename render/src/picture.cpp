#include "hl/picture.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace hl {

PictureStats picture_stats(const Picture& image) {
  std::unordered_map<std::uint16_t, int> counts;
  const std::vector<unsigned char>& rgba = image.rgba;
  const std::size_t n = rgba.size() / 4;
  for (std::size_t i = 0; i < n; ++i) {
    auto q = static_cast<std::uint16_t>(((rgba[i * 4] >> 3) << 10) | ((rgba[i * 4 + 1] >> 3) << 5) |
                                        (rgba[i * 4 + 2] >> 3));
    ++counts[q];
  }
  PictureStats s;
  s.colours = static_cast<int>(counts.size());
  int top = 0;
  for (const auto& [k, c] : counts) top = std::max(top, c);
  s.dominant_share = n ? static_cast<float>(top) / static_cast<float>(n) : 1.0f;
  return s;
}

}  // namespace hl
