#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

namespace mivora {
namespace {

std::string contentsOf(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream buffer;
  buffer << file.rdbuf();
  return buffer.str();
}

mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

// Restores an environment variable when the test ends.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnvironment() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Paths, followTheEnvironmentAndIgnoreRelativeValues) {
  const auto home = paths::home();
  EXPECT_NE(home.string().find("mivora-test-"), std::string::npos) << "tests run in a temporary home";
  {
    ScopedEnvironment data("XDG_DATA_HOME", "/tmp/elsewhere");
    EXPECT_EQ(paths::dataFolder(), std::filesystem::path("/tmp/elsewhere/Mivora"));
  }
  {
    ScopedEnvironment data("XDG_DATA_HOME", "relative/data");
    ScopedEnvironment config("XDG_CONFIG_HOME", "");
    EXPECT_EQ(paths::xdgDataHome(), home / ".local/share");
    EXPECT_EQ(paths::xdgConfigHome(), home / ".config");
  }
}

// Folders written by hand in the settings (the calendar folders), read as a shell reads them.
TEST(Paths, aFolderSettingReadsTildeAndAnySlashesAfterItAsTheHome) {
  namespace fs = std::filesystem;
  const fs::path home = paths::home();
  const struct {
    const char* written;
    std::optional<fs::path> folder;
  } cases[] = {
      {"~", home},
      {"~/", home},
      {"~//", home},
      {"~/cal/x", home / "cal" / "x"},
      {"~//cal//x", home / "cal" / "x"},
      {"~///cal", home / "cal"},
      {"/srv/cal", fs::path("/srv/cal")},
      {"cal", std::nullopt},
      {"~other/cal", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<fs::path> folder = paths::folderFromSetting(c.written);
    EXPECT_EQ(folder.has_value(), c.folder.has_value()) << c.written;
    if (folder && c.folder) {
      EXPECT_EQ(folder->lexically_normal(), *c.folder) << c.written;
    }
  }
}

TEST(AtomicFile, writesWithTheModeAndCreatesPrivateFolders) {
  const auto target = paths::home() / "atomic/nested/settings.json";
  ASSERT_EQ(AtomicFile::write(target, "{\"a\":1}", 0600), AtomicFile::Error::none);
  EXPECT_EQ(contentsOf(target), "{\"a\":1}");
  EXPECT_EQ(modeOf(target), 0600u);
  EXPECT_EQ(modeOf(target.parent_path()), 0700u);

  ASSERT_EQ(AtomicFile::write(target, "second", 0644), AtomicFile::Error::none);
  EXPECT_EQ(contentsOf(target), "second");
  EXPECT_EQ(modeOf(target), 0644u);
  for (const auto& entry : std::filesystem::directory_iterator(target.parent_path())) {
    EXPECT_EQ(entry.path().filename(), "settings.json") << "no temporary file is left behind";
  }
}

TEST(AtomicFile, aFailedWriteLeavesTheTargetAndNoTemporaryFile) {
  // A folder in the way of the target: the rename fails, whoever runs the test.
  const auto folder = paths::home() / "blocked";
  const auto target = folder / "kept";
  std::filesystem::create_directories(target / "inside");

  EXPECT_EQ(AtomicFile::write(target, "replacement"), AtomicFile::Error::cannotRename);
  EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

}  // namespace
}  // namespace mivora
