#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/contextual/ContextDateText.h"
#include "core/contextual/ContextMatching.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

const Date kT0 = dateFromSecondsSince1970(1'772'450'100);  // 2 March 2026, a weekday afternoon

// --- span ---

TEST(ContextMatchingSpan, oneClockTimeBelowAMinuteBothFromAMinuteStartFirst) {
  const std::string start = ContextDateText::clockTime(kT0);
  EXPECT_EQ(ContextMatching::span(kT0, kT0), start);
  EXPECT_EQ(ContextMatching::span(kT0, kT0 + 59s), start);
  EXPECT_EQ(ContextMatching::span(kT0, kT0 + 60s),
            start + "\u2013" + ContextDateText::clockTime(kT0 + 60s));
  EXPECT_EQ(ContextMatching::span(kT0, kT0 - 2h),
            start + "\u2013" + ContextDateText::clockTime(kT0 - 2h));
}

TEST(ContextMatchingSpan, theClockTimeIsTwelveHourWithAPlainSpace) {
  const std::string text = ContextDateText::clockTime(kT0);
  EXPECT_NE(text.find(' '), std::string::npos);
  EXPECT_EQ(text.find("\u202F"), std::string::npos);
}

// --- latestCluster ---

ActivitySegment segment(std::int64_t id, Date start, Date end) {
  ActivitySegment made;
  made.id = id;
  made.start = start;
  made.end = end;
  return made;
}

std::vector<std::int64_t> ids(const std::vector<ActivitySegment>& segments) {
  std::vector<std::int64_t> out;
  for (const auto& s : segments) out.push_back(s.id);
  return out;
}

TEST(ContextMatchingLatestCluster, joinsGapsUpToHalfAnHourAndStopsAtTheFirstLarger) {
  EXPECT_TRUE(ContextMatching::latestCluster({}).empty());
  const std::vector<ActivitySegment> one = {segment(1, kT0, kT0 + 1h)};
  EXPECT_EQ(ids(ContextMatching::latestCluster(one)), (std::vector<std::int64_t>{1}));

  // Newest first: 2 ends exactly 1800 s before 1 starts; 3 overlaps 2; 4 is 1801 s before 3;
  // 5 is close to 4 again.
  const std::vector<ActivitySegment> segments = {
      segment(1, kT0, kT0 + 1h), segment(2, kT0 - 2h, kT0 - 1800s),
      segment(3, kT0 - 3h, kT0 - 1h), segment(4, kT0 - 5h, kT0 - 3h - 1801s),
      segment(5, kT0 - 6h, kT0 - 5h)};
  EXPECT_EQ(ids(ContextMatching::latestCluster(segments)), (std::vector<std::int64_t>{1, 2, 3}));
}

// --- frameTermHits and closest ---

ActivityFrame frame(std::int64_t id, Date time, std::optional<std::string> title,
                    std::optional<std::string> url, std::string text) {
  ActivityFrame made;
  made.id = id;
  made.time = time;
  made.app = "Firefox";
  made.title = std::move(title);
  made.url = std::move(url);
  made.text = std::move(text);
  return made;
}

struct HitsRow {
  const char* name;
  std::string text;
  std::vector<std::string> terms;
  std::size_t expected;
};

class ContextMatchingFrameTermHits : public testing::TestWithParam<HitsRow> {};

TEST_P(ContextMatchingFrameTermHits, countsTermsThatBeginAWord) {
  const HitsRow& row = GetParam();
  const ActivityFrame page = frame(1, kT0, "Title", "https://example.org/a", row.text);
  EXPECT_EQ(ContextMatching::frameTermHits(page, row.terms), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    ContextMatching, ContextMatchingFrameTermHits,
    testing::Values(HitsRow{"WordWithDigits", "see invoice2024 now", {"invoice"}, 1},
                    HitsRow{"NotInsideAWord", "see invoice2024 now", {"voice"}, 0},
                    HitsRow{"PrefixOfAWord", "monthly payroll", {"pay"}, 1},
                    HitsRow{"EndOfAWordIsNoPrefix", "monthly payroll", {"roll"}, 0},
                    HitsRow{"DuplicatesCount", "monthly payroll", {"pay", "pay", "month"}, 3},
                    HitsRow{"TitleAndUrlCount", "", {"title", "example"}, 2}),
    rowName);

std::vector<std::int64_t> frameIds(const std::vector<ActivityFrame>& frames) {
  std::vector<std::int64_t> out;
  for (const auto& f : frames) out.push_back(f.id);
  return out;
}

TEST(ContextMatchingClosest, keepsTheBestScoredNewestFirstOnePerPageUpToTheLimit) {
  const std::vector<ActivityFrame> frames = {
      frame(1, kT0 - 3min, "Payroll", "https://pay.example/run", "payroll run march"),
      frame(2, kT0 - 1min, "Payroll", "https://pay.example/run", "payroll run march"),
      frame(3, kT0 - 2min, "Payroll", "https://pay.example/run", "payroll run march"),
      frame(4, kT0 - 5min, "Other", "https://other.example/", "payroll only"),
      frame(5, kT0 - 4min, std::nullopt, std::nullopt, "march payroll"),
      frame(6, kT0 - 6min, std::nullopt, std::nullopt, "march payroll again"),
      frame(7, kT0 - 7min, "Notes", std::nullopt, "march payroll"),
  };
  const std::vector<std::string> terms = {"PAY", "March"};
  EXPECT_EQ(frameIds(ContextMatching::closest(frames, terms, 20)),
            (std::vector<std::int64_t>{2, 5, 7}));
  EXPECT_EQ(frameIds(ContextMatching::closest(frames, terms, 2)),
            (std::vector<std::int64_t>{2, 5}));
  EXPECT_TRUE(ContextMatching::closest(frames, std::vector<std::string>{"roll"}, 20).empty());
  EXPECT_TRUE(ContextMatching::closest({}, terms, 20).empty());
}

// --- merge ---

SearchCandidate item(std::string id, std::string title = "t",
                     SearchCandidateType type = SearchCandidateType::file) {
  return SearchCandidate({.id = std::move(id), .type = type, .title = std::move(title)});
}

TEST(ContextMatchingMerge, contextualFirstAndTheFirstOfEachIdWins) {
  const auto merged = ContextMatching::merge({item("a"), item("b", "contextual")},
                                             {item("b", "baseline"), item("c")});
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].id(), "a");
  EXPECT_EQ(merged[1].title(), "contextual");
  EXPECT_EQ(merged[2].id(), "c");
}

