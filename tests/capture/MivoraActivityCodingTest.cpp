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

TEST_P(ActivityDecoding, ReadsRecordsThatFitAndRefusesTheRest) {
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
        DecodeCase{"NotAnObject", R"([1, 2])", false}),
    rowName);

TEST(MivoraActivityCoding, DatesCountFrom2001AndFieldsRoundTrip) {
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
