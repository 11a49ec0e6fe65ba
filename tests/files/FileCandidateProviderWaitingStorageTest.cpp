#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "core/files/FileCandidateProvider.h"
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

}  // namespace
}  // namespace mivora
