#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace mivora {

// Enumerations exchanged as text use their case names, parsed case-sensitively. An
// enumeration opts in by specialising `EnumNames` with its names in declaration order; its
// cases must be numbered 0, 1, 2, … in that order.
template <typename E>
struct EnumNames;  // static constexpr std::array<std::string_view, N> names;

template <typename E>
constexpr std::size_t enumCount() {
  return EnumNames<E>::names.size();
}

template <typename E>
constexpr std::string_view toString(E value) {
  return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

template <typename E>
constexpr std::optional<E> enumFromString(std::string_view text) {
  const auto& names = EnumNames<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

// Every case, in declaration order.
template <typename E>
constexpr auto allCases() {
  std::array<E, enumCount<E>()> cases{};
  for (std::size_t i = 0; i < cases.size(); ++i) cases[i] = static_cast<E>(i);
  return cases;
}

}  // namespace mivora
