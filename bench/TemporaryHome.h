#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace mivora::bench {

// A temporary folder that HOME, the XDG folders and TMPDIR point into while it lives, so a
// benchmark never touches the real home; removed with everything in it at the end.
class TemporaryHome {
 public:
  TemporaryHome() {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "mivora-bench-home-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw fs::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
    root_ = pattern;
    const std::vector<std::pair<const char*, fs::path>> folders = {
        {"HOME", root_ / "home"},
        {"XDG_DATA_HOME", root_ / "home/.local/share"},
        {"XDG_CONFIG_HOME", root_ / "home/.config"},
        {"XDG_CACHE_HOME", root_ / "home/.cache"},
        {"XDG_STATE_HOME", root_ / "home/.local/state"},
        {"XDG_RUNTIME_DIR", root_ / "runtime"},
        {"TMPDIR", root_ / "tmp"}};
    for (const auto& [name, folder] : folders) {
      fs::create_directories(folder);
      setenv(name, folder.c_str(), 1);
    }
  }
  ~TemporaryHome() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

}  // namespace mivora::bench
