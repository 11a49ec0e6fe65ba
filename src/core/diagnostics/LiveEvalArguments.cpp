#include "core/diagnostics/LiveEvalArguments.h"

#include <algorithm>

namespace mivora::LiveEval {
namespace {

// An empty argument has no absolute form; it stays as given and fails when it is used.
std::filesystem::path absolutePath(const char* argument) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(argument, error);
  return error ? std::filesystem::path(argument) : path;
}

}  // namespace

std::optional<Paths> arguments(std::span<const char* const> argv) {
  const auto option = std::find_if(argv.begin(), argv.end(), [](const char* argument) {
    return argument != nullptr && std::string_view(argument) == kOption;
  });
  if (option == argv.end() || argv.end() - option < 3) return std::nullopt;
  const char* input = *(option + 1);
  const char* output = *(option + 2);
  if (input == nullptr || output == nullptr) return std::nullopt;
  return Paths{absolutePath(input), absolutePath(output)};
}

}  // namespace mivora::LiveEval
