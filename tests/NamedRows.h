#pragma once

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

// A table-driven test names each of its rows: GoogleTest takes the case name from the row's
// `name`, and a failure message shows the row by that name, not as its raw bytes.
namespace mivora {

// The name generator for INSTANTIATE_TEST_SUITE_P: each case is named after its row.
inline constexpr auto rowName = [](const auto& info) { return std::string(info.param.name); };

template <typename Row>
concept NamedRow = requires(const Row& row) {
  { row.name } -> std::convertible_to<std::string_view>;
};

// GoogleTest finds PrintTo only in the namespace of the printed type, and the rows live in
// their test file's unnamed namespace, which is this one in every file that includes this
// header. It wins over GoogleTest's own catch-all PrintTo by being more constrained.
namespace {

template <NamedRow Row>
void PrintTo(const Row& row, std::ostream* out) {
  *out << std::string_view(row.name);
}

}  // namespace

}  // namespace mivora