// --- matchesTarget ---

SearchIntent intent(std::vector<std::string> keywords,
                    std::optional<ResourceType> resource = std::nullopt) {
  return SearchIntent({.resourceType = resource, .keywords = std::move(keywords)});
}

SearchCandidate file(std::string path, CandidateMetadata metadata = {}) {
  return SearchCandidate({.id = path,
                          .type = SearchCandidateType::file,
                          .title = Url::fromFilePath(path).lastPathComponent(),
                          .path = Url::fromFilePath(path),
                          .metadata = std::move(metadata)});
}

SearchCandidate window(CandidateMetadata metadata) {
  return SearchCandidate({.id = "frame::1",
                          .type = SearchCandidateType::window,
                          .title = "Screen",
                          .metadata = std::move(metadata)});
}

struct TargetRow {
  const char* name;
  SearchCandidate candidate;
  SearchIntent intent;
  bool expected;
};

class ContextMatchingMatchesTarget : public testing::TestWithParam<TargetRow> {};

TEST_P(ContextMatchingMatchesTarget, checksKindThenWords) {
  const TargetRow& row = GetParam();
  EXPECT_EQ(ContextMatching::matchesTarget(row.candidate, row.intent, false), row.expected);
}

const CandidateMetadata kVisual = {{"visualEvidence", "true"}};

INSTANTIATE_TEST_SUITE_P(
    ContextMatching, ContextMatchingMatchesTarget,
    testing::Values(
        TargetRow{"UpperCasePdfExtension", file("/home/ana/X.PDF"),
                  intent({}, ResourceType::file(FileCategory::pdf)), true},
        TargetRow{"OtherExtension", file("/home/ana/x.txt"),
                  intent({}, ResourceType::file(FileCategory::pdf)), false},
        TargetRow{"WindowWithoutVisualEvidence", window({}),
                  intent({}, ResourceType::file(FileCategory::pdf)), false},
        TargetRow{"VisualWindowStillNeedsAPdfPath", window(kVisual),
                  intent({}, ResourceType::file(FileCategory::pdf)), false},
        TargetRow{"VisualWindowForAnyFile", window(kVisual), intent({}, ResourceType::file()), true},
        TargetRow{"WindowForAWindowRequest", window({}), intent({}, ResourceType::window()), true},
        TargetRow{"FolderNeedsIsDir", file("/home/ana/Work"),
                  intent({}, ResourceType::file(FileCategory::folder)), false},
        TargetRow{"FolderWithIsDir", file("/home/ana/Work", {{"isDir", "true"}}),
                  intent({}, ResourceType::file(FileCategory::folder)), true},
        TargetRow{"KeywordsIgnoreCase", item("x", "Q3 Budget"), intent({"budget", "q3"}), true},
        TargetRow{"AMissingKeyword", item("x", "Q3 Budget"), intent({"budget", "q4"}), false},
        TargetRow{"KeywordInCapturedText", file("/home/ana/a.txt", {{"localSearchText", "Plan B"}}),
                  intent({"plan b"}), true},
        TargetRow{"CapturedTextIsCutTo4096Characters",
                  file("/home/ana/a.txt", {{"localSearchText", std::string(4096, 'x') + "needle"}}),
                  intent({"needle"}), false},
        TargetRow{"NoKeywords", item("x"), intent({}), true}),
    rowName);

