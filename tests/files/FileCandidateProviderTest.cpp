#include <gtest/gtest.h>

#include <thread>

#include "core/files/FallbackScan.h"
#include "core/files/IndexQueryPath.h"
#include "files/ProviderTestSupport.h"
#include "store/StoreTestSupport.h"

namespace mivora {
namespace {

using providertest::ProviderRig;
using providertest::ScriptedCrawler;
using namespace std::chrono_literals;

SearchIntent keywordIntent(std::vector<std::string> keywords) {
  return SearchIntent({.keywords = std::move(keywords)});
}

std::vector<std::string> idsOf(const std::vector<SearchCandidate>& candidates) {
  std::vector<std::string> ids;
  for (const SearchCandidate& candidate : candidates) ids.push_back(candidate.id());
  return ids;
}

std::vector<std::string> scanned(const ProviderRig& rig, const SearchIntent& intent) {
  const FileIndexer::Services indexing = FileIndexer::Services::platformDefaults();
  return idsOf(FallbackScan(rig.place.home, IndexPolicy::fromSettings(*rig.settings),
                            {.files = indexing.files, .provenance = indexing.provenance})
                   .fallbackScan(intent));
}

std::vector<std::string> queried(const ProviderRig& rig, std::shared_ptr<MivoraStore> store,
                                 const SearchIntent& intent) {
  return idsOf(IndexQueryPath(std::move(store), IndexPolicy::fromSettings(*rig.settings))
                   .candidates(intent));
}

TEST(FileCandidateProvider, anIndexFromAnEarlierRunAnswersBeforeTheFirstCrawlEnds) {
  ProviderRig rig;
  {
    MivoraStore earlier(rig.place.database);
    earlier.upsert({storetest::entry("/elsewhere/a.txt"), storetest::entry("/elsewhere/b.txt")},
                   earlier.nextGeneration());
  }
  const std::string legacyCache = (rig.place.folder / "file-index-cache.plist").string();
  std::ofstream(legacyCache) << "old";
  const auto provider = rig.provider();
  rig.crawler.hold(1);

  std::jthread preparing([&] { provider->prepareIndex(); });
  ASSERT_TRUE(rig.crawler.waitForCrawl(1));
  EXPECT_TRUE(provider->isIndexed());
  EXPECT_EQ(provider->indexedEntryCount(), 2);
  EXPECT_FALSE(std::filesystem::exists(legacyCache));
  rig.crawler.release(1);
}

TEST(FileCandidateProvider, aNewIndexAnswersByTheFolderScanUntilItsFirstCrawlEnds) {
  ProviderRig rig;
  rig.place.write("Documents/invoice-march.txt", "quarterly invoice");
  rig.place.write("Downloads/invoice-april.txt", "another invoice");
  const auto provider = rig.provider();
  const SearchIntent intent = keywordIntent({"invoice"});
  rig.crawler.hold(1);

  std::jthread preparing([&] { provider->prepareIndex(); });
  ASSERT_TRUE(rig.crawler.waitForCrawl(1));
  EXPECT_FALSE(provider->isIndexed());
  EXPECT_EQ(idsOf(provider->fetchCandidates(intent)), scanned(rig, intent));
  EXPECT_FALSE(scanned(rig, intent).empty());
  EXPECT_TRUE(provider->recentFiles(5).empty()) << "recent files come only from the index";
  rig.crawler.release(1);
  preparing.join();

  EXPECT_TRUE(provider->isIndexed());
  EXPECT_EQ(provider->indexedEntryCount(), provider->indexStore()->count());
  const std::vector<std::string> answered = idsOf(provider->fetchCandidates(intent));
  EXPECT_EQ(answered, queried(rig, provider->indexStore(), intent));
  EXPECT_EQ(answered.size(), 2u);
}

TEST(FileCandidateProvider, preparationCrawlsAgainOnlyOnceTheLastCrawlIsOlderThanTheThrottle) {
  struct Row {
    const char* name;
    bool withWatcher;
    std::chrono::seconds later;
    int crawls;
  };
  const std::vector<Row> rows = {
      {"with a watcher, ten minutes later", true, 10min, 1},
      {"with a watcher, six hours later", true, 6h, 1},
      {"with a watcher, six hours and a second later", true, 6h + 1s, 2},
      {"without a watcher, a minute later", false, 60s, 1},
      {"without a watcher, a minute and a second later", false, 61s, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProviderRig rig(/*makesWatcher=*/row.withWatcher);
    const auto provider = rig.provider();
    provider->prepareIndex();
    ASSERT_EQ(rig.crawler.crawls(), 1);
    rig.clock->advance(row.later);
    provider->prepareIndex();
    EXPECT_EQ(rig.crawler.crawls(), row.crawls);
  }
}

TEST(FileCandidateProvider, rebuildDuringACrawlRunsExactlyOneMoreCrawlWhenItEnds) {
  ProviderRig rig;
  const auto provider = rig.provider();
  rig.crawler.hold(1);

  std::jthread preparing([&] { provider->prepareIndex(); });
  ASSERT_TRUE(rig.crawler.waitForCrawl(1));
  provider->prepareIndex();  // returns at once: the crawl is running
  provider->rebuild();
  provider->rebuild();
  EXPECT_EQ(rig.crawler.crawls(), 1);
  rig.crawler.release(1);
  preparing.join();  // the caller that started the crawl also waits for the rebuild

  EXPECT_EQ(rig.crawler.crawls(), 2);
  provider->prepareIndex();
  EXPECT_EQ(rig.crawler.crawls(), 2) << "the rebuilt index is fresh";
  provider->rebuild();
  EXPECT_EQ(rig.crawler.crawls(), 3) << "a rebuild without a running crawl crawls at once";
}

TEST(FileCandidateProvider, clearAndRebuildStopsTheRunningCrawlAndCrawlsOnceIntoANewStore) {
  ProviderRig rig;
  rig.place.write("Documents/report.txt", "quarterly numbers");
  const auto provider = rig.provider();
  provider->prepareIndex();
  const std::int64_t firstExtracted = provider->lastBuildExtractedCount();
  const std::shared_ptr<MivoraStore> old = provider->indexStore();
  old->upsert({storetest::entry("/elsewhere/ghost.txt")}, old->nextGeneration());
  rig.crawler.hold(2);
  rig.crawler.hold(3);

  std::jthread rebuilding([&] { provider->rebuild(); });
  ASSERT_TRUE(rig.crawler.waitForCrawl(2));
  std::jthread clearing([&] { provider->clearExtractedTextAndRebuild(); });
  ASSERT_TRUE(rig.crawler.waitForCrawl(3));

  EXPECT_TRUE(rig.crawler.wasStopped(2));
  EXPECT_FALSE(provider->isIndexed());
  EXPECT_EQ(provider->indexedEntryCount(), 0);
  EXPECT_EQ(provider->lastBuildExtractedCount(), firstExtracted) << "the stopped crawl records nothing";
  const SearchIntent intent = keywordIntent({"report"});
  EXPECT_EQ(idsOf(provider->fetchCandidates(intent)), scanned(rig, intent));
  const std::shared_ptr<MivoraStore> fresh = provider->indexStore();
  EXPECT_NE(fresh, old);
  EXPECT_EQ(rig.crawler.storeOf(3), fresh.get());
  EXPECT_TRUE(old->isClosed());
  EXPECT_EQ(old->count(), 0);
  old->upsert({storetest::entry("/elsewhere/late.txt")}, old->nextGeneration());
  EXPECT_EQ(fresh->count(), 0);

  rig.crawler.release(3);
  clearing.join();
  rebuilding.join();
  EXPECT_EQ(rig.crawler.crawls(), 3);
  EXPECT_TRUE(provider->isIndexed());
  EXPECT_NE(provider->lastBuildExtractedCount(), ScriptedCrawler::kStoppedExtracted);
  EXPECT_TRUE(fresh->record(rig.place.path("Documents/report.txt")));
  EXPECT_FALSE(fresh->record("/elsewhere/ghost.txt")) << "nothing of the old index remains";
  EXPECT_FALSE(fresh->record("/elsewhere/late.txt"));
  EXPECT_EQ(provider->indexedEntryCount(), fresh->count());
}

TEST(FileCandidateProvider, anIndexInMemoryIsEmptiedInPlaceByClearAndRebuild) {
  ProviderRig rig;
  rig.place.write("Documents/report.txt");
  const auto provider = std::make_unique<FileCandidateProvider>(
      std::nullopt, std::nullopt, std::nullopt, rig.environment());
  provider->prepareIndex();
  const std::shared_ptr<MivoraStore> store = provider->indexStore();
  store->upsert({storetest::entry("/elsewhere/ghost.txt")}, store->nextGeneration());

  provider->clearExtractedTextAndRebuild();

  EXPECT_EQ(provider->indexStore(), store);
  EXPECT_FALSE(store->isClosed());
  EXPECT_FALSE(store->record("/elsewhere/ghost.txt"));
  EXPECT_TRUE(store->record(rig.place.path("Documents/report.txt")));
  EXPECT_EQ(rig.crawler.crawls(), 2);
  EXPECT_EQ(provider->cacheSizeBytes(), 0);
}

TEST(FileCandidateProvider, pausedIndexingNeitherCrawlsNorLetsAnEarlierIndexAnswer) {
  ProviderRig rig;
  {
    MivoraStore earlier(rig.place.database);
    earlier.upsert({storetest::entry("/elsewhere/a.txt")}, earlier.nextGeneration());
  }
  const std::string legacyCache = (rig.place.folder / "file-index-cache.plist").string();
  std::ofstream(legacyCache) << "old";
  rig.settings->setIndexingPaused(true);
  const auto provider = rig.provider();

  provider->prepareIndex();
  provider->rebuild();

  EXPECT_EQ(rig.crawler.crawls(), 0);
  EXPECT_FALSE(provider->isIndexed());
  EXPECT_EQ(provider->indexedEntryCount(), 0);
  EXPECT_TRUE(std::filesystem::exists(legacyCache));
}

TEST(FileCandidateProvider, destroyingTheProviderStopsTheRunningCrawl) {
  ProviderRig rig;
  auto provider = rig.provider();
  rig.crawler.hold(1);
  std::jthread preparing([&] { provider->prepareIndex(); });
  ASSERT_TRUE(rig.crawler.waitForCrawl(1));

  provider.reset();

  EXPECT_TRUE(rig.crawler.wasStopped(1));
}

TEST(FileCandidateProvider, searchFoldersReplaceTheHomeFolderAndNeedNoWatcher) {
  ProviderRig rig;
  const std::string inside = rig.place.write("Projects/notes/plan.md");
  rig.place.write("Documents/other.md");
  rig.settings->setIndexingPaused(true);  // a provider with its own folders ignores the setting
  FileCandidateProvider provider(std::vector<std::filesystem::path>{rig.place.home / "Projects"},
                                 std::nullopt, std::nullopt, rig.environment());

  provider.prepareIndex();

  EXPECT_EQ(rig.crawler.crawls(), 1);
  EXPECT_EQ(rig.watcher.made(), 0);
  EXPECT_TRUE(provider.indexStore()->record(inside));
  EXPECT_FALSE(provider.indexStore()->record(rig.place.path("Documents/other.md")));
}

}  // namespace
}  // namespace mivora
