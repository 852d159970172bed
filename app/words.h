// What a person types, read strictly: numbers in scenario lines and options (the whole word, in
// decimal, finite, in range), and text shown back in messages with its control bytes escaped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hl {

// `word` as a whole number from `least` to `most`: digits with an optional leading '-', nothing
// before or after; none otherwise.
[[nodiscard]] std::optional<long long> whole_number(std::string_view word, long long least, long long most);

// `word` as a decimal number (digits, an optional '-', fraction and exponent) from `least` to
// `most`; none otherwise, and for anything that is not finite (nan, inf) or is hexadecimal.
[[nodiscard]] std::optional<double> decimal_number(std::string_view word, double least, double most);

// `text` with every control byte (NUL, tab, line ends, escape, delete) written as \xHH, so that a
// message quoting what a person typed is whole and does nothing to the terminal.
[[nodiscard]] std::string printable(std::string_view text);

}  // namespace hl
