#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/files/IndexQueryPath.h"
#include "core/model/CapabilityRegistry.h"
#include "core/model/MivoraCapability.h"
#include "core/model/MivoraQueryExecutor.h"
#include "files/FileQueryTestSupport.h"
#include "platform/HungStorage.h"
#include "platform/StorageJudge.h"
#include "runtime/FailureLines.h"

// A search of the index over shares that answer every call, slowly (a share over a slow link,
// against FUSE shares; skipped without /dev/fuse): the search answers in the executor's time
// with the shares' files and the local one, however many of the shares' files it lists.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using filequerytest::FixtureHome;
using filequerytest::kBaseInstant;

// The file source of a search, as the launcher asks it: the index's query behind the executor.
class IndexSource final : public MivoraCapability {
 public:
  IndexSource(std::shared_ptr<MivoraStore> store, std::shared_ptr<StorageJudge> judge)
      : query_(std::move(store), IndexPolicy::defaultPolicy(), FuzzyMatcher(), std::move(judge)) {}
  const std::string& id() const override { return id_; }
  const std::string& displayName() const override { return id_; }
  std::vector<SearchCandidate> fetchCandidates(std::string_view, const SearchIntent& intent,
                                               const CapabilitySlots&, const SearchContext&,
                                               std::stop_token stop) const override {
    return query_.candidates(intent, stop);
  }

 private:
  std::string id_ = "files_over_slow_shares";
  IndexQueryPath query_;
};

struct Share {
  std::string name;
  int callMilliseconds;
};

TEST(SearchOverSlowShares, listsTheSharesFilesAndTheLocalOneInEverySearch) {
  constexpr int kNotesPerShare = 300;
  FixtureHome fixture;
  const fs::path shown = fixture.base.folder / "shown";
  std::vector<IndexEntry> rows;
  std::vector<std::unique_ptr<platformtest::HungStorage>> mounted;
  // Names of one length match the request equally: the newest are listed first, the two
  // shares' notes in turn, and the local note after the newest 35 of each.
  int shareIndex = 0;
  for (const Share& share : {Share{"nas", 20}, Share{"far", 50}}) {
    const fs::path served = shown / share.name;
    fs::create_directories(served / "Docs");
    for (int note = 0; note < kNotesPerShare; ++note) {
      char name[32];
      std::snprintf(name, sizeof name, "Docs/tidefile-%03d.txt", note);
      std::ofstream(served / name) << "Tide table " << note << " of the bay\n";
      rows.push_back(storetest::entry(fixture.path(share.name + "/" + name), "Tide table",
                                      storetest::at(kBaseInstant + 2 * note + shareIndex)));
    }
    ++shareIndex;
    std::string whyNot;
    auto storage = platformtest::HungStorage::slowMirror(fixture.home() / share.name, served,
                                                         share.callMilliseconds, whyNot);
    if (!storage) GTEST_SKIP() << whyNot;
    mounted.push_back(std::move(storage));
  }
  rows.push_back(fixture.file("Documents/tidefile-own.txt", "Tide table of the harbour",
                              kBaseInstant + 2 * (kNotesPerShare - 35) - 0.5));
  fixture.index(rows);
  const std::string local = fixture.path("Documents/tidefile-own.txt");

  const auto judge = std::make_shared<StorageJudge>();
  CapabilityRegistry registry;
  registry.registerCapability(std::make_shared<IndexSource>(fixture.base.store, judge));
  const MivoraQueryExecutor executor(registry);
  const testenv::FailureLines log;
  for (int search = 0; search < 4; ++search) {
    SCOPED_TRACE("search " + std::to_string(search));
    const std::vector<SearchCandidate> found = executor.fetch(
        MivoraQueryPlan({.capabilityIDs = {"files_over_slow_shares"}, .terms = {"tidefile"}}),
        "tidefile", {});
    const auto listed = [&found](const std::string& part) {
      return std::ranges::count_if(found, [&part](const SearchCandidate& candidate) {
        return candidate.id().find(part) != std::string::npos;
      });
    };
    EXPECT_EQ(listed(local), 1) << "the local note";
    EXPECT_GT(listed(fixture.path("nas/Docs/")), 30) << "the notes of the share answering in 20 ms";
    EXPECT_GT(listed(fixture.path("far/Docs/")), 30) << "the notes of the share answering in 50 ms";
  }
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find("left out"), std::string::npos) << line;
    EXPECT_EQ(line.find("did not answer"), std::string::npos) << line;
  }
  EXPECT_FALSE(judge->anyWaiting()) << "a slow share is not judged not answering";
}

}  // namespace
}  // namespace mivora
