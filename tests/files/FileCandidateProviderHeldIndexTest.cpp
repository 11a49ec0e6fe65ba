#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/FailureReport.h"
#include "files/ProviderTestSupport.h"
#include "platform/Eventually.h"
#include "platform/linux/LinuxFileEnumerator.h"
#include "runtime/FailureLines.h"
#include "store/HeldDatabase.h"

// The file index beside another process that holds its database (a database tool in a
// transaction, a backup, a second Orvanta): a crawl whose writes fail removes no row, counts as
// not done, and is done again, after growing pauses, until it completes.

namespace mivora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platformtest::eventually;
using providertest::ProviderRig;
using storetest::HeldDatabase;

constexpr int kIndexedFiles = 510;
constexpr int kNewFiles = 20;
// Part of the line that tells of writes to the index to be done again.
constexpr const char* kRetryLine = "to the index (another process held the database";

long linesHolding(const std::vector<std::string>& lines, const std::string& part) {
  return std::ranges::count_if(
      lines, [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

std::uint64_t fileIndexFailures() {
  const FailureReport::Counts counts = FailureReport::shared().counts();
  const auto found = counts.find("file index");
  return found == counts.end() ? 0 : found->second;
}

// The Linux walk; a walk armed by `holdNextWalk` runs while another process holds the index
// database, and at its end waits until a write of the crawl has failed, then lets go: what the
// crawl writes after its walk (its last batch, its sweep) would go through.
class HoldingEnumerator final : public FileEnumerator {
 public:
  explicit HoldingEnumerator(fs::path database) : database_(std::move(database)) {}

  void holdNextWalk() { armed_ = true; }
  // Whether every armed walk held the database and saw a write fail before it let go.
  bool heldAsArmed() const { return heldAsArmed_; }

  std::unique_ptr<Walk> walk(const std::string& root) override {
    auto inner = linux_.walk(root);
    if (!inner || !armed_.exchange(false)) return inner;
    auto holder = std::make_unique<HeldDatabase>(database_);
    if (!holder->held()) heldAsArmed_ = false;
    return std::make_unique<HoldingWalk>(std::move(inner), std::move(holder), *this);
  }
  std::optional<FileValues> values(std::string_view path) override { return linux_.values(path); }

 private:
  class HoldingWalk final : public Walk {
   public:
    HoldingWalk(std::unique_ptr<Walk> inner, std::unique_ptr<HeldDatabase> holder,
                HoldingEnumerator& owner)
        : inner_(std::move(inner)), holder_(std::move(holder)), owner_(owner) {}
    const FileEnumerator::Entry* next() override {
      const FileEnumerator::Entry* entry = inner_->next();
      if (entry == nullptr && holder_) {
        if (!eventually([&] { return fileIndexFailures() > failuresBefore_; }, 60s))
          owner_.heldAsArmed_ = false;
        holder_.reset();  // lets go
      }
      return entry;
    }
    void skipDescendants() override { inner_->skipDescendants(); }
    bool incomplete() const override { return inner_->incomplete(); }

   private:
    std::unique_ptr<Walk> inner_;
    std::unique_ptr<HeldDatabase> holder_;
    HoldingEnumerator& owner_;
    const std::uint64_t failuresBefore_ = fileIndexFailures();
  };

  LinuxFileEnumerator linux_;
  const fs::path database_;
  std::atomic<bool> armed_ = false;
  std::atomic<bool> heldAsArmed_ = true;
};

TEST(FileCandidateProviderHeldIndex, aCrawlWhoseWritesFailedRemovesNothingAndIsDoneAgain) {
  ProviderRig rig;
  for (int i = 0; i < kIndexedFiles; ++i)
    rig.place.write("notes/note-" + std::to_string(i) + ".txt", "kept " + std::to_string(i));
  auto enumerator = std::make_shared<HoldingEnumerator>(rig.place.database);
  FileCandidateProvider::Environment environment = rig.environment();
  environment.indexing.files = enumerator;
  const auto provider =
      std::make_unique<FileCandidateProvider>(std::nullopt, rig.place.database, std::nullopt,
                                              std::move(environment));
  provider->prepareIndex();
  const std::int64_t indexed = provider->indexStore()->count();
  ASSERT_GE(indexed, kIndexedFiles);
  for (int i = 0; i < kNewFiles; ++i)
    rig.place.write("new/fresh-" + std::to_string(i) + ".txt", "new");
  const testenv::FailureLines failures;

  // A crawl while another process holds the database: its first batch fails.
  enumerator->holdNextWalk();
  provider->rebuild();
  ASSERT_TRUE(enumerator->heldAsArmed());
  EXPECT_EQ(provider->indexStore()->count(), indexed) << "no row goes with a crawl that failed";
  EXPECT_EQ(rig.tasks.delays(), std::vector<std::chrono::milliseconds>{2s})
      << "the crawl is tried again after a pause";

  // Tried again while the database is still held: the pause grows.
  enumerator->holdNextWalk();
  rig.tasks.runAll();
  ASSERT_TRUE(enumerator->heldAsArmed());
  EXPECT_EQ(rig.crawler.crawls(), 3);
  EXPECT_EQ(provider->indexStore()->count(), indexed);
  EXPECT_EQ(rig.tasks.delays(), (std::vector<std::chrono::milliseconds>{2s, 4s}));
  EXPECT_EQ(linesHolding(failures.lines(), kRetryLine), 1)
      << "said once per hold: " << testing::PrintToString(failures.lines());

  // A failed crawl counts as not done: showing the panel crawls at once, and now it writes.
  provider->prepareIndex();
  EXPECT_EQ(rig.crawler.crawls(), 4);
  EXPECT_EQ(provider->indexStore()->count(), indexed + kNewFiles + 1) << "the new files and folder";
  rig.tasks.runAll();
  EXPECT_EQ(rig.crawler.crawls(), 4) << "a completed crawl leaves nothing to try again";
  EXPECT_EQ(rig.tasks.held(), 0u);

  // The next hold is told again.
  enumerator->holdNextWalk();
  provider->rebuild();
  ASSERT_TRUE(enumerator->heldAsArmed());
  EXPECT_EQ(linesHolding(failures.lines(), kRetryLine), 2) << testing::PrintToString(failures.lines());
}

// Changes kept while the index is held are bounded as a batch is: past the cap they give way
// to a full crawl, done once the index takes writes.
TEST(FileCandidateProviderHeldIndex, changesKeptPastTheCapBringAFullCrawlInstead) {
  ProviderRig rig;
  const auto provider = rig.provider();
  provider->prepareIndex();
  const auto missing = [&](std::size_t from, std::size_t count) {
    std::vector<std::string> paths;
    for (std::size_t i = from; i < from + count; ++i)
      paths.push_back(rig.place.path("Documents/gone-" + std::to_string(i) + ".txt"));
    return paths;
  };
  HeldDatabase holder(rig.place.database);
  ASSERT_TRUE(holder.held());
  const std::size_t cap = FileCandidateProvider::kFullCrawlThreshold;
  rig.watcher.deliver(missing(0, cap - 1));
  rig.tasks.runAll();  // the batch, applied path by path: its writes fail
  rig.watcher.deliver(missing(cap - 1, 1));
  rig.tasks.runAll();  // the kept ones tried again, and the new one: all fail
  EXPECT_EQ(rig.crawler.crawls(), 1);

  holder.release();
  rig.tasks.runAll();
  EXPECT_EQ(rig.crawler.crawls(), 2) << "the kept changes, past the cap, bring a crawl";
}

// Held for a while as a user meets it, with the program's own pauses: every row stays, and the
// files new since the last crawl are indexed within a minute after the hold ends.
TEST(FileCandidateProviderHeldForAWhile, everyRowStaysAndNewFilesComeWithinAMinuteOfTheEnd) {
  for (const std::chrono::seconds hold : {12s, 60s}) {
    SCOPED_TRACE("held for " + std::to_string(hold.count()) + " s");
    ProviderRig rig;
    for (int i = 0; i < kIndexedFiles; ++i)
      rig.place.write("notes/note-" + std::to_string(i) + ".txt", "kept " + std::to_string(i));
    FileCandidateProvider::Environment environment = rig.environment();
    environment.crawler = nullptr;  // the program's crawl
    environment.defer = nullptr;    // and its pauses, on the clock
    const auto provider =
        std::make_unique<FileCandidateProvider>(std::nullopt, rig.place.database, std::nullopt,
                                                std::move(environment));
    provider->prepareIndex();
    const std::int64_t indexed = provider->indexStore()->count();
    ASSERT_GE(indexed, kIndexedFiles);
    for (int i = 0; i < kNewFiles; ++i)
      rig.place.write("new/fresh-" + std::to_string(i) + ".txt", "new");

    HeldDatabase holder(rig.place.database, hold);
    ASSERT_TRUE(holder.held());
    provider->rebuild();  // a start's crawl, while the database is held
    std::int64_t fewest = indexed;
    const auto count = [&] {
      const std::int64_t rows = provider->indexStore()->count();
      fewest = std::min(fewest, rows);
      return rows;
    };
    ASSERT_TRUE(eventually([&] { return count() >= 0 && holder.ended(); }, hold + 60s));
    EXPECT_TRUE(eventually([&] { return count() == indexed + kNewFiles + 1; }, 60s))
        << "rows: " << count() << " of " << indexed + kNewFiles + 1;
    EXPECT_EQ(fewest, indexed) << "no row went meanwhile";
  }
}

// Files written and deleted while another process holds the index, as the real watcher sees
// them: the changes whose writes failed are kept and written once the database is free.
TEST(FileCandidateProviderHeldWhileWatching, changesSeenDuringAHoldReachTheIndexWithinAMinute) {
  constexpr int kChanged = 5;
  constexpr std::chrono::seconds kHold = 11s;
  ProviderRig rig;
  const auto oldFile = [&](int i) { return rig.place.path("Documents/old-" + std::to_string(i) + ".txt"); };
  const auto newFile = [&](int i) { return rig.place.path("Documents/new-" + std::to_string(i) + ".txt"); };
  for (int i = 0; i < kChanged; ++i) rig.place.write("Documents/old-" + std::to_string(i) + ".txt");
  FileCandidateProvider::Environment environment = rig.environment();
  environment.crawler = nullptr;      // the program's crawl,
  environment.defer = nullptr;        // its pauses, on the clock,
  environment.makeWatcher = nullptr;  // and its watcher
  const auto provider =
      std::make_unique<FileCandidateProvider>(std::nullopt, rig.place.database, std::nullopt,
                                              std::move(environment));
  provider->prepareIndex();
  const auto indexed = [&](const std::string& path) {
    return provider->indexStore()->record(path).has_value();
  };
  for (int i = 0; i < kChanged; ++i) ASSERT_TRUE(indexed(oldFile(i)));
  const testenv::FailureLines failures;

  const auto holdStarted = std::chrono::steady_clock::now();
  HeldDatabase holder(rig.place.database);
  ASSERT_TRUE(holder.held());
  const std::uint64_t failuresBefore = fileIndexFailures();
  for (int i = 0; i < kChanged; ++i) {
    rig.place.write("Documents/new-" + std::to_string(i) + ".txt", "written while held");
    fs::remove(oldFile(i));
  }
  // Held until the changes met the hold, and for the hold's whole length.
  ASSERT_TRUE(eventually([&] { return fileIndexFailures() > failuresBefore; }, 60s))
      << "the changes were not written while the index was held";
  ASSERT_TRUE(eventually([&] { return std::chrono::steady_clock::now() >= holdStarted + kHold; },
                         kHold));
  holder.release();

  const auto changesIn = [&] {
    for (int i = 0; i < kChanged; ++i) {
      if (!indexed(newFile(i)) || indexed(oldFile(i))) return false;
    }
    return true;
  };
  EXPECT_TRUE(eventually(changesIn, 60s)) << "the changes seen during the hold are lost";
  EXPECT_EQ(linesHolding(failures.lines(), kRetryLine), 1)
      << "once per hold: " << testing::PrintToString(failures.lines());
}

}  // namespace
}  // namespace mivora
