#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace mivora::testenv {

// Points HOME and the XDG folders at a fresh temporary folder, so no test touches the real
// home folder.
class IsolatedHome : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "mivora-test-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    setFolder("HOME", root_ / "home");
    setFolder("XDG_DATA_HOME", root_ / "home/.local/share");
    setFolder("XDG_CONFIG_HOME", root_ / "home/.config");
    setFolder("XDG_CACHE_HOME", root_ / "home/.cache");
    setFolder("XDG_STATE_HOME", root_ / "home/.local/state");
    setFolder("XDG_RUNTIME_DIR", root_ / "runtime");
    // The shell history it names lies in the real home folder.
    unsetenv("HISTFILE");
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

 private:
  static void setFolder(const char* name, const std::filesystem::path& path) {
    std::filesystem::create_directories(path);
    setenv(name, path.c_str(), 1);
  }
  std::filesystem::path root_;
};

}  // namespace mivora::testenv
