#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/model/Url.h"
#include "platform/FileMover.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "platform/fake/FakeFileMover.h"
#include "platform/fake/FakeTrash.h"

namespace mivora::filestest {

inline Url urlOf(const std::filesystem::path& path) { return Url::fromFilePath(path.string()); }

inline std::string contentsOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names of the entries directly inside `folder`, or none when it does not exist.
inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The home Trash of the test's temporary home folder.
inline std::filesystem::path homeTrash() { return paths::xdgDataHome() / "Trash"; }

// Puts an in-memory file system and Trash in place of the real ones while it lives.
class FakeFiles {
 public:
  explicit FakeFiles(bool ignoresCase = false)
      : files(std::make_shared<FakeFileMover>(ignoresCase)),
        trash(std::make_shared<FakeTrash>(files, "/Trash")) {
    FileMover::setShared(files);
    Trash::setShared(trash);
  }
  ~FakeFiles() {
    FileMover::setShared(nullptr);
    Trash::setShared(nullptr);
  }
  FakeFiles(const FakeFiles&) = delete;
  FakeFiles& operator=(const FakeFiles&) = delete;

  const std::shared_ptr<FakeFileMover> files;
  const std::shared_ptr<FakeTrash> trash;
};

}  // namespace mivora::filestest
