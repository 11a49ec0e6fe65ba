#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "NamedRows.h"
#include "core/capture/MivoraActivityCoding.h"

namespace mivora {
namespace {

struct DecodeCase {
  const char* name;
  const char* json;
  bool readable;
};

class ActivityDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ActivityDecoding, readsRecordsThatFitAndRefusesTheRest) {
  EXPECT_EQ(MivoraActivityCoding::decoded(GetParam().json).has_value(), GetParam().readable);
}

INSTANTIATE_TEST_SUITE_P(
    Records, ActivityDecoding,
    ::testing::Values(
        DecodeCase{"MinimalWithoutOcrTerms", R"({"date": 0, "app": "A", "runningApps": []})", true},
        DecodeCase{"NullOptionalIsAbsent",
                   R"({"date": 0, "app": "A", "runningApps": [], "title": null})", true},
        DecodeCase{"MissingRunningApps", R"({"date": 0, "app": "A"})", false},
        DecodeCase{"MissingDate", R"({"app": "A", "runningApps": []})", false},
        DecodeCase{"UnknownKind", R"({"date": 0, "app": "A", "runningApps": [], "kind": "Opened"})",
                   false},
        DecodeCase{"NumberForATitle", R"({"date": 0, "app": "A", "runningApps": [], "title": 5})",
                   false},
        DecodeCase{"DateBeyondTheClock", R"({"date": 1e300, "app": "A", "runningApps": []})",
                   false},
        // Counted from 2001, the clock's nanoseconds end in April 2262 and begin in 1677.
        DecodeCase{"DateIn2254", R"({"date": 8e9, "app": "A", "runningApps": []})", true},
        DecodeCase{"DateIn2317", R"({"date": 1e10, "app": "A", "runningApps": []})", false},
        DecodeCase{"DateIn1715", R"({"date": -9e9, "app": "A", "runningApps": []})", true},
        DecodeCase{"DateIn1684", R"({"date": -1e10, "app": "A", "runningApps": []})", true},
        DecodeCase{"DateIn1652", R"({"date": -1.1e10, "app": "A", "runningApps": []})", false},
        DecodeCase{"DateIn5170", R"({"date": 99999999999, "app": "A", "runningApps": []})",
                   false},
        DecodeCase{"NotAnObject", R"([1, 2])", false}),
    rowName);

TEST(MivoraActivityCoding, datesCountFrom2001AndFieldsRoundTrip) {
  const auto minimal =
      MivoraActivityCoding::decoded(R"({"date": 0, "app": "A", "runningApps": []})");
  ASSERT_TRUE(minimal);
  EXPECT_EQ(secondsSince1970(minimal->date), 978'307'200);
  EXPECT_TRUE(minimal->ocrTerms.empty());

  const MivoraActivity full{.date = dateFromSecondsSince1970(1'700'000'000.25),
                            .app = "Text Editor",
                            .runningApps = {"Files"},
                            .ocrTerms = {"notes"},
                            .title = "notes.md",
                            .documentPath = "/d/notes.md",
                            .clipboardID = "clip::1",
                            .kind = MivoraActivity::Kind::workedOn,
                            .resourceType = SearchCandidateType::file,
                            .resourceID = "/d/notes.md",
                            .url = "https://example.org",
                            .text = "Notes"};
  EXPECT_EQ(MivoraActivityCoding::decoded(MivoraActivityCoding::encoded(full)), full);
}

}  // namespace
}  // namespace mivora
