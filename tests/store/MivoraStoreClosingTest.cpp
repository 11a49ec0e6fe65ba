#include <gtest/gtest.h>

#include <filesystem>

#include "core/store/MivoraStore.h"
#include "store/StoreTestSupport.h"

namespace mivora {
namespace {

using storetest::entry;
namespace fs = std::filesystem;

TEST(MivoraStoreClosing, aClosedStoreFindsNothingAndWritesNothingIntoItsFile) {
  const fs::path file = storetest::freshFolder() / "mivora-index.sqlite";
  MivoraStore store(file);
  store.upsert({entry("/docs/invoice.pdf", "tax report")}, store.nextGeneration());
  ASSERT_EQ(store.count(), 1);

  store.close();

  EXPECT_TRUE(store.isClosed());
  EXPECT_EQ(store.count(), 0);
  EXPECT_TRUE(store.matches("invoice", /*prefix=*/true, 10).empty());
  EXPECT_FALSE(store.record("/docs/invoice.pdf"));
  EXPECT_TRUE(store.recent({.limit = 10}).empty());

  store.upsert({entry("/docs/late.txt", "written after closing")}, store.nextGeneration());
  EXPECT_FALSE(store.setMetaValue("note", "late"));
  EXPECT_EQ(store.count(), 0);

  MivoraStore reopened(file);
  EXPECT_EQ(reopened.count(), 1) << "the file keeps what it held and gets nothing more";
  EXPECT_FALSE(reopened.record("/docs/late.txt"));
}

TEST(MivoraStoreClosing, theFileCanBeDeletedAndMadeAnewWhileTheClosedStoreIsStillHeld) {
  const fs::path file = storetest::freshFolder() / "mivora-index.sqlite";
  MivoraStore old(file);
  old.upsert({entry("/docs/invoice.pdf")}, old.nextGeneration());
  old.close();
  for (const std::string suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);

  MivoraStore fresh(file);
  old.upsert({entry("/docs/stale.pdf")}, old.nextGeneration());

  EXPECT_FALSE(fresh.isClosed());
  EXPECT_EQ(fresh.count(), 0);
  fresh.upsert({entry("/docs/new.pdf")}, fresh.nextGeneration());
  EXPECT_EQ(fresh.count(), 1);
  EXPECT_EQ(old.count(), 0);
}

}  // namespace
}  // namespace mivora