TEST(ContextMatchingMatchesTarget, aVisualCandidateMissingAWordMayPassOnMeaning) {
  const SearchCandidate seen = window({{"visualEvidence", "true"},
                                       {"localSearchText", "quarterly  figures for finance"}});
  const SearchIntent asked = intent({"budget"});
  std::string query;
  std::string target;
  double answer = 0.45;
  const SemanticSimilarity similarity = [&](std::string_view q, std::string_view t) {
    query = q;
    target = t;
    return answer;
  };
  EXPECT_TRUE(ContextMatching::matchesTarget(seen, asked, true, similarity));
  EXPECT_EQ(query, "budget");
  EXPECT_EQ(target, "quarterly figures for finance");
  answer = 0.44;
  EXPECT_FALSE(ContextMatching::matchesTarget(seen, asked, true, similarity));
  answer = 1;
  EXPECT_FALSE(ContextMatching::matchesTarget(seen, asked, false, similarity)) << "not allowed";
  EXPECT_FALSE(ContextMatching::matchesTarget(seen, asked, true, {})) << "no sentence model";
  const SearchCandidate unseen = window({{"localSearchText", "quarterly figures"}});
  EXPECT_FALSE(ContextMatching::matchesTarget(unseen, asked, true, similarity));
}

TEST(ContextMatchingMatchesTarget, theFallbackComparesTheFirst48Words) {
  std::string words;
  for (int i = 0; i < 60; ++i) words += "w" + std::to_string(i) + " ";
  const SearchCandidate seen = window({{"visualEvidence", "true"}, {"localSearchText", words}});
  std::string target;
  ContextMatching::matchesTarget(seen, intent({"x"}), true,
                                 [&](std::string_view, std::string_view t) {
                                   target = t;
                                   return 0.0;
                                 });
  EXPECT_TRUE(target.ends_with(" w47"));
}

// --- timestampEvidence ---

struct EvidenceRow {
  const char* name;
  SearchCandidate candidate;
  bool download;
  std::optional<std::string_view> expected;
};

const DateInterval kRange{kT0, kT0 + 1h};

class ContextMatchingTimestampEvidence : public testing::TestWithParam<EvidenceRow> {};

TEST_P(ContextMatchingTimestampEvidence, namesTheDateInsideTheRange) {
  const EvidenceRow& row = GetParam();
  EXPECT_EQ(ContextMatching::timestampEvidence(row.candidate, kRange, row.download),
            row.expected);
}

SearchCandidate page(std::optional<Date> visitedAt) {
  return SearchCandidate(
      {.id = "p", .type = SearchCandidateType::webPage, .title = "p", .lastOpenedAt = visitedAt});
}

SearchCandidate dated(SearchCandidateType type, std::optional<Date> created,
                      std::optional<Date> modified, CandidateMetadata metadata = {}) {
  return SearchCandidate({.id = "d",
                          .type = type,
                          .title = "d",
                          .createdAt = created,
                          .modifiedAt = modified,
                          .metadata = std::move(metadata)});
}

std::string seconds(Date date) { return std::to_string(static_cast<long long>(secondsSince1970(date))); }

INSTANTIATE_TEST_SUITE_P(
    ContextMatching, ContextMatchingTimestampEvidence,
    testing::Values(
        EvidenceRow{"VisitedAtTheStart", page(kT0), false, "visited"},
        EvidenceRow{"VisitedAtTheEndIsOutside", page(kT0 + 1h), false, std::nullopt},
        EvidenceRow{"NeverVisited", page(std::nullopt), false, std::nullopt},
        EvidenceRow{"Copied", dated(SearchCandidateType::clipboard, kT0 + 1min, {}), false,
                    "copied"},
        EvidenceRow{"Modified", dated(SearchCandidateType::file, {}, kT0 + 1min), false,
                    "modified"},
        EvidenceRow{"ModifiedBefore", dated(SearchCandidateType::file, {}, kT0 - 1s), false,
                    std::nullopt},
        EvidenceRow{"AddedToFolder",
                    dated(SearchCandidateType::file, {}, kT0 - 1h,
                          {{"addedAt", seconds(kT0 + 5min)}}),
                    true, "added to folder"},
        EvidenceRow{"AddedAtUnreadable",
                    dated(SearchCandidateType::file, {}, kT0 + 5min,
                          {{"addedAt", " " + seconds(kT0 + 5min)}}),
                    true, std::nullopt},
        EvidenceRow{"AddedAtMissing", dated(SearchCandidateType::file, {}, kT0 + 5min), true,
                    std::nullopt},
        EvidenceRow{"AWindowHasNone", dated(SearchCandidateType::window, kT0, kT0), false,
                    std::nullopt}),
    rowName);

TEST(ContextMatchingOrderedTerms, composedThenInCodePointOrder) {
  // "e" + U+0301 composes to "é" (U+00E9), which sorts after "z".
  EXPECT_EQ(ContextMatching::orderedTerms({"zeta", "e\u0301t\u00E9", "Alpha", "beta"}),
            (std::vector<std::string>{"Alpha", "beta", "zeta", "\u00E9t\u00E9"}));
}

}  // namespace
}  // namespace mivora
