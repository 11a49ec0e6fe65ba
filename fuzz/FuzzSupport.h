#pragma once

// What every fuzz target shares: a home of its own, scratch files for parsers that read a path,
// and a fixed clock. Each target includes this once.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/Date.h"

namespace mivora::fuzz {

// The process's own temporary folder, made at start-up. HOME and the XDG folders point inside
// it before the first input, so no parser reads or writes the user's files.
inline const std::filesystem::path& scratchRoot() {
  static const std::filesystem::path root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "mivora-fuzz-XXXXXX").string();
    const std::filesystem::path made = mkdtemp(pattern.data());
    const auto point = [&made](const char* variable, const char* folder) {
      std::filesystem::create_directories(made / folder);
      setenv(variable, (made / folder).c_str(), /*overwrite=*/1);
    };
    point("HOME", "home");
    point("XDG_DATA_HOME", "home/.local/share");
    point("XDG_CONFIG_HOME", "home/.config");
    point("XDG_CACHE_HOME", "home/.cache");
    point("XDG_STATE_HOME", "home/.local/state");
    point("XDG_RUNTIME_DIR", "runtime");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratchRoot(), ignored);
    });
    return made;
  }();
  return root;
}

// Isolated before main, ahead of any shared service the parsers create on first use.
[[maybe_unused]] inline const bool kHomeIsolated = !scratchRoot().empty();

inline std::string_view textOf(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// An emptied folder for the files of one input.
inline std::filesystem::path freshInputFolder() {
  const std::filesystem::path folder = scratchRoot() / "input";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// Writes the bytes to the file, making its folders.
inline void writeFile(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh input folder holding one file of the given name with the input's bytes.
inline std::filesystem::path inputFile(std::string_view name, const std::uint8_t* data,
                                       std::size_t size) {
  const std::filesystem::path file = freshInputFolder() / name;
  writeFile(file, textOf(data, size));
  return file;
}

// The lines of the text, split at line feeds.
inline std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The same instant for every input, so a crash input replays as it failed: 2024-05-14 10:30 UTC.
inline Date fixedNow() { return dateFromSecondsSince1970(1715682600); }

}  // namespace mivora::fuzz
