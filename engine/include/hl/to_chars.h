// hl::to_chars for float and double: std::to_chars's shortest text that reads back as the same
// value, or, in a standard library without its floating-point overloads (libc++ before 14, as
// the web build's toolchain ships), the same text made with printf (shortest_to_chars below).
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <type_traits>

namespace hl {

namespace to_chars_detail {

template <class T>
T read_back(const char* text) {
  if constexpr (std::is_same_v<T, float>)
    return std::strtof(text, nullptr);
  else
    return std::strtod(text, nullptr);
}

// "D.DDDe±X" of `digits` (the first before the point) times ten to `exponent`.
inline std::string scientific(const std::string& digits, int exponent) {
  char power[16];
  std::snprintf(power, sizeof power, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "") + power;
}

// The fewest significant digits that read back as `v` (finite, above 0), and the power of ten
// of the first: printf's correctly rounded text of one digit, then two, and so on.
template <class T>
void shortest_digits(T v, std::string& digits, int& exponent) {
  for (int precision = 1;; ++precision) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", precision - 1, static_cast<double>(v));
    const char* e = std::strchr(text, 'e');
    const char* after_point = text + 2;
    digits = std::string(1, text[0]) + (precision > 1 ? std::string(after_point, e) : "");
    exponent = std::atoi(e + 1);
    if (read_back<T>(text) == v) return;
    // At a power of two the values below lie closer than those above, so the nearest text,
    // below, may miss where the next one up still reads back.
    int binary_exponent = 0;
    if (std::frexp(v, &binary_exponent) != static_cast<T>(0.5)) continue;
    std::string up = digits;
    int i = static_cast<int>(up.size()) - 1;
    while (i >= 0 && up[static_cast<std::size_t>(i)] == '9') up[static_cast<std::size_t>(i--)] = '0';
    int up_exponent = exponent;
    if (i < 0) {
      up = "1" + up.substr(1);
      ++up_exponent;
    } else {
      ++up[static_cast<std::size_t>(i)];
    }
    if (read_back<T>(scientific(up, up_exponent).c_str()) == v) {
      digits = up;
      exponent = up_exponent;
      return;
    }
  }
}

}  // namespace to_chars_detail

// What std::to_chars(first, last, v) writes: the shortest text that reads back as `v`, fixed
// (as printf's %f) or scientific (as %e), whichever is shorter, fixed on a tie.
template <class T>
std::to_chars_result shortest_to_chars(char* first, char* last, T v) {
  static_assert(std::is_floating_point_v<T>);
  std::string text;
  if (std::isnan(v)) {
    text = std::signbit(v) ? "-nan" : "nan";
  } else if (std::isinf(v)) {
    text = v < 0 ? "-inf" : "inf";
  } else if (v == 0) {
    text = std::signbit(v) ? "-0" : "0";
  } else {
    std::string digits;
    int e = 0;
    to_chars_detail::shortest_digits(std::fabs(v), digits, e);
    const int n = static_cast<int>(digits.size());
    std::string fixed;
    if (e >= n - 1) {
      // A whole number: as many characters with its exact digits as with zeros after the
      // shortest ones, and the exact digits are nearer, so they win.
      char whole[400];
      std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(std::fabs(v)));
      fixed = whole;
    } else if (e >= 0) {
      fixed = digits.substr(0, static_cast<std::size_t>(e + 1)) + "." +
              digits.substr(static_cast<std::size_t>(e + 1));
    } else {
      fixed = "0." + std::string(static_cast<std::size_t>(-e - 1), '0') + digits;
    }
    std::string sci = to_chars_detail::scientific(digits, e);
    text = (v < 0 ? "-" : "") + (fixed.size() <= sci.size() ? fixed : sci);
  }
  if (text.size() > static_cast<std::size_t>(last - first)) return {last, std::errc::value_too_large};
  std::memcpy(first, text.data(), text.size());
  return {first + text.size(), std::errc()};
}

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
inline std::to_chars_result to_chars(char* first, char* last, float v) {
  return shortest_to_chars(first, last, v);
}
inline std::to_chars_result to_chars(char* first, char* last, double v) {
  return shortest_to_chars(first, last, v);
}
#else
inline std::to_chars_result to_chars(char* first, char* last, float v) {
  return std::to_chars(first, last, v);
}
inline std::to_chars_result to_chars(char* first, char* last, double v) {
  return std::to_chars(first, last, v);
}
#endif

}  // namespace hl
