#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/files/DownloadsPurgeService.h"
#include "core/files/FileOperations.h"
#include "core/files/FileUndoStack.h"
#include "core/model/Url.h"
#include "core/runtime/Clock.h"
#include "platform/FileEnumerator.h"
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

// File operations over the platform's own file mover and Trash (in the test's home), dated by
// `clock`.
inline FileOperations realFileOperations(
    std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>()) {
  return FileOperations({.files = platformDefault<FileMover>(),
                         .trash = platformDefault<Trash>(),
                         .clock = std::move(clock)});
}

// The Downloads clean-up of `home` over the platform's own listing, trashing through
// `undoStack`, telling age by `clock`.
inline DownloadsPurgeService::Services realPurgeServices(
    const std::filesystem::path& home, FileUndoStack& undoStack,
    std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>()) {
  return {.homeFolder = home,
          .undoStack = &undoStack,
          .listing = platformDefault<FileEnumerator>(),
          .clock = std::move(clock)};
}

// An in-memory file system and Trash, and the file operations over them.
class FakeFiles {
 public:
  explicit FakeFiles(bool ignoresCase = false)
      : files(std::make_shared<FakeFileMover>(ignoresCase)),
        trash(std::make_shared<FakeTrash>(files, "/Trash")) {}
  FakeFiles(const FakeFiles&) = delete;
  FakeFiles& operator=(const FakeFiles&) = delete;

  FileOperations operations() const {
    return FileOperations(
        {.files = files, .trash = trash, .clock = std::make_shared<SystemClock>()});
  }

  const std::shared_ptr<FakeFileMover> files;
  const std::shared_ptr<FakeTrash> trash;
};

}  // namespace mivora::filestest
