#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DamagedDatabase.h"
#include "files/ProviderTestSupport.h"

namespace mivora {
namespace {

using providertest::ProviderRig;
using testing::Contains;
using testing::HasSubstr;
using namespace std::chrono_literals;

std::vector<std::string> idsFound(FileCandidateProvider& provider, const std::string& word) {
  std::vector<std::string> ids;
  for (const SearchCandidate& candidate :
       provider.fetchCandidates(SearchIntent({.keywords = {word}})))
    ids.push_back(candidate.id());
  return ids;
}

TEST(FileCandidateProviderDamage, anIndexFoundDamagedStartsAfreshAndACrawlFindsFilesByNameAgain) {
  ProviderRig rig;
  rig.place.write("projects/zebra-notes.txt", "plans");
  const auto provider = rig.provider();
  provider->prepareIndex();
  ASSERT_THAT(idsFound(*provider, "zebra"), Contains(HasSubstr("zebra-notes.txt")));
  testenv::damageTable(rig.place.database, "files");

  EXPECT_TRUE(idsFound(*provider, "zebra").empty()) << "the query that meets the damage";
  EXPECT_EQ(provider->indexStore()->count(), 0) << "the index started afresh, empty";
  EXPECT_EQ(rig.crawler.crawls(), 1);
  ASSERT_EQ(rig.tasks.delays(), std::vector<std::chrono::milliseconds>{0ms})
      << "a crawl is asked for at once, from another thread";

  rig.tasks.runAll();

  EXPECT_EQ(rig.crawler.crawls(), 2);
  EXPECT_EQ(rig.crawler.storeOf(2), provider->indexStore().get());
  EXPECT_TRUE(provider->isIndexed());
  EXPECT_THAT(idsFound(*provider, "zebra"), Contains(HasSubstr("zebra-notes.txt")));
}

}  // namespace
}  // namespace mivora
