#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/model/ResolvedPathComponents.h"
#include "core/store/FileSystemWatcher.h"
#include "store/ScratchFolder.h"
#include "store/WatcherTestSupport.h"

// The watcher over a home holding one folder nested far deeper than any ordinary tree, beside
// ordinary files: opening it costs work in step with the number of folders, not with the square
// of their depth, and it watches the folders down to the bottom.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using storetest::LiveWatcher;
using storetest::ScratchFolder;

// Creates `levels` nested folders named `name` inside `top`, each through its parent's
// descriptor, so the chain may run past the longest path the system resolves; the bottom folder
// holds `bottom.txt`. Returns the bottom folder's path.
fs::path makeChain(const fs::path& top, int levels, const std::string& name) {
  int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_GE(folder, 0);
  std::string path = top.string();
  for (int level = 0; level < levels && folder >= 0; ++level) {
    EXPECT_EQ(::mkdirat(folder, name.c_str(), 0700), 0);
    const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(folder);
    folder = inner;
    path += "/" + name;
  }
  if (folder >= 0) {
    const int file = ::openat(folder, "bottom.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_GE(file, 0);
    if (file >= 0) ::close(file);
    ::close(folder);
  }
  return path;
}

// Removes a chain `makeChain` made, from its bottom up, each folder through its parent's
// descriptor: a chain past the longest path the system resolves cannot be removed by path.
void removeChain(const fs::path& top, const std::string& name) {
  int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int levels = 0;
  while (folder >= 0) {
    const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (inner < 0) break;
    ::close(folder);
    folder = inner;
    ++levels;
  }
  if (folder < 0) return;
  ::unlinkat(folder, "bottom.txt", 0);
  for (; levels > 0; --levels) {
    const int parent = ::openat(folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(folder);
    folder = parent;
    if (folder < 0 || ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) break;
  }
  if (folder >= 0) ::close(folder);
}

// A home with ordinary files and a chain of `levels` folders below "deep".
fs::path makeDeepHome(const ScratchFolder& home, int levels, const std::string& name = "d") {
  home.write("Documents/budget-notes.txt", "quarterly budget");
  home.write("Pictures/holiday.txt", "beach");
  return makeChain(home.folder("deep"), levels, name);
}


// The path components the watcher's folder test looked up while it opened over `root`.
std::uint64_t componentsResolvedWhileOpening(const fs::path& root) {
  const std::uint64_t before = resolvedPathComponents();
  const LiveWatcher live(root);
  EXPECT_TRUE(live.watcher.isWatching());
  return resolvedPathComponents() - before;
}

TEST(FileSystemWatcherDeepTest, openingOverAFolderTwiceAsDeepCostsAtMostTwiceAsMuch) {
  constexpr int kLevels = 400;
  const ScratchFolder shallow;
  const ScratchFolder deep;
  makeDeepHome(shallow, kLevels);
  makeDeepHome(deep, 2 * kLevels);
  const std::uint64_t shallowWork = componentsResolvedWhileOpening(shallow.path());
  const std::uint64_t deepWork = componentsResolvedWhileOpening(deep.path());
  EXPECT_LT(deepWork, 3 * shallowWork) << "at " << kLevels << " levels: " << shallowWork;
}

TEST(FileSystemWatcherDeepTest, watchesTheDeepFolderToItsBottom) {
  const ScratchFolder home;
  const fs::path bottom = makeDeepHome(home, 1000);
  LiveWatcher live(home.path());
  ASSERT_TRUE(live.watcher.isWatching());
  home.write(bottom.lexically_relative(home.path()) / "found-at-the-bottom.txt", "x");
  home.write("Documents/new-notes.txt", "y");
  EXPECT_TRUE(live.recorder.waitForPaths(
      {(bottom / "found-at-the-bottom.txt").string(), (home / "Documents/new-notes.txt").string()}));
}

// Past the longest path the system resolves (PATH_MAX), a folder cannot be named to the kernel
// and gets no watch; the watcher opens all the same and reports what happens above it.
TEST(FileSystemWatcherDeepTest, folderPastTheLongestPathOpensAndWatchesWhatItCanName) {
  const ScratchFolder home;
  const std::string name = "level";
  const int levels = PATH_MAX / static_cast<int>(name.size() + 1) + 100;
  const fs::path bottom = makeDeepHome(home, levels, name);
  struct Removal {
    fs::path top;
    std::string name;
    ~Removal() { removeChain(top, name); }
  } removal{home / "deep", name};
  ASSERT_GT(bottom.string().size(), static_cast<std::size_t>(PATH_MAX));
  LiveWatcher live(home.path());
  ASSERT_TRUE(live.watcher.isWatching());
  home.write("Documents/new-notes.txt", "y");
  EXPECT_TRUE(live.recorder.waitForPaths({(home / "Documents/new-notes.txt").string()}));
}

}  // namespace
}  // namespace mivora
