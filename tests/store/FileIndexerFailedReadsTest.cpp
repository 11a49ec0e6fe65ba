#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/store/FileIndexer.h"
#include "platform/OddPdfs.h"
#include "platform/linux/DocumentReaders.h"
#include "platform/linux/HelperDocumentText.h"
#include "platform/linux/PipeWorkerLauncher.h"
#include "runtime/FailureLines.h"
#include "store/IndexerTestSupport.h"

// A document whose reader failed on it (here, one whose font's CMap names itself, which sends
// poppler into endless recursion) is indexed by its name and recorded in the index with its
// size and modification time: later crawls, refreshes and starts do not read it again until it
// changes.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using indexertest::TemporaryHome;

std::unique_ptr<DocumentReaders> freshReaders() {
  return std::make_unique<DocumentReaders>(
      DocumentReaders::Options{.program = fs::path(MIVORA_DOCUMENT_READER_PATH),
                               .launcher = std::make_shared<PipeWorkerLauncher>()});
}

int linesNaming(const testenv::FailureLines& log, const std::string& path) {
  int count = 0;
  for (const std::string& line : log.lines()) count += line.find(path) != std::string::npos;
  return count;
}

TEST(FileIndexerFailedReads, aDocumentItsReaderFailedOnIsFoundByNameAndNotReadAgainUntilItChanges) {
  TemporaryHome home;
  pdftest::writeOddPdfs(home.home / "Documents", {"cmap-loop"});
  indexertest::copyFixture("REPORT.PDF", home.home / "Documents/REPORT.PDF");
  indexertest::copyFixture("memo.rtf", home.home / "Documents/memo.rtf");
  const std::string odd = home.path("Documents/cmap-loop.pdf");
  const testenv::FailureLines log;

  auto readers = freshReaders();
  home.services.documents = std::make_shared<HelperDocumentText>(*readers);
  const FileIndexer::Result first = home.crawl();
  EXPECT_EQ(first.extracted, 3);
  EXPECT_TRUE(home.store->record(odd));
  EXPECT_FALSE(home.store->content(odd));
  EXPECT_NE(home.store->content(home.path("Documents/REPORT.PDF")), std::nullopt);
  const std::optional<FailedRead> recorded = home.store->failedRead(odd);
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->sizeBytes, fs::file_size(odd));
  EXPECT_EQ(readers->documentsFailed(), 1);
  EXPECT_EQ(linesNaming(log, odd), 1);

  // A later start, with other sensitive patterns so that every file counts as changed: the
  // others are read again, the failed one is not even handed to a helper.
  home.store = std::make_shared<MivoraStore>(home.folder / "mivora-index.sqlite");
  readers = freshReaders();
  home.services.documents = std::make_shared<HelperDocumentText>(*readers);
  IndexPolicy otherPatterns = IndexPolicy::defaultPolicy();
  otherPatterns.sensitivePatterns.push_back("*.vault");
  const FileIndexer::Result second = home.crawl(otherPatterns);
  EXPECT_EQ(second.extracted, 2);
  EXPECT_EQ(readers->documentsFailed(), 0);
  EXPECT_TRUE(home.store->failedRead(odd));
  home.indexer(otherPatterns).refresh(odd, std::nullopt);
  EXPECT_EQ(readers->documentsFailed(), 0);
  EXPECT_TRUE(home.store->record(odd));
  EXPECT_EQ(linesNaming(log, odd), 1);

  // Changed, it is read again.
  indexertest::setModified(odd, 1'700'000'000);
  home.indexer(otherPatterns).refresh(odd, std::nullopt);
  EXPECT_EQ(readers->documentsFailed(), 1);
  EXPECT_EQ(linesNaming(log, odd), 2);

  // Gone from the index, its failure goes with it.
  fs::remove(odd);
  home.indexer(otherPatterns).refresh(odd, std::nullopt);
  EXPECT_FALSE(home.store->failedRead(odd));
}

}  // namespace
}  // namespace mivora
