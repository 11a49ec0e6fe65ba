#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace mivora::testenv {

// Points HOME and the XDG folders at a fresh temporary folder, so no test touches the real
// home folder. The test binary started again to run a death test inherits its parent's folder
// through the environment and keeps it: it ends without tearing down, and a folder of its own
// would be left behind.
class IsolatedHome : public ::testing::Environment {
 public:
  // Reads the arguments as given, before gtest takes its own out of them.
  IsolatedHome(int argc, char** argv) : runsInParentsHome_(runsADeathTest(argc, argv)) {}

  void SetUp() override {
    if (runsInParentsHome_) return;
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
    if (runsInParentsHome_) return;
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

 private:
  static bool runsADeathTest(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
      if (std::string_view(argv[i]).starts_with("--gtest_internal_run_death_test")) return true;
    }
    return false;
  }
  static void setFolder(const char* name, const std::filesystem::path& path) {
    std::filesystem::create_directories(path);
    setenv(name, path.c_str(), 1);
  }
  bool runsInParentsHome_;
  std::filesystem::path root_;
};

}  // namespace mivora::testenv
