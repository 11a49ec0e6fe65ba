#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/SearchIntent.h"
#include "core/ranking/CandidateRetriever.h"
#include "ranking/ShapingTestSupport.h"

namespace mivora {
namespace {

using shaping_test::fileAt;
using shaping_test::folderAt;
using shaping_test::intentWith;
using shaping_test::ofType;

std::vector<std::string> idsOf(const std::vector<SearchCandidate>& candidates) {
  std::vector<std::string> ids;
  for (const auto& candidate : candidates) ids.push_back(candidate.id());
  return ids;
}

std::vector<std::string> pool(const std::vector<SearchCandidate>& candidates,
                              const SearchIntent& intent) {
  return idsOf(CandidateRetriever().filterForReranking(candidates, intent));
}

const SearchIntent kPlainIntent = intentWith({});

TEST(CandidateRetriever, fewerThanTwoCandidatesComeBackAsTheyAre) {
  EXPECT_TRUE(pool({}, kPlainIntent).empty());
  EXPECT_EQ(pool({ofType(SearchCandidateType::calculation, "2+2", 0)}, kPlainIntent),
            std::vector<std::string>{"2+2"});
}

TEST(CandidateRetriever, scoresBelowTheFloorLeaveThePool) {
  const std::vector<SearchCandidate> candidates = {
      fileAt("/h/at-floor.txt", 0.04), fileAt("/h/below.txt", 0.039), fileAt("/h/good.txt", 0.5)};
  EXPECT_EQ(pool(candidates, kPlainIntent),
            (std::vector<std::string>{"/h/at-floor.txt", "/h/good.txt"}));
}

TEST(CandidateRetriever, aPoolTooSmallFallsBackToEveryCandidateButDirectAnswers) {
  const std::vector<SearchCandidate> candidates = {
      ofType(SearchCandidateType::calculation, "2+2", 0.9), fileAt("/h/a.txt", 0.5),
      fileAt("/h/b.txt", 0.01), ofType(SearchCandidateType::systemToggle, "Wi-Fi", 0.9),
      ofType(SearchCandidateType::shortcut, "Focus", 0.9)};
  EXPECT_EQ(pool(candidates, kPlainIntent), (std::vector<std::string>{"/h/a.txt", "/h/b.txt"}));
}

TEST(CandidateRetriever, theFolderHintKeepsMatchingPathsAndPathlessResults) {
  const std::vector<SearchCandidate> candidates = {
      fileAt("/Users/ana/downloads/a.pdf"), fileAt("/Users/ana/Documents/b.pdf"),
      ofType(SearchCandidateType::application, "Preview")};
  EXPECT_EQ(pool(candidates, intentWith({.folderHint = "Downloads"})),
            (std::vector<std::string>{"/Users/ana/downloads/a.pdf", "Preview"}));
}

TEST(CandidateRetriever, theExplicitFileTypeComparesTheLastExtension) {
  const std::vector<SearchCandidate> candidates = {
      fileAt("/h/Report.PDF"), fileAt("/h/report.pdf.zip"), fileAt("/h/other.pdf")};
  EXPECT_EQ(pool(candidates, intentWith({.explicitFileType = "pdf"})),
            (std::vector<std::string>{"/h/Report.PDF", "/h/other.pdf"}));
}

TEST(CandidateRetriever, aFolderRequestPutsFoldersFirstInTheirOrder) {
  const std::vector<SearchCandidate> candidates = {fileAt("/h/f1"), folderAt("/h/d1"),
                                                   fileAt("/h/f2"), folderAt("/h/d2")};
  const std::vector<std::string> foldersFirst = {"/h/d1", "/h/d2", "/h/f1", "/h/f2"};
  EXPECT_EQ(pool(candidates, intentWith({.objectType = SearchObjectType::folder})), foldersFirst);
  EXPECT_EQ(
      pool(candidates, intentWith({.resourceType = ResourceType::file(FileCategory::folder)})),
      foldersFirst);

  const std::vector<SearchCandidate> filesOnly = {fileAt("/h/f1"), fileAt("/h/f2")};
  EXPECT_EQ(pool(filesOnly, intentWith({.objectType = SearchObjectType::folder})),
            (std::vector<std::string>{"/h/f1", "/h/f2"}));
}

TEST(CandidateRetriever, thePoolIsCappedAfterReordering) {
  std::vector<SearchCandidate> candidates;
  for (int i = 0; i < 100; ++i) candidates.push_back(fileAt("/h/f" + std::to_string(i)));
  candidates.push_back(folderAt("/h/last-folder"));

  const auto defaultPool = CandidateRetriever().filterForReranking(candidates, kPlainIntent);
  ASSERT_EQ(defaultPool.size(), 64u);
  EXPECT_EQ(defaultPool.back().id(), "/h/f63");

  const auto folderPool = CandidateRetriever().filterForReranking(
      candidates, intentWith({.objectType = SearchObjectType::folder}), /*limit=*/3);
  EXPECT_EQ(idsOf(folderPool), (std::vector<std::string>{"/h/last-folder", "/h/f0", "/h/f1"}));
}

}  // namespace
}  // namespace mivora
