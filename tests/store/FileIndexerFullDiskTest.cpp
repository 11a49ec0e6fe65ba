#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/sqlite/FullDisk.h"
#include "core/store/FileIndexer.h"
#include "platform/SmallFileSystem.h"
#include "runtime/FailureLines.h"
#include "store/IndexerTestSupport.h"
#include "store/ScratchFolder.h"

// The file index on a real disk too small for it: the crawl stops writing before it takes the
// disk's last space, and the failure log says once, in words, which disk is full.
namespace mivora {
namespace {

namespace fs = std::filesystem;

// A little more than the space the crawl leaves free.
constexpr std::size_t kDiskBytes = FullDisk::kReserveBytes + 2 * 1024 * 1024;
constexpr int kNotes = 3000;

long linesHolding(const std::vector<std::string>& lines, const std::string& part) {
  return std::ranges::count_if(
      lines, [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

TEST(FileIndexerOnAFullDisk, theCrawlStopsWritingOnceTheDiskIsFullAndSaysSoOnce) {
  const storetest::ScratchFolder scratch;
  std::string whyNot;
  const auto disk = platformtest::SmallFileSystem::mount(scratch / "data", kDiskBytes, whyNot);
  if (!disk) GTEST_SKIP() << whyNot;
  const fs::path home = MivoraStore::canonical(scratch.folder("home").string());
  for (int note = 0; note < kNotes; ++note) {
    std::string text;
    for (int word = 0; word < 400; ++word) {
      text += "note" + std::to_string(note) + "word" + std::to_string(word) + ' ';
    }
    indexertest::writeFile(home / ("note-" + std::to_string(note) + ".txt"), text);
  }
  const testenv::FailureLines failures;
  const auto store = std::make_shared<MivoraStore>(scratch / "data/mivora-index.sqlite");
  const FileIndexer indexer(store, IndexPolicy::defaultPolicy(), home,
                            FileIndexer::Services::platformDefaults());

  const FileIndexer::Result first = indexer.crawl({home.string()}, {});
  EXPECT_LT(first.visited, kNotes) << "the crawl went on after the disk was full";
  EXPECT_EQ(first.removed, 0);
  const std::string fullDisk = "file index: the disk holding " + (scratch / "data").string() +
                               " is nearly full (";
  EXPECT_GE(fs::space(scratch / "data").available, 1024u * 1024u)
      << "the crawl took the disk's last space";
  EXPECT_EQ(linesHolding(failures.lines(), fullDisk), 1)
      << testing::PrintToString(failures.lines());
  EXPECT_EQ(linesHolding(failures.lines(), "SQLite code 13"), 0)
      << testing::PrintToString(failures.lines());

  // The next crawl tries once more, stops as soon, and the log already says why.
  const FileIndexer::Result second = indexer.crawl({home.string()}, {});
  EXPECT_LT(second.visited, kNotes);
  EXPECT_EQ(failures.lines().size(), 1u) << testing::PrintToString(failures.lines());
}

}  // namespace
}  // namespace mivora
