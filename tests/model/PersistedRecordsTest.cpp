#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "NamedRows.h"
#include "core/model/CandidateUsage.h"
#include "core/model/ClipboardEntry.h"
#include "core/model/WindowObservation.h"

namespace mivora {
namespace {

TEST(ClipboardEntry, countsCharactersAsTheUserSeesThem) {
  // Thumbs-up with a skin-tone modifier is one character.
  const auto entry = ClipboardEntry::create("ID", "\U0001F44D\U0001F3FD ab", Date{}, std::nullopt,
                                            std::nullopt, std::nullopt);
  EXPECT_EQ(entry.charCount, 4);
}

TEST(PersistedRecords, valuesOfTheSameStoredRowAreEqualWhateverTheirFields) {
  const auto first =
      ClipboardEntry::create("A", "hello", Date{}, "Notes", std::nullopt, std::nullopt);
  auto changed = first;
  changed.content = "changed";
  changed.originApp.reset();
  EXPECT_EQ(first, changed);
  changed.id = "B";
  EXPECT_NE(first, changed);

  const CandidateUsage usage{.candidateId = "/a", .candidateType = "file", .openCount = 1};
  EXPECT_EQ(usage,
            (CandidateUsage{.candidateId = "/a", .candidateType = "folder", .openCount = 9}));
}

struct WindowIdRow {
  const char* name;
  const char* appName;
  std::optional<std::string> bundleId;
  const char* windowTitle;
  const char* expected;
};

class WindowObservationId : public testing::TestWithParam<WindowIdRow> {};

TEST_P(WindowObservationId, isTheBundleOrAppNameThenTheTitle) {
  const WindowIdRow& row = GetParam();
  EXPECT_EQ(WindowObservation::makeId(row.appName, row.bundleId, row.windowTitle), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    WindowObservation, WindowObservationId,
    testing::Values(WindowIdRow{"BundleIdentifierWins", "Notes", "org.gnome.Notes", "Todo",
                                "org.gnome.Notes::Todo"},
                    WindowIdRow{"AppNameWithoutBundleAndEmptyTitle", "Safari", std::nullopt, "",
                                "Safari::"},
                    WindowIdRow{"PresentButEmptyBundleIdentifier", "Notes", "", "Todo", "::Todo"},
                    WindowIdRow{"NothingTrimmedOrLowerCased", " Notes ", std::nullopt, " Todo ",
                                " Notes :: Todo "}),
    rowName);

}  // namespace
}  // namespace mivora
