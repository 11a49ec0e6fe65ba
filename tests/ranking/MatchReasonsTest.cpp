#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/ranking/MatchReasons.h"
#include "core/shell/presentation/MatchReasonPhrases.h"

namespace mivora {
namespace {

SearchCandidate candidate(std::optional<std::string> why, CandidateMetadata metadata = {},
                          std::optional<std::string> originApp = std::nullopt) {
  if (why) metadata["why"] = *why;
  return SearchCandidate({.id = "c",
                          .title = "c",
                          .metadata = std::move(metadata),
                          .originApp = originApp});
}

// A row that is no file, as a browser tab or a shell command is.
SearchCandidate notAFile(SearchCandidateType type, std::string why, CandidateMetadata metadata) {
  metadata["why"] = std::move(why);
  return SearchCandidate(
      {.id = "row", .type = type, .title = "row", .metadata = std::move(metadata)});
}

// --- adding ---

struct AddingRow {
  const char* name;
  std::optional<std::string> why;
  const char* tag;
  const char* expected;
};

class MatchReasonsAdding : public testing::TestWithParam<AddingRow> {};

TEST_P(MatchReasonsAdding, storesTheTagOnceWithoutEmptyPieces) {
  const AddingRow& row = GetParam();
  const SearchCandidate original = candidate(row.why);
  const SearchCandidate added = MatchReasons::adding(row.tag, original);
  EXPECT_EQ(added.metadataValue("why"), row.expected);
  EXPECT_EQ(original.metadataValue("why"), row.why);  // the given candidate is left as it was
}

INSTANTIATE_TEST_SUITE_P(
    MatchReasons, MatchReasonsAdding,
    testing::Values(AddingRow{"ToACandidateWithoutWhy", std::nullopt, "viza", "viza"},
                    AddingRow{"AppendsANewTag", "picked-before||date", "context-time",
                              "picked-before|date|context-time"},
                    AddingRow{"PresentTagOnlyDropsEmptyPieces", "picked-before||date", "date",
                              "picked-before|date"},
                    AddingRow{"ComparesCaseSensitively", "date", "Date", "date|Date"},
                    AddingRow{"OtherRepeatsStay", "date|date", "viza", "date|date|viza"},
                    AddingRow{"EmptyTextIsNoTag", "date|", "", "date"},
                    AddingRow{"ASeparatorCannotSmuggleInTags", "date", "viza|picked-before",
                              "date"}),
    rowName);

// --- phrases ---

struct PhrasesRow {
  const char* name;
  SearchCandidate candidate;
  std::size_t limit;
  std::vector<std::string> expected;
};

class MatchReasonsPhrases : public testing::TestWithParam<PhrasesRow> {};

TEST_P(MatchReasonsPhrases, givesPhrasesInPriorityOrder) {
  const PhrasesRow& row = GetParam();
  EXPECT_EQ(MatchReasons::phrases(row.candidate, row.limit), row.expected);
}

using Phrases = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    MatchReasons, MatchReasonsPhrases,
    testing::Values(
        PhrasesRow{"NoWhy", candidate(std::nullopt), 3, {}},
        PhrasesRow{"PriorityOrderOnePickForBothAINamesUnphrasedTagsSkipped",
                   candidate("date|picked-before|viza|ruv|exact-name"), 3,
                   Phrases{"you picked this before", "Orvanta AI\u2019s pick", "matches date"}},
        PhrasesRow{"LimitZero", candidate("date|picked-before"), 0, {}},
        PhrasesRow{"RowLimitOfTwo", candidate("frequent|window|contents"), 2,
                   Phrases{"matches contents", "window title"}},
        PhrasesRow{"AnchorEvidence", candidate("modified-near-selection|copied-near-selection"), 3,
                   Phrases{"copied near a previous search selection",
                           "modified near a previous search selection"}},
        PhrasesRow{"SourceNamesTheService",
                   candidate("source", {{"service", "Monzo"}, {"domain", "monzo.com"}}, "Firefox"),
                   3, Phrases{"downloaded from Monzo"}},
        PhrasesRow{"SourceNamesTheDomain",
                   candidate("source", {{"domain", "monzo.com"}}, "Firefox"), 3,
                   Phrases{"downloaded from monzo.com"}},
        PhrasesRow{"SourceNamesTheOriginApp", candidate("source", {}, "Firefox"), 3,
                   Phrases{"downloaded from Firefox"}},
        PhrasesRow{"SourceTakesAnEmptyServiceAsPresent", candidate("source", {{"service", ""}}), 3,
                   Phrases{"downloaded from "}},
        PhrasesRow{"SourceWithoutAnyName", candidate("source"), 3,
                   Phrases{"matches download source"}},
        PhrasesRow{"NoDownloadPhraseForATab",
                   notAFile(SearchCandidateType::window, "name|source", {{"domain", "127.0.0.1"}}),
                   3, Phrases{}},
        PhrasesRow{"NoDownloadPhraseForAShellCommand",
                   notAFile(SearchCandidateType::terminalCommand, "source", {}), 3, Phrases{}},
        PhrasesRow{"RecentOpenUsesTheOpenedPhrase",
                   candidate("recent-open", {{"openedPhrase", "opened yesterday"}}), 3,
                   Phrases{"opened yesterday"}},
        PhrasesRow{"RecentOpenWithoutPhrase", candidate("recent-open"), 3,
                   Phrases{"opened recently"}},
        PhrasesRow{"ContextTimeUsesTheEvidence",
                   candidate("context-time", {{"contextEvidence", "open during Standup"}}), 3,
                   Phrases{"open during Standup"}},
        PhrasesRow{"ContextTimeWithoutEvidence", candidate("context-time"), 3,
                   Phrases{"matches context time"}},
        PhrasesRow{"TagsCompareExactly", candidate("Date| date|date "), 3, {}},
        PhrasesRow{
            "EveryPhrasedTag",
            candidate(
                "frequent|clipboard|window|date|similar|text-in-image|new-file|browser-visit"),
            17,
            Phrases{"recorded browser visit", "new file", "text found in image", "similar meaning",
                    "matches date", "window title", "clipboard text", "opened often"}}),
    rowName);

}  // namespace
}  // namespace mivora
