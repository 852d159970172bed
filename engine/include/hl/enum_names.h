// Names of enumeration values, declared once beside the enumeration by a function that
// argument-dependent lookup finds:
//
//   enum class ShapeKind { box, cylinder, plane };
//   constexpr auto enum_names(ShapeKind) {
//     return hl::enum_table<ShapeKind>({{"box", ShapeKind::box}, {"cylinder", ShapeKind::cylinder},
//                                       {"plane", ShapeKind::plane}});
//   }
//
// A component or script field of such a type is an enumeration field: scene files give a value
// by its name, and the loader refuses any other name with a message that lists the names.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

namespace hl {

template <class E>
struct EnumName {
  std::string_view name;
  E value{};
};

template <class E, std::size_t N>
struct EnumTable {
  std::array<EnumName<E>, N> names{};
  // Scene files may also give a value's number, and a number that no name has is kept as it is
  // (for values the code that reads them checks itself).
  bool accepts_numbers = false;
};

template <class E, std::size_t N>
constexpr EnumTable<E, N> enum_table(const EnumName<E> (&names)[N], bool accepts_numbers = false) {
  EnumTable<E, N> table;
  for (std::size_t i = 0; i < N; ++i) table.names[i] = names[i];
  table.accepts_numbers = accepts_numbers;
  return table;
}

template <class E>
concept named_enum = std::is_enum_v<E> && requires(E e) {
  enum_names(e);
};

// How many names the enumeration has.
template <named_enum E>
constexpr std::size_t enum_count() {
  return enum_names(E{}).names.size();
}

// The name of `value`; empty when none has it.
template <named_enum E>
constexpr std::string_view enum_name(E value) {
  for (const auto& n : enum_names(E{}).names)
    if (n.value == value) return n.name;
  return {};
}

template <named_enum E>
constexpr std::optional<E> enum_named(std::string_view name) {
  for (const auto& n : enum_names(E{}).names)
    if (n.name == name) return n.value;
  return std::nullopt;
}

}  // namespace hl
