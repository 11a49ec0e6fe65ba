#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/store/IndexEntry.h"
#include "core/store/MivoraStore.h"
#include "platform/Paths.h"

namespace mivora::storetest {

// A new empty folder inside the test's data home, so each test gets its own database file.
inline std::filesystem::path freshFolder() {
  std::filesystem::create_directories(paths::xdgDataHome());
  std::string pattern = (paths::xdgDataHome() / "store-XXXXXX").string();
  return mkdtemp(pattern.data());
}

// Records the pauses an opening asks for instead of sleeping.
struct RecordedPauses {
  std::vector<std::chrono::milliseconds> pauses;
  MivoraStore::Pause pause() {
    return [this](std::chrono::milliseconds duration) { pauses.push_back(duration); };
  }
};

inline Date at(double secondsSince1970) { return dateFromSecondsSince1970(secondsSince1970); }

// An entry for a file at the absolute path: its name from the path, the content as its text.
inline IndexEntry entry(const std::string& path, const std::string& content = "",
                        std::optional<Date> modified = std::nullopt) {
  const std::filesystem::path location(path);
  IndexEntry made;
  made.record.path = path;
  made.record.name = location.filename().string();
  made.record.modified = modified;
  made.text.name = made.record.name;
  made.text.path = location.parent_path().string();
  made.text.content = content;
  return made;
}

inline IndexEntry folderEntry(const std::string& path,
                              std::optional<Date> modified = std::nullopt) {
  IndexEntry made = entry(path, "", modified);
  made.record.isDirectory = true;
  return made;
}

// The paths of the records with the given ids, in id order.
inline std::vector<std::string> pathsOf(MivoraStore& store, const std::vector<std::int64_t>& ids) {
  const auto records = store.records(ids);
  std::vector<std::string> paths;
  for (const std::int64_t id : ids) {
    if (const auto found = records.find(id); found != records.end())
      paths.push_back(found->second.path);
  }
  return paths;
}

}  // namespace mivora::storetest
