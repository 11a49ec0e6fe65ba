#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DamagedDatabase.h"
#include "NamedRows.h"
#include "core/store/ActivityStore.h"
#include "platform/fake/FakeBackupExclusion.h"
#include "store/ActivityTestSupport.h"

namespace mivora {
namespace {

using activitytest::frame;
using testenv::damageTable;
using testenv::fileHolds;
namespace fs = std::filesystem;

constexpr const char* kOldWord = "zanzibarquartz";

bool anyFileHolds(const fs::path& file, const std::string& text) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    if (fileHolds(file.string() + suffix, text)) return true;
  }
  return false;
}

std::size_t framesWith(ActivityStore& store, const std::string& word) {
  return store.frames(std::nullopt, {word}, /*matchingAny=*/false, {}, 10).size();
}

// A timeline file holding the text of a frame and a tab, written and closed.
class ActivityStoreDamageTest : public testing::Test {
 protected:
  void SetUp() override {
    BackupExclusion::setShared(std::make_shared<FakeBackupExclusion>());
    ActivityStore earlier(file_, recorded_.pause());
    earlier.record(frame(0, "Editor", std::string(kOldWord) + " ledger"));
    earlier.recordTabs({{.time = storetest::at(activitytest::kBase), .browser = "Web",
                         .title = std::string(kOldWord) + " tab", .url = "https://example.org"}});
  }
  void TearDown() override { BackupExclusion::setShared(nullptr); }

  const fs::path file_ = storetest::freshFolder() / "activity.sqlite";
  storetest::RecordedPauses recorded_;
};

struct DamageRow {
  const char* name;
  const char* table;
  // The first use of the timeline after opening, which meets the damaged table.
  std::function<void(ActivityStore&)> firstUse;
};

class ActivityStoreDamageFoundLater : public ActivityStoreDamageTest,
                                      public testing::WithParamInterface<DamageRow> {};

TEST_P(ActivityStoreDamageFoundLater, deletesTheFileWithAllItsTextAndRecordsIntoAFreshOne) {
  ASSERT_TRUE(anyFileHolds(file_, kOldWord));
  damageTable(file_, GetParam().table);
  ActivityStore store(file_, recorded_.pause());

  GetParam().firstUse(store);

  EXPECT_FALSE(anyFileHolds(file_, kOldWord)) << "no text of the damaged timeline survives";
  EXPECT_TRUE(fs::exists(file_));
  EXPECT_TRUE(recorded_.pauses.empty());
  EXPECT_NE(store.record(frame(120, "Editor", "fresh notes")).id, 0);
  EXPECT_EQ(framesWith(store, "fresh"), 1u);
  EXPECT_EQ(framesWith(store, kOldWord), 0u);
  EXPECT_TRUE(anyFileHolds(file_, "fresh notes"));
}

INSTANTIATE_TEST_SUITE_P(
    ActivityStoreDamageTest, ActivityStoreDamageFoundLater,
    testing::Values(
        DamageRow{"FrameSearch", "frames",
                  [](ActivityStore& store) { EXPECT_EQ(framesWith(store, kOldWord), 0u); }},
        DamageRow{"Recording", "segments",
                  [](ActivityStore& store) {
                    EXPECT_EQ(store.record(frame(60, "Editor", "lost")).id, 0);
                  }},
        // The file holding the text is gone, so the wipe is done.
        DamageRow{"Wipe", "frames", [](ActivityStore& store) { EXPECT_TRUE(store.clear()); }}),
    rowName);

TEST_F(ActivityStoreDamageTest, aFreshTimelineDamagedAgainInTheSameRunIsLeftFailing) {
  damageTable(file_, "frames");
  ActivityStore store(file_, recorded_.pause());
  framesWith(store, kOldWord);
  store.record(frame(120, "Editor", "fresh notes"));
  damageTable(file_, "frames");

  EXPECT_EQ(framesWith(store, "fresh"), 0u);
  EXPECT_EQ(store.record(frame(180, "Editor", "more notes")).id, 0);
  EXPECT_FALSE(store.clear());
  EXPECT_TRUE(fileHolds(file_, "fresh notes")) << "the fresh file stays in place";
}

}  // namespace
}  // namespace mivora
