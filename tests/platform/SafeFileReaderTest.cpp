#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "NamedRows.h"
#include "platform/SafeFileReader.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using storetest::ScratchFolder;

struct ReadCase {
  const char* name;
  // Makes the thing to read inside the folder and returns its path.
  std::function<fs::path(const ScratchFolder&)> make;
  std::size_t maxBytes;
  std::optional<std::string> expected;
};

const ReadCase kReadCases[] = {
    {"regularFileWhole", [](const ScratchFolder& f) { return f.write("a.txt", "hello"); }, 100,
     "hello"},
    {"regularFileCutToLimit", [](const ScratchFolder& f) { return f.write("a.txt", "hello"); }, 3,
     "hel"},
    {"emptyFileGivesEmptyText", [](const ScratchFolder& f) { return f.write("a.txt", ""); }, 100,
     ""},
    {"missingFileGivesNothing", [](const ScratchFolder& f) { return f / "absent.txt"; }, 100,
     std::nullopt},
    {"folderGivesNothing", [](const ScratchFolder& f) { return f.folder("sub"); }, 100,
     std::nullopt},
    {"symbolicLinkIsNotFollowed",
     [](const ScratchFolder& f) {
       const fs::path target = f.write("secret/key.txt", "private");
       fs::create_symlink(target, f / "link.txt");
       return f / "link.txt";
     },
     100, std::nullopt},
    {"fifoGivesNothingWithoutHanging",
     [](const ScratchFolder& f) {
       const fs::path fifo = f / "pipe";
       mkfifo(fifo.c_str(), 0600);
       return fifo;
     },
     100, std::nullopt},
};

class SafeFileReaderTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SafeFileReaderTest, readsOnlyRegularFilesUpToTheLimit) {
  const ScratchFolder folder;
  const fs::path path = GetParam().make(folder);
  EXPECT_EQ(readRegularFile(path, GetParam().maxBytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SafeFileReaderTest, ::testing::ValuesIn(kReadCases),
                         rowName);

TEST(SafeFileReaderWholeTest, fileLargerThanTheCapIsNotReadAtAll) {
  const ScratchFolder folder;
  const fs::path path = folder.write("manifest.json", "0123456789");
  EXPECT_EQ(readWholeRegularFile(path, 10), "0123456789");
  EXPECT_EQ(readWholeRegularFile(path, 9), std::nullopt);
}

std::optional<std::string> lastLines(const fs::path& path, std::size_t maxBytes) {
  const auto bytes = readLastLines(path, maxBytes);
  if (!bytes) return std::nullopt;
  return std::string(bytes->text());
}

TEST(SafeFileReaderLastLinesTest, keepsTheWholeLinesAtTheEndOfALargerFile) {
  const ScratchFolder folder;
  // "first line\n" ends at byte 10, "second\n" at 17, "third\n" at 23.
  const fs::path path = folder.write("history", "first line\nsecond\nthird\n");
  const std::vector<std::pair<std::size_t, std::string>> cases = {
      {100, "first line\nsecond\nthird\n"}, {24, "first line\nsecond\nthird\n"},
      {13, "second\nthird\n"}, {10, "third\n"}, {6, "third\n"}, {5, ""}};
  for (const auto& [maxBytes, expected] : cases) {
    EXPECT_EQ(lastLines(path, maxBytes), expected) << maxBytes;
  }
}

TEST(SafeFileReaderLastLinesTest, followsLinksButReadsOnlyRegularFiles) {
  const ScratchFolder folder;
  const fs::path target = folder.write("dotfiles/history", "ls\n");
  fs::create_symlink(target, folder / "link");
  const fs::path fifo = folder / "pipe";
  mkfifo(fifo.c_str(), 0600);

  EXPECT_EQ(lastLines(folder / "link", 100), "ls\n");
  EXPECT_EQ(lastLines(fifo, 100), std::nullopt);
  EXPECT_EQ(lastLines("/dev/zero", 100), std::nullopt);
  EXPECT_EQ(lastLines(folder.folder("sub"), 100), std::nullopt);
}

}  // namespace
}  // namespace mivora
