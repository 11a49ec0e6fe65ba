#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/files/FileCandidateProvider.h"
#include "files/FileQueryTestSupport.h"
#include "files/ProviderTestSupport.h"
#include "platform/Eventually.h"
#include "platform/HungStorage.h"
#include "platform/StorageJudge.h"
#include "platform/linux/LinuxFileEnumerator.h"
#include "store/IndexerTestSupport.h"

// Storage in the home that stopped answering (a FUSE folder that waits while a flag file
// exists) is asked about while it waits; once it answers, the running program lists the
// folders it passed over and reads the files left waiting, those changed meanwhile included.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using providertest::ProviderRig;

bool holds(const std::optional<std::string>& text, const std::string& words) {
  return text && text->find(words) != std::string::npos;
}

TEST(FileCandidateProviderWaitingStorage, whatWaitedIsListedAndReadOnceItAnswersWithoutARestart) {
  ProviderRig rig;
  const fs::path shown = rig.place.folder / "shown";
  const fs::path flag = rig.place.folder / "stalled";
  indexertest::writeFile(shown / "reports/summary.txt", "the first summary");
  indexertest::writeFile(shown / "reports/archive/plan.txt", "an archived harbour plan");
  std::string whyNot;
  const auto share = platformtest::HungStorage::mirror(
      rig.place.home / "share", shown, flag, {"reports/summary.txt", "reports/archive"}, whyNot);
  if (!share) GTEST_SKIP() << whyNot;
  indexertest::writeFile(flag, "stalled");
  const std::string summary = rig.place.path("share/reports/summary.txt");
  const std::string plan = rig.place.path("share/reports/archive/plan.txt");

  FileCandidateProvider::Environment environment = rig.environment();
  environment.crawler = nullptr;  // the indexer's own crawl
  const auto judge = std::make_shared<StorageJudge>();
  environment.indexing.storage = judge;
  environment.indexing.files = std::make_shared<LinuxFileEnumerator>(judge);
  FileCandidateProvider provider(std::nullopt, rig.place.database, std::nullopt, environment);
  provider.prepareIndex();
  EXPECT_TRUE(provider.indexStore()->record(summary)) << "found by its name";
  EXPECT_EQ(provider.extractedText(summary).value_or(""), "");
  EXPECT_FALSE(provider.indexStore()->record(plan));
  EXPECT_EQ(rig.tasks.delays(),
            std::vector<std::chrono::milliseconds>{FileCandidateProvider::kStorageLookInterval});

  rig.tasks.runAll();  // it still waits: it is asked about again later
  EXPECT_EQ(rig.tasks.held(), 1u);

  // Changed while it did not answer, then it answers.
  indexertest::writeFile(shown / "reports/summary.txt", "the second summary, of the harbour");
  fs::remove(flag);
  const bool read = platformtest::eventually(
      [&] {
        rig.tasks.runAll();
        return holds(provider.extractedText(summary), "second summary") &&
               holds(provider.extractedText(plan), "archived harbour plan");
      },
      120s);
  EXPECT_TRUE(read) << provider.extractedText(summary).value_or("(none)");
  EXPECT_FALSE(provider.indexStore()->waitingRead(summary));
}

// A search answered while it waits longer than any search here; one that waits on the share
// never answers (until the test lets the share answer).
std::optional<std::vector<SearchCandidate>> searchOrGiveUp(const FileCandidateProvider& provider,
                                                           const std::vector<std::string>& words,
                                                           const fs::path& flag) {
  auto search = std::async(std::launch::async, [&provider, words] {
    return provider.fetchCandidates(filequerytest::intentFor(words));
  });
  if (search.wait_for(60s) == std::future_status::ready) return search.get();
  std::error_code ignored;
  fs::remove(flag, ignored);
  search.wait();
  return std::nullopt;
}

bool lists(const std::vector<SearchCandidate>& found, const std::string& title) {
  return std::ranges::any_of(found, [&](const SearchCandidate& c) { return c.title() == title; });
}

// A share whose server went away as a whole (its root, lookups, attributes and reads wait),
// crawled while it answered: search after search lists its files by their names from the index
// without touching them, and the local files are still found.
TEST(FileCandidateProviderWaitingStorage, searchesMeetingAStoppedShareListItsFilesByName) {
  ProviderRig rig;
  const fs::path shown = rig.place.folder / "shown";
  const fs::path flag = rig.place.folder / "stalled";
  indexertest::writeFile(shown / "surveys/quayside-survey-2019.txt", "the survey of 2019");
  indexertest::writeFile(shown / "quayside-survey-2020.txt", "the survey of 2020");
  indexertest::writeFile(rig.place.home / "Documents/quayside-lease.txt", "the lease");
  std::string whyNot;
  const auto share = platformtest::HungStorage::mirror(rig.place.home / "share", shown, flag,
                                                       {"."}, whyNot, /*attributesWait=*/true);
  if (!share) GTEST_SKIP() << whyNot;
  struct Answering {
    fs::path flag;
    ~Answering() {
      std::error_code ignored;
      fs::remove(flag, ignored);
    }
  } answering{flag};

  FileCandidateProvider::Environment environment = rig.environment();
  environment.crawler = nullptr;  // the indexer's own crawl
  const auto judge = std::make_shared<StorageJudge>();
  environment.indexing.storage = judge;
  environment.indexing.files = std::make_shared<LinuxFileEnumerator>(judge);
  FileCandidateProvider provider(std::nullopt, rig.place.database, std::nullopt, environment);
  provider.prepareIndex();
  ASSERT_TRUE(provider.indexStore()->record(rig.place.path("share/quayside-survey-2020.txt")));

  indexertest::writeFile(flag, "stalled");
  for (int search = 0; search < 3; ++search) {
    SCOPED_TRACE("search " + std::to_string(search + 1));
    const auto found = searchOrGiveUp(provider, {"quayside"}, flag);
    ASSERT_TRUE(found) << "the search waited on the share";
    EXPECT_TRUE(lists(*found, "quayside-survey-2019.txt"));
    EXPECT_TRUE(lists(*found, "quayside-survey-2020.txt"));
    EXPECT_TRUE(lists(*found, "quayside-lease.txt"));
  }
  const auto local = searchOrGiveUp(provider, {"lease"}, flag);
  ASSERT_TRUE(local) << "the search waited on the share";
  EXPECT_TRUE(lists(*local, "quayside-lease.txt"));
}

}  // namespace
}  // namespace mivora
