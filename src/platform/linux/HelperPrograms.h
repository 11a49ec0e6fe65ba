#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace mivora {

// Where the program's helper programs (the document reader, the storage look) are found.
struct HelperPrograms {
  // The helper's folder below an install prefix, beside `bin/orvanta`.
  static constexpr const char* kInstalledFolder = "libexec/orvanta";

  // The helper `name` beside the running program, else in the program's install prefix
  // (`<prefix>/libexec/orvanta/` for `<prefix>/bin/orvanta`, then the configured prefix);
  // nothing when none of them is an executable file.
  static std::optional<std::filesystem::path> find(std::string_view name);
};

}  // namespace mivora
