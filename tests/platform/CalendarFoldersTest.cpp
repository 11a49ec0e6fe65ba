#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ScopedEnvironment.h"
#include "platform/linux/CalendarFolders.h"
#include "platform/linux/FolderListing.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

// Evolution's sources hold one calendar.ics each; below Orvanta's own folder and the added ones
// every .ics file is a calendar, and a file below an added folder inside another belongs to the
// deepest.
TEST(CalendarFoldersTest, eachCalendarFileBelongsToOneFolderTheDeepest) {
  const storetest::ScratchFolder home;
  const platformtest::ScopedEnvironment data("XDG_DATA_HOME", (home / "data").c_str());
  const fs::path synced = home / "synced";
  const fs::path work = home / "synced/work";
  const CalendarFolders folders = CalendarFolders::of({work, synced, synced / ""});
  ASSERT_EQ(folders.folders().size(), 4u);
  const auto owner = [&](const fs::path& file) {
    for (std::size_t index = 0; index < folders.folders().size(); ++index) {
      if (folders.holdsCalendarFile(index, file)) return static_cast<int>(index);
    }
    return -1;
  };
  struct Row {
    fs::path file;
    int owner;
  };
  for (const Row& row : std::vector<Row>{
           {home / "data/evolution/calendar/system/calendar.ics", 0},
           {home / "data/evolution/calendar/system/other.ics", -1},
           {home / "data/Mivora/calendars/team/a.ics", 1},
           {synced / "family/b.ICS", 2},
           {work / "c.ics", 3},
           {work / "notes.txt", -1},
           {home / "elsewhere/d.ics", -1}}) {
    EXPECT_EQ(owner(row.file), row.owner) << row.file;
  }
  EXPECT_TRUE(folders.reachesInto(0, (home / "data/evolution/calendar/system").string()));
  EXPECT_FALSE(folders.reachesInto(0, (home / "data/evolution/calendar/system/deeper").string()));
  EXPECT_TRUE(folders.reachesInto(2, (synced / "family/2026").string()));
}

// A look without a watch tells a file that came, went or changed (its size or time), and a
// folder only when it came, went or was replaced: what it holds is its own look's.
TEST(FolderListingTest, tellsWhatCameWentOrChanged) {
  const storetest::ScratchFolder folder;
  folder.write("kept.ics", "a");
  folder.write("grows.ics", "a");
  folder.write("goes.ics", "a");
  folder.folder("sub");
  const auto before = FolderListing::of(folder.path().string());
  ASSERT_TRUE(before);
  std::ofstream(folder / "grows.ics", std::ios::app) << "more";
  fs::remove(folder / "goes.ics");
  folder.write("came.ics", "a");
  folder.write("sub/inside.ics", "a");
  const auto after = FolderListing::of(folder.path().string());
  ASSERT_TRUE(after);
  EXPECT_EQ(after->changedSince(*before),
            (std::vector<std::string>{"came.ics", "goes.ics", "grows.ics"}));
  EXPECT_FALSE(FolderListing::of((folder / "missing").string()));
}

}  // namespace
}  // namespace mivora
