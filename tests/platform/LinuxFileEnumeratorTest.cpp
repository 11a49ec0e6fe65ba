#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/LinuxFileEnumerator.h"
#include "store/IndexerTestSupport.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using storetest::ScratchFolder;

constexpr double kMarch2025 = 1'741'000'000;

struct Listing {
  std::vector<std::string> paths;  // in walk order
  std::size_t mostOpenDescriptors = 0;
  bool incomplete = false;
};

std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

Listing walked(FileEnumerator& files, const fs::path& root, bool countDescriptors = false) {
  Listing listing;
  const std::unique_ptr<FileEnumerator::Walk> walk = files.walk(root.string());
  if (!walk) return listing;
  while (const FileEnumerator::Entry* entry = walk->next()) {
    listing.paths.push_back(entry->path);
    if (countDescriptors)
      listing.mostOpenDescriptors = std::max(listing.mostOpenDescriptors, openDescriptors());
  }
  listing.incomplete = walk->incomplete();
  return listing;
}

// What the walk must list: every visible entry, symbolic links included but not followed.
std::set<std::string> visibleEntries(const fs::path& root) {
  std::set<std::string> paths;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->path().filename().string().starts_with('.')) {
      it.disable_recursion_pending();
      continue;
    }
    paths.insert(it->path().string());
  }
  return paths;
}

// A chain of `depth` folders "level", each holding a file, a side folder with a file, a hidden
// file and (at `linkDepth`) a symbolic link back to the top.
fs::path deepTree(const storetest::ScratchFolder& scratch, int depth, int linkDepth) {
  fs::path folder = scratch.path() / "tree";
  for (int level = 0; level < depth; ++level) {
    folder /= "level";
    scratch.write(folder / "note.txt", "x");
    scratch.write(folder / "side" / "leaf.txt", "x");
    scratch.write(folder / ".hidden", "x");
    if (level == linkDepth) fs::create_directory_symlink(scratch.path() / "tree", folder / "up");
  }
  return scratch.path() / "tree";
}

// Opens folders as the system does, except that a folder of the given name fails with `error`.
LinuxFileEnumerator::FolderOpener failingAt(std::string name, int error) {
  return [name = std::move(name), error](int parent, const char* folder, int flags) {
    if (folder == name) {
      errno = error;
      return -1;
    }
    return ::openat(parent, folder, flags);
  };
}

std::optional<Date> birthOf(const fs::path& path) {
  struct statx status {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &status) != 0 ||
      !(status.stx_mask & STATX_BTIME)) {
    return std::nullopt;
  }
  return Date(std::chrono::duration_cast<Date::duration>(
      std::chrono::seconds(status.stx_btime.tv_sec) +
      std::chrono::nanoseconds(status.stx_btime.tv_nsec)));
}

// A file with a 2025 modification time, chmod'ed today: the chmod moved its inode change time,
// which neither date follows.
TEST(LinuxFileEnumeratorTest, createdAndAddedAreTheBirthTimeWhateverChangedTheInode) {
  const ScratchFolder scratch;
  const fs::path file = scratch.write("Documents/invoice.pdf", "%PDF");
  indexertest::setModified(file, kMarch2025);
  fs::permissions(file, fs::perms::owner_read, fs::perm_options::replace);
  const std::optional<Date> birth = birthOf(file);
  if (!birth) GTEST_SKIP() << "this file system keeps no birth time";

  const std::optional<FileValues> values = LinuxFileEnumerator().values(file.string());

  ASSERT_TRUE(values);
  EXPECT_EQ(values->modified, storetest::at(kMarch2025));
  EXPECT_EQ(values->created, birth);
  EXPECT_EQ(values->added, birth);
}

// procfs keeps an inode change time but no birth time.
TEST(LinuxFileEnumeratorTest, withoutABirthTimeCreatedAndAddedAreAbsent) {
  const fs::path withoutBirth = "/proc/version";
  if (birthOf(withoutBirth)) GTEST_SKIP() << "procfs reports a birth time here";

  const std::optional<FileValues> values = LinuxFileEnumerator().values(withoutBirth.string());

  ASSERT_TRUE(values);
  EXPECT_TRUE(values->modified);
  EXPECT_FALSE(values->created);
  EXPECT_FALSE(values->added) << "the inode change time never stands in";
}

// Deeper than the folders the walk keeps open, so it closes folders and opens them again on
// the way back: the same entries, each folder before its contents and every entry below a
// folder before the next entry outside it, the link not entered, and never more descriptors
// than the window.
TEST(LinuxFileEnumeratorTest, aWalkDeeperThanItsOpenFoldersListsEveryEntryOnceInTreeOrder) {
  const ScratchFolder scratch;
  const fs::path root = deepTree(scratch, /*depth=*/3 * LinuxFileEnumerator::kOpenFolders,
                                 /*linkDepth=*/50);
  LinuxFileEnumerator files;
  const std::size_t before = openDescriptors();

  const Listing listing = walked(files, root, /*countDescriptors=*/true);

  const std::set<std::string> expected = visibleEntries(root);
  EXPECT_EQ(std::set<std::string>(listing.paths.begin(), listing.paths.end()), expected);
  EXPECT_EQ(listing.paths.size(), expected.size()) << "each entry once";
  std::map<std::string, std::size_t> position;
  for (std::size_t i = 0; i < listing.paths.size(); ++i) position[listing.paths[i]] = i;
  for (std::size_t i = 0; i < listing.paths.size(); ++i) {
    const fs::path parent = fs::path(listing.paths[i]).parent_path();
    if (parent == root) continue;
    ASSERT_LT(position.at(parent.string()), i) << listing.paths[i];
    for (std::size_t between = position.at(parent.string()) + 1; between < i; ++between)
      ASSERT_TRUE(listing.paths[between].starts_with(parent.string() + "/")) << listing.paths[i];
  }
  EXPECT_LE(listing.mostOpenDescriptors, before + LinuxFileEnumerator::kOpenFolders + 1)
      << "the window, and /proc/self/fd's own listing";
  EXPECT_FALSE(listing.incomplete);
}

// Only a want of descriptors or memory makes a walk incomplete; either way the folder's
// contents are missing and the walk goes on with its siblings.
TEST(LinuxFileEnumeratorTest, aFolderThatCannotBeOpenedForWantOfResourcesMakesTheWalkIncomplete) {
  struct Case {
    int error;
    bool incomplete;
  };
  const Case cases[] = {{EMFILE, true}, {ENFILE, true}, {ENOMEM, true},
                        {EACCES, false}, {ENOENT, false}, {ELOOP, false}};
  const ScratchFolder scratch;
  scratch.write("root/a/blocked/inside.txt", "x");
  scratch.write("root/a/after.txt", "x");
  scratch.write("root/b/other.txt", "x");
  const fs::path root = scratch / "root";
  for (const Case& c : cases) {
    LinuxFileEnumerator files(failingAt("blocked", c.error));

    const Listing listing = walked(files, root);

    EXPECT_EQ(listing.incomplete, c.incomplete) << std::strerror(c.error);
    EXPECT_EQ(std::set<std::string>(listing.paths.begin(), listing.paths.end()),
              (std::set<std::string>{(root / "a").string(), (root / "a/blocked").string(),
                                     (root / "a/after.txt").string(), (root / "b").string(),
                                     (root / "b/other.txt").string()}))
        << std::strerror(c.error);
  }
}

}  // namespace
}  // namespace mivora
