// hl::bit_cast: std::bit_cast, or the compiler's builtin that it is made of where the standard
// library lacks it (libc++ before 14, as the web build's toolchain ships).
#pragma once

#include <version>

#if defined(__cpp_lib_bit_cast)
#include <bit>
namespace hl {
using std::bit_cast;
}
#else
#include <type_traits>
namespace hl {
template <class To, class From>
requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
         std::is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace hl
#endif
