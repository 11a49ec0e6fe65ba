#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace mivora::LiveEval {

inline constexpr std::string_view kOption = "--live-eval";

// The input and output files of an evaluation run.
struct Paths {
  std::filesystem::path input;
  std::filesystem::path output;

  friend bool operator==(const Paths&, const Paths&) = default;
};

// The two paths after the first "--live-eval" of the argument list (program path first),
// made absolute against the current folder; nothing when the option is missing or fewer than
// two arguments follow its first occurrence (the program then starts normally). Arguments
// after the two paths are ignored.
std::optional<Paths> arguments(std::span<const char* const> argv);

}  // namespace mivora::LiveEval
