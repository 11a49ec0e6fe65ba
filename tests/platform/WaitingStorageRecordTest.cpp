#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/MountTable.h"
#include "platform/linux/WaitingStorageRecord.h"
#include "store/ScratchFolder.h"

// The record this user's processes share of the storages judged waiting.
namespace mivora {
namespace {

// Many changes made at once, as processes started together make them: none is lost, and a
// storage taken out is out.
TEST(WaitingStorageRecord, changesMadeAtOnceAreAllKept) {
  const storetest::ScratchFolder folder;
  // Waiting for each other as long as a busy machine takes.
  const WaitingStorageRecord record(folder.path() / "waiting-storage.json",
                                    std::chrono::minutes(2));
  // Mounts that stay while the test runs (other tests mount and unmount shares meanwhile).
  const std::vector<std::string> mounted = MountTable::read();
  std::vector<std::string> mounts;
  for (const std::string lasting : {"/", "/proc", "/sys", "/dev", "/dev/pts", "/dev/shm", "/run"})
    if (std::ranges::find(mounted, lasting) != mounted.end()) mounts.push_back(lasting);
  if (mounts.size() < 2) GTEST_SKIP() << "fewer than two lasting mount points to record";
  const Date since = Date::clock::now();

  std::vector<std::jthread> changes;
  for (const std::string& mount : mounts) {
    changes.emplace_back([&record, mount, since] {
      record.update(mount, mount + "/look", since);
      record.update(mount, {}, std::nullopt);
      record.update(mount, mount + "/look", since);
    });
  }
  changes.clear();
  record.update(mounts.front(), {}, std::nullopt);

  const WaitingStorageRecord::Storages kept = record.read();
  EXPECT_EQ(kept.size(), mounts.size() - 1);
  EXPECT_FALSE(kept.contains(mounts.front()));
  for (std::size_t mount = 1; mount < mounts.size(); ++mount) {
    ASSERT_TRUE(kept.contains(mounts[mount])) << mounts[mount];
    EXPECT_EQ(kept.at(mounts[mount]).first, mounts[mount] + "/look");
  }
}

}  // namespace
}  // namespace mivora
