#include <gtest/gtest.h>

#include "core/files/FileSearchCapability.h"
#include "core/model/StandInCapability.h"
#include "files/ProviderTestSupport.h"

namespace mivora {
namespace {

using providertest::ProviderRig;

std::vector<std::string> idsOf(const std::vector<SearchCandidate>& candidates) {
  std::vector<std::string> ids;
  for (const SearchCandidate& candidate : candidates) ids.push_back(candidate.id());
  return ids;
}

class FileSearchCapabilityTest : public ::testing::Test {
 protected:
  FileSearchCapability capability(bool filesEnabled) {
    rig.settings->setFilesEnabled(filesEnabled);
    return FileSearchCapability(
        [this]() -> FileCandidateProvider& {
          ++providerUses;
          if (!provider) provider = rig.provider();
          return *provider;
        },
        [this] { return rig.settings; });
  }

  ProviderRig rig;
  std::unique_ptr<FileCandidateProvider> provider;
  int providerUses = 0;
  const SearchIntent intent = SearchIntent({.keywords = {"invoice"}, .rawQuery = "invoice"});
};

TEST_F(FileSearchCapabilityTest, answersWithTheProvidersCandidatesWhateverTheQueryTextAndSlots) {
  rig.place.write("Documents/invoice-march.txt");
  const FileSearchCapability files = capability(/*filesEnabled=*/true);

  const auto first = files.fetchCandidates("invoice", intent, {}, {}, {});
  const auto second =
      files.fetchCandidates("something else", intent, {{"target", "x"}}, {}, {});

  EXPECT_EQ(files.id(), "file_search");
  EXPECT_EQ(files.displayName(), "Files & Folders");
  EXPECT_EQ(idsOf(first), (std::vector<std::string>{rig.place.path("Documents/invoice-march.txt")}));
  EXPECT_EQ(idsOf(second), idsOf(first));
  EXPECT_EQ(idsOf(first), idsOf(provider->fetchCandidates(intent)));
}

TEST_F(FileSearchCapabilityTest, filesSwitchedOffAnswerNothingWithoutReachingTheProvider) {
  rig.place.write("Documents/invoice-march.txt");
  const FileSearchCapability files = capability(/*filesEnabled=*/false);

  EXPECT_TRUE(files.fetchCandidates("invoice", intent, {}, {}, {}).empty());
  EXPECT_EQ(providerUses, 0);
  EXPECT_EQ(rig.crawler.crawls(), 0);
}

TEST_F(FileSearchCapabilityTest, registrationTakesTheStandInsPlace) {
  CapabilityRegistry registry;
  const std::vector<std::shared_ptr<const MivoraCapability>> before = registry.allCapabilities();

  registerFileSearchCapability(
      registry,
      [this]() -> FileCandidateProvider& {
        if (!provider) provider = rig.provider();
        return *provider;
      },
      [this] { return rig.settings; });

  const auto after = registry.allCapabilities();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[4]->id(), "file_search");
  EXPECT_NE(dynamic_cast<const FileSearchCapability*>(after[4].get()), nullptr);
  EXPECT_EQ(dynamic_cast<const StandInCapability*>(before[4].get()) != nullptr, true);
}

}  // namespace
}  // namespace mivora
