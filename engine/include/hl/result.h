// What a load or an open gives back: its value, or one message for the person who can fix the
// fault, naming the file, the key or object, and the field.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace hl {

// The failed side of a Result: `return hl::failure(file + ": cannot be read");`.
struct Failure {
  std::string message;
};
[[nodiscard]] inline Failure failure(std::string message) { return Failure{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  // Implicit, so that a load can `return value;` and `return failure(...);` alike.
  template <class U, std::enable_if_t<std::is_constructible_v<T, U&&>, int> = 0>
  Result(U&& value) : value_(std::in_place, std::forward<U>(value)) {}  // NOLINT
  Result(Failure failure) : error_(std::move(failure.message)) {}       // NOLINT

  [[nodiscard]] bool ok() const { return value_.has_value(); }
  // The message of a failed result; empty when it holds a value.
  [[nodiscard]] const std::string& error() const { return error_; }
  // The value. A failed result has none: asking for it is a mistake in the caller, and throws.
  [[nodiscard]] T& value() & { return checked(*this); }
  [[nodiscard]] const T& value() const& { return checked(*this); }
  [[nodiscard]] T&& value() && { return std::move(checked(*this)); }

 private:
  template <class Self>
  static auto& checked(Self& self) {
    if (!self.value_) throw std::logic_error("the value of a failed result was asked for: " + self.error_);
    return *self.value_;
  }
  std::optional<T> value_;
  std::string error_;
};

// A load or an open that gives back nothing but whether it worked.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : error_(std::move(failure.message)), failed_(true) {}  // NOLINT

  [[nodiscard]] bool ok() const { return !failed_; }
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  std::string error_;
  bool failed_ = false;
};

}  // namespace hl
