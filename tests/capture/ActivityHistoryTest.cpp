#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "capture/HistoryTestSupport.h"
#include "core/runtime/Text.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using historytest::HistoryFixture;
using Kind = MivoraActivity::Kind;

SearchCandidate candidate(SearchCandidateType type, const std::string& id,
                          std::optional<std::string> subtitle = std::nullopt) {
  SearchCandidate::Fields fields;
  fields.id = id;
  fields.type = type;
  fields.title = "Title of " + id;
  fields.subtitle = std::move(subtitle);
  if (type == SearchCandidateType::file) fields.path = Url::fromFilePath(id);
  return SearchCandidate(std::move(fields));
}

struct KindCase {
  const char* name;
  std::optional<Kind> kind;
  Kind storedKind;
  EvidenceSource source;
  EvidenceStrength strength;
};

class ActivityKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(ActivityKinds, eachKindIsStoredWithItsSourceAndStrength) {
  HistoryFixture f;
  f.history->append({.date = f.now - 1min, .app = "Text Editor", .kind = GetParam().kind}, f.now);
  const auto stored = f.stored();
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_EQ(stored[0].kind, GetParam().storedKind);
  EXPECT_EQ(stored[0].source, GetParam().source);
  EXPECT_EQ(stored[0].strength, GetParam().strength);
  EXPECT_EQ(stored[0].confidence, 1.0);
  EXPECT_EQ(stored[0].privacyClass, EvidencePrivacyClass::localContextOnly);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ActivityKinds,
    ::testing::Values(KindCase{"none", std::nullopt, Kind::observed, EvidenceSource::activity,
                               EvidenceStrength::foregroundDocument},
                      KindCase{"observed", Kind::observed, Kind::observed, EvidenceSource::activity,
                               EvidenceStrength::foregroundDocument},
                      KindCase{"viewed", Kind::viewed, Kind::viewed, EvidenceSource::preview,
                               EvidenceStrength::previewed},
                      KindCase{"opened", Kind::opened, Kind::opened, EvidenceSource::mivoraAction,
                               EvidenceStrength::explicitMivoraOpen},
                      KindCase{"edited", Kind::edited, Kind::edited, EvidenceSource::fileSystem,
                               EvidenceStrength::fileSystemEvent},
                      KindCase{"created", Kind::created, Kind::created, EvidenceSource::fileSystem,
                               EvidenceStrength::fileSystemEvent},
                      KindCase{"copied", Kind::copied, Kind::copied, EvidenceSource::clipboard,
                               EvidenceStrength::clipboardCapture},
                      KindCase{"visited", Kind::visited, Kind::visited,
                               EvidenceSource::browserHistory, EvidenceStrength::browserVisit},
                      KindCase{"downloaded", Kind::downloaded, Kind::downloaded,
                               EvidenceSource::fileSystem, EvidenceStrength::fileSystemEvent},
                      KindCase{"workedOn", Kind::workedOn, Kind::workedOn, EvidenceSource::activity,
                               EvidenceStrength::foregroundDocument}),
    rowName);

TEST(ActivityHistory, keepsTwentyRunningAppsOfSixtyFourCharactersAndNoUrlOrText) {
  HistoryFixture f;
  std::vector<std::string> running;
  for (int index = 0; index < 25; ++index) running.push_back(std::string(100, 'a' + index));
  f.history->append({.date = f.now - 1min,
                     .app = "Text Editor",
                     .runningApps = running,
                     .url = "https://example.org",
                     .text = "on screen"},
                    f.now);
  const auto found = f.history->search({}, std::nullopt, IndexPolicy::defaultPolicy(), f.now);
  ASSERT_EQ(found.size(), 1U);
  ASSERT_EQ(found[0].runningApps.size(), 20U);
  for (std::size_t index = 0; index < 20; ++index) {
    EXPECT_EQ(found[0].runningApps[index], std::string(64, 'a' + static_cast<char>(index)));
  }
  EXPECT_FALSE(found[0].url);
  EXPECT_FALSE(found[0].text);
}

TEST(ActivityHistory, aResultIsRecordedUnderItsApplicationOrOrvanta) {
  HistoryFixture f;
  f.history->record(candidate(SearchCandidateType::clipboard, "clip::7"), Kind::copied,
                    std::nullopt, IndexPolicy::defaultPolicy(), f.now - 2min);
  f.history->record(candidate(SearchCandidateType::application, "app", "Files"), Kind::opened,
                    std::nullopt, IndexPolicy::defaultPolicy(), f.now - 1min);
  const auto found = f.history->search({}, std::nullopt, IndexPolicy::defaultPolicy(), f.now);
  ASSERT_EQ(found.size(), 2U);
  EXPECT_EQ(found[0].app, "Files");  // the subtitle, newest first
  EXPECT_EQ(found[1].app, "Orvanta");
  EXPECT_EQ(found[1].clipboardID, "clip::7");
  EXPECT_EQ(found[1].resourceID, "clip::7");
}

