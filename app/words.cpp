/*
 * Turns typed words into range-checked numbers and escapes text for display. Both parsers accept a
 * word only if it is used up to its last character, and both ends of the range count as inside.
 * The decimal parser checks the spelling by hand first, because strtod alone would also take
 * leading spaces, hex, nan and inf.
 */
#include "words.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace hl {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// The digits from `i` on; how many.
std::size_t digits(std::string_view s, std::size_t& i) {
  const std::size_t from = i;
  while (i < s.size() && digit(s[i])) ++i;
  return i - from;
}

}  // namespace

std::optional<long long> whole_number(std::string_view word, long long least, long long most) {
  long long v = 0;
  const char* end = word.data() + word.size();
  // from_chars takes no '+' and no space, and says when the number is too large to hold.
  auto [at, error] = std::from_chars(word.data(), end, v);
  if (word.empty() || error != std::errc() || at != end || v < least || v > most) return std::nullopt;
  return v;
}

std::optional<double> decimal_number(std::string_view word, double least, double most) {
  std::size_t i = 0;
  if (i < word.size() && word[i] == '-') ++i;
  std::size_t whole = digits(word, i), fraction = 0;
  // Steps past the point before counting, so "5." and ".5" both pass while "." has no digits and
  // fails below.
  if (i < word.size() && word[i] == '.') fraction = digits(word, ++i);
  if (whole + fraction == 0) return std::nullopt;
  if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
    ++i;
    if (i < word.size() && (word[i] == '-' || word[i] == '+')) ++i;
    if (digits(word, i) == 0) return std::nullopt;
  }
  if (i != word.size()) return std::nullopt;
  // strtod needs a terminating NUL, which a string_view does not promise.
  const std::string text(word);
  errno = 0;
  const double v = std::strtod(text.c_str(), nullptr);
  // Overflow arrives as infinity; a range error is let through only when the result is zero.
  if (!std::isfinite(v) || (errno == ERANGE && v != 0.0) || v < least || v > most) return std::nullopt;
  return v;
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, UTF-8 bytes would be negative and look like control bytes.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      out += c;
      continue;
    }
    constexpr const char* kHex = "0123456789abcdef";
    out += "\\x";
    // High half first: a tab, 0x09, becomes \x09.
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
  }
  return out;
}

}  // namespace hl
