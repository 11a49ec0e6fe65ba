#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DamagedDatabase.h"
#include "NamedRows.h"
#include "core/store/MivoraStore.h"
#include "platform/fake/FakeBackupExclusion.h"
#include "store/StoreTestSupport.h"

namespace mivora {
namespace {

using storetest::entry;
using storetest::pathsOf;
using testenv::damageTable;
using testenv::fileHolds;
namespace fs = std::filesystem;

constexpr const char* kOldPath = "/home/user/projects/zebra-notes.txt";
constexpr const char* kOldWord = "okapimarker";

bool anyFileHolds(const fs::path& file, const std::string& text) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    if (fileHolds(file.string() + suffix, text)) return true;
  }
  return false;
}

// An index file holding one entry, written and closed; the store opened on it counts what it
// tells of starting afresh.
class MivoraStoreDamageTest : public testing::Test {
 protected:
  void SetUp() override {
    BackupExclusion::setShared(std::make_shared<FakeBackupExclusion>());
    MivoraStore earlier(file_, recorded_.pause());
    earlier.upsert({entry(kOldPath, std::string(kOldWord) + " content")},
                   earlier.nextGeneration());
  }
  void TearDown() override { BackupExclusion::setShared(nullptr); }

  // Opens the store and counts its notices; each notice also asks the store for its count,
  // which only works when the store's lock has been let go.
  std::unique_ptr<MivoraStore> open() {
    auto store = std::make_unique<MivoraStore>(file_, recorded_.pause());
    store->onStartedAfresh([this, opened = store.get()] {
      ++notices_;
      countWhenTold_ = opened->count();
    });
    return store;
  }

  const fs::path file_ = storetest::freshFolder() / "mivora-index.sqlite";
  storetest::RecordedPauses recorded_;
  int notices_ = 0;
  std::int64_t countWhenTold_ = -1;
};

struct DamageRow {
  const char* name;
  const char* table;
  // The first use of the index after opening, which meets the damaged table.
  std::function<void(MivoraStore&)> firstUse;
};

class MivoraStoreDamageFoundLater : public MivoraStoreDamageTest,
                                    public testing::WithParamInterface<DamageRow> {};

TEST_P(MivoraStoreDamageFoundLater, deletesTheFileTellsOfAnEmptyIndexAndIndexesIntoAFreshOne) {
  ASSERT_TRUE(anyFileHolds(file_, kOldWord));
  damageTable(file_, GetParam().table);
  const auto store = open();

  GetParam().firstUse(*store);

  EXPECT_EQ(notices_, 1);
  EXPECT_EQ(countWhenTold_, 0);
  EXPECT_FALSE(anyFileHolds(file_, kOldWord));
  EXPECT_TRUE(recorded_.pauses.empty());
  store->upsert({entry("/home/user/notes/giraffe-plan.txt")}, store->nextGeneration());
  EXPECT_EQ(pathsOf(*store, store->matches("giraffe", /*prefix=*/true, 10)),
            std::vector<std::string>{"/home/user/notes/giraffe-plan.txt"});
  EXPECT_TRUE(store->matches("zebra", /*prefix=*/true, 10).empty());
}

INSTANTIATE_TEST_SUITE_P(
    MivoraStoreDamageTest, MivoraStoreDamageFoundLater,
    testing::Values(
        DamageRow{"PathLookUp", "files",
                  [](MivoraStore& store) { EXPECT_EQ(store.record(kOldPath), std::nullopt); }},
        DamageRow{"NameMatch", "files_fts_data",
                  [](MivoraStore& store) {
                    EXPECT_TRUE(store.matches("zebra", /*prefix=*/true, 10).empty());
                  }},
        // The file holding the entries is gone, so the wipe is done.
        DamageRow{"Wipe", "files", [](MivoraStore& store) { EXPECT_TRUE(store.removeAll()); }}),
    rowName);

TEST_F(MivoraStoreDamageTest, aFreshIndexDamagedAgainInTheSameRunIsLeftFailing) {
  damageTable(file_, "files");
  const auto store = open();
  store->record(kOldPath);
  store->upsert({entry("/home/user/notes/giraffe-plan.txt", "fresh content")},
                store->nextGeneration());
  damageTable(file_, "files");

  EXPECT_EQ(store->record("/home/user/notes/giraffe-plan.txt"), std::nullopt);
  EXPECT_FALSE(store->removeAll());
  EXPECT_EQ(notices_, 1);
  EXPECT_TRUE(fileHolds(file_, "fresh content")) << "the fresh file stays in place";
}

}  // namespace
}  // namespace mivora
