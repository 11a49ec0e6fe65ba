#include <gtest/gtest.h>

#include "core/files/RecentFiles.h"
#include "files/FileQueryTestSupport.h"

namespace mivora {
namespace {

using filequerytest::FixtureHome;
using filequerytest::kBaseInstant;
using filequerytest::titlesOf;
using Titles = std::vector<std::string>;

class RecentFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    double modified = kBaseInstant;
    std::vector<IndexEntry> rows;
    // Oldest first, so the newest is the last one.
    for (const char* relative :
         {"Documents/a.txt", "Desktop/b.txt", "Downloads/c.txt", "Elsewhere/d.txt",
          "Documents/deep/sub/e.txt", "Documents/private/f.txt", "Documents/.g.txt",
          "Downloads/gone.txt"}) {
      rows.push_back(fixture_.file(relative, "", modified += 10));
    }
    rows.push_back(fixture_.folder("Documents", modified += 10));
    fixture_.index(rows);
    std::filesystem::remove(fixture_.path("Downloads/gone.txt"));
  }

  Titles recent(int limit, const std::set<std::string>& excluding = {},
                const std::optional<std::vector<std::filesystem::path>>& inFolders = std::nullopt) {
    const IndexPolicy policy({fixture_.path("Documents/private")}, {}, {});
    return titlesOf(RecentFiles::recentFiles(fixture_.store(), policy, fixture_.home(), limit,
                                             excluding, inFolders));
  }

  FixtureHome fixture_;
};

TEST_F(RecentFilesTest, newestFilesInsideTheWellKnownFoldersThatMayStillBeShown) {
  EXPECT_EQ(recent(10), (Titles{"e.txt", "c.txt", "b.txt", "a.txt"}))
      << "no folder itself, nothing outside, excluded, hidden or gone";
}

TEST_F(RecentFilesTest, limitAndExcludedIdsNarrowTheList) {
  struct Case {
    const char* name;
    int limit;
    std::set<std::string> excluding;
    Titles expected;
  };
  const Case cases[] = {
      {"limit", 2, {}, {"e.txt", "c.txt"}},
      {"excluded newest", 2, {fixture_.path("Documents/deep/sub/e.txt")}, {"c.txt", "b.txt"}},
      {"no limit", 0, {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(recent(c.limit, c.excluding), c.expected) << c.name;
}

TEST_F(RecentFilesTest, givenFoldersReplaceTheWellKnownOnes) {
  EXPECT_EQ(recent(10, {}, std::vector<std::filesystem::path>{fixture_.path("Elsewhere")}),
            Titles{"d.txt"});
}

TEST_F(RecentFilesTest, fetchSizeBoundsHowFarDownTheListACallLooks) {
  std::vector<IndexEntry> newer;
  for (int i = 0; i < 8; ++i) {
    newer.push_back(fixture_.file("Downloads/new" + std::to_string(i) + ".txt", "",
                                  kBaseInstant + 1000 + i));
  }
  fixture_.index(newer);
  for (int i = 0; i < 8; ++i) {
    std::filesystem::remove(fixture_.path("Downloads/new" + std::to_string(i) + ".txt"));
  }
  EXPECT_EQ(recent(1), Titles{}) << "four rows asked for, all of them gone";
  EXPECT_EQ(recent(3), Titles{"e.txt"})
      << "twelve rows asked for: the eight gone, then gone.txt, .g.txt, private/f.txt, e.txt";
}

}  // namespace
}  // namespace mivora