TEST(ActivityHistory, aSensitiveFileRecordsNothing) {
  HistoryFixture f;
  f.history->record(candidate(SearchCandidateType::file, "/x/key.pem"), Kind::opened, std::nullopt,
                    IndexPolicy::defaultPolicy(), f.now);
  f.history->record(candidate(SearchCandidateType::file, "/x/notes.md"), Kind::opened, std::nullopt,
                    IndexPolicy::defaultPolicy(), f.now);
  const auto stored = f.stored();
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_EQ(stored[0].documentPath, "/x/notes.md");
  EXPECT_EQ(f.evidence->count(), 1);
}

TEST(ActivityHistory, anEventWithoutApplicationReadsBackAsUnknownAndScreenTextAsTerms) {
  MivoraEvidenceEvent event{.id = "e", .source = EvidenceSource::visualMivora, .terms = {"a", "b"}};
  const MivoraActivity activity = ActivityHistory::activity(event);
  EXPECT_EQ(activity.app, "Unknown");
  EXPECT_EQ(activity.ocrTerms, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(activity.runningApps.empty());
}

TEST(ActivityHistory, framesBecomeObservedOrViewedActivities) {
  const ActivityFrame quiet{.id = 4, .app = "Terminal"};
  const ActivityFrame reading{.id = 5, .app = "Viewer", .text = "Quarterly Résumé a"};
  EXPECT_EQ(ActivityHistory::activity(quiet).kind, Kind::observed);
  const MivoraActivity viewed = ActivityHistory::activity(reading);
  EXPECT_EQ(viewed.kind, Kind::viewed);
  EXPECT_EQ(viewed.resourceID, "frame::5");
  EXPECT_EQ(viewed.resourceType, SearchCandidateType::window);
  EXPECT_EQ(viewed.ocrTerms, (std::vector<std::string>{"quarterly", "resume"}));
}

TEST(ActivityHistory, mergesEvidenceAndFramesNewestFirst) {
  HistoryFixture f;
  f.timeline->record({.time = f.now - 3min, .app = "Text Editor", .documentPath = "/d/old.md"});
  f.history->append({.date = f.now - 2min, .app = "Text Editor", .documentPath = "/d/mid.md"},
                    f.now);
  f.timeline->record({.time = f.now - 1min, .app = "Text Editor", .documentPath = "/d/new.md"});
  f.timeline->record({.time = f.now - 1min, .app = "Terminal", .documentPath = "/d/other.md"});
  const auto found =
      f.history->search({"editor", "text"}, std::nullopt, IndexPolicy::defaultPolicy(), f.now);
  std::vector<std::string> documents;
  for (const auto& each : found) documents.push_back(each.documentPath.value_or(""));
  EXPECT_EQ(documents, (std::vector<std::string>{"/d/new.md", "/d/mid.md", "/d/old.md"}));
}

TEST(ActivityHistory, aFailingStoreLeavesTheFrames) {
  HistoryFixture f;
  f.folder.write("blocked", "a file where the store's folder should be");
  auto history = std::make_shared<ActivityHistory>(
      f.ring, 4096, std::make_shared<EvidenceIndex>(f.folder / "blocked/evidence-v1.sqlite"),
      f.timeline);
  EXPECT_ANY_THROW(history->append({.date = f.now, .app = "Text Editor"}, f.now));
  f.timeline->record({.time = f.now - 1min, .app = "Text Editor", .documentPath = "/d/a.md"});
  const auto found = history->search({}, std::nullopt, IndexPolicy::defaultPolicy(), f.now);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].documentPath, "/d/a.md");
}

TEST(ActivityHistory, aFrameInANewlyExcludedFolderOrOfASensitiveFileIsNotReturned) {
  HistoryFixture f;
  const std::string secret = (f.folder / "Secret").string();
  f.timeline->record({.time = f.now - 1min, .app = "Editor", .documentPath = secret + "/plan.md"});
  f.timeline->record({.time = f.now - 1min, .app = "Editor", .documentPath = "/d/id_rsa"});
  f.timeline->record({.time = f.now - 1min, .app = "Editor", .documentPath = "/d/kept.md"});
  IndexPolicy policy = IndexPolicy::defaultPolicy();
  policy.excludedFolders.push_back(secret);
  const auto found = f.history->search({}, std::nullopt, policy, f.now);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].documentPath, "/d/kept.md");
}

TEST(ActivityHistory, clearForgetsEvidenceTimelineAndRing) {
  HistoryFixture f;
  f.history->append({.date = f.now, .app = "Editor"}, f.now);
  f.timeline->record({.time = f.now, .app = "Editor"});
  f.folder.write("Mivora/context-activity.ring", "RINGv001");
  f.history->clear();
  EXPECT_EQ(f.evidence->count(), 0);
  EXPECT_EQ(f.timeline->frameCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(f.ring));
}

}  // namespace
}  // namespace mivora
