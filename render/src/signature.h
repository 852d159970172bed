// A 64-bit signature of what a frame is made of (FNV-1a over its bytes), so that a frame that
// would show just what the window shows already is known without drawing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hl {

struct Signature {
  std::uint64_t value = 14695981039346656037ull;
  void add(const void* data, std::size_t size) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) value = (value ^ b[i]) * 1099511628211ull;
  }
  template <class T>
  void add(const T& plain) {
    add(&plain, sizeof plain);
  }
  template <class T>
  void add(const std::vector<T>& v) {
    add(v.data(), v.size() * sizeof(T));
  }
};

}  // namespace hl
