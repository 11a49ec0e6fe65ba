#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "capture/HistoryTestSupport.h"
#include "capture/RingFiles.h"
#include "core/capture/CapturePrivacyLexicon.h"
#include "core/capture/MivoraActivityCoding.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using historytest::HistoryFixture;
using ringtest::slot;
using Kind = MivoraActivity::Kind;

std::string recordAt(Date date, const std::string& path, std::optional<Kind> kind = Kind::opened) {
  return MivoraActivityCoding::encoded(
      {.date = date, .app = "Text Editor", .documentPath = path, .kind = kind});
}

TEST(LegacyImport, theRingIsStoredOnceUnderStableIdsAndDeleted) {
  HistoryFixture f;
  const Date seen = f.now - 1h;
  const std::vector<ringtest::Slot> slots = {slot(recordAt(seen, "/d/a.md")), slot("{not json"),
                                             slot(recordAt(seen, "/d/b.md", std::nullopt)),
                                             slot(recordAt(f.now - 8 * 24h, "/d/old.md"))};
  ringtest::writeRing(f.ring, slots);
  EXPECT_EQ(f.history->search({}, std::nullopt, IndexPolicy::defaultPolicy(), f.now).size(), 2U);
  EXPECT_FALSE(std::filesystem::exists(f.ring));

  // The deletion failed the first time: a new run meets the same file again.
  ringtest::writeRing(f.ring, slots);
  ActivityHistory again(f.ring, 4096, f.evidence, f.timeline);
  again.purgeExpired(f.now);
  const auto stored = f.stored();
  ASSERT_EQ(stored.size(), 2U);
  const std::string seconds =
      std::to_string(
          std::chrono::duration_cast<std::chrono::seconds>(seen.time_since_epoch()).count()) +
      ".0";
  EXPECT_EQ(stored[1].id, "legacy:" + seconds + ":opened:/d/a.md");
  EXPECT_EQ(stored[0].id, "legacy:" + seconds + ":observed:/d/b.md");
  EXPECT_EQ(stored[1].source, EvidenceSource::legacyActivity);
  EXPECT_EQ(stored[1].strength, EvidenceStrength::explicitMivoraOpen);
}

TEST(LegacyImport, aHeaderOnlyRingStoresNothingAndIsDeleted) {
  HistoryFixture f;
  ringtest::writeRing(f.ring, {});
  f.history->purgeExpired(f.now);
  EXPECT_EQ(f.evidence->count(), 0);
  EXPECT_FALSE(std::filesystem::exists(f.ring));
}

TEST(LegacyImport, anUnreadableRingFailsAndIsTriedAgain) {
  HistoryFixture f;
  std::filesystem::create_directories(f.ring);  // a folder where the file should be
  EXPECT_ANY_THROW(f.history->purgeExpired(f.now));
  std::filesystem::remove(f.ring);
  ringtest::writeRing(f.ring, {slot(recordAt(f.now - 1h, "/d/a.md"))});
  f.history->purgeExpired(f.now);
  EXPECT_EQ(f.evidence->count(), 1);
}

TEST(LegacyImport, capturesAreCopiedIntoTheTimelineOnce) {
  HistoryFixture f;
  f.history->append({.date = f.now - 2h, .app = "Text Editor", .documentPath = "/d/a.md"}, f.now);
  f.history->importLegacyCaptures(CapturePrivacyLexicon::builtIn(), f.now);
  EXPECT_EQ(f.timeline->frameCount(), 1);

  f.history->append({.date = f.now - 1h, .app = "Text Editor", .documentPath = "/d/b.md"}, f.now);
  f.history->importLegacyCaptures(CapturePrivacyLexicon::builtIn(), f.now);
  EXPECT_EQ(f.timeline->frameCount(), 1);
}

TEST(LegacyImport, anUpperCaseWordTableEntryKeepsItsApplicationsOut) {
  const auto lexicon = CapturePrivacyLexicon::fromJson(R"({
    "prohibitedBundleFragments": ["KeyChain"], "prohibitedTitleFragments": [],
    "screenSharingOwners": [], "screenSharingTitleFragments": []})");
  ASSERT_TRUE(lexicon);
  HistoryFixture f;
  f.timeline->record({.time = f.now - 3h, .app = "Vault", .bundleID = "com.keychain.x"});
  MivoraEvidenceEvent kept{.id = "kept",
                           .start = f.now - 2h,
                           .appName = "Text Editor",
                           .source = EvidenceSource::activity,
                           .strength = EvidenceStrength::foregroundDocument};
  MivoraEvidenceEvent refused = kept;
  refused.id = "refused";
  refused.appName = "Vault";
  refused.appBundleIdentifier = "com.keychain.x";
  f.evidence->record(
      std::vector{MivoraEvidenceEvent::normalized(kept), MivoraEvidenceEvent::normalized(refused)},
      IndexPolicy::defaultPolicy(), f.now);
  f.history->importLegacyCaptures(*lexicon, f.now);

  const auto frames = f.timeline->frames(std::nullopt, {}, false, {}, 10);
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames[0].app, "Text Editor");
}

}  // namespace
}  // namespace mivora
