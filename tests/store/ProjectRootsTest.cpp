#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "NamedRows.h"
#include "core/runtime/Text.h"
#include "core/store/ProjectRoots.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using storetest::ScratchFolder;

ProjectRoots::Lexicon testLexicon() {
  return {.markers = {".git", "package.json", "Cargo.toml"},
          .bundleSuffixes = {".xcodeproj", ".csproj"},
          .componentSubdirectories = {"backend"},
          .platformSubdirectories = {"ios", "android"}};
}

// Installs a lexicon for one test and restores the program's own afterwards.
class ProjectRootsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProjectRoots::setLexicon(testLexicon());
    ProjectRoots::forgetCachedRoots();
  }
  void TearDown() override {
    ProjectRoots::setLexicon(std::nullopt);
    ProjectRoots::forgetCachedRoots();
  }
  ScratchFolder scratch;
};

struct LexiconCase {
  const char* name;
  std::string json;
  std::optional<ProjectRoots::Lexicon> expected;
};

const LexiconCase kLexiconCases[] = {
    {"allListsWithBoilerplate",
     R"({"markers":["go.mod"],"bundleSuffixes":[".sln"],"componentSubdirectories":["app"],
         "platformSubdirectories":["ios"],"boilerplateDescriptions":["a new flutter project"],
         "other":1})",
     ProjectRoots::Lexicon{
         .markers = {"go.mod"},
         .bundleSuffixes = {".sln"},
         .componentSubdirectories = {"app"},
         .platformSubdirectories = {"ios"},
         .boilerplateDescriptions = std::vector<std::string>{"a new flutter project"}}},
    {"boilerplateNullIsAbsent",
     R"({"markers":[],"bundleSuffixes":[],"componentSubdirectories":[],
         "platformSubdirectories":[],"boilerplateDescriptions":null})",
     ProjectRoots::Lexicon{}},
    {"requiredListMissingRejects",
     R"({"markers":[],"bundleSuffixes":[],"componentSubdirectories":[]})", std::nullopt},
    {"requiredListOfWrongTypeRejects",
     R"({"markers":".git","bundleSuffixes":[],"componentSubdirectories":[],
         "platformSubdirectories":[]})",
     std::nullopt},
    {"boilerplateOfWrongTypeRejects",
     R"({"markers":[],"bundleSuffixes":[],"componentSubdirectories":[],
         "platformSubdirectories":[],"boilerplateDescriptions":"todo"})",
     std::nullopt},
    {"notJsonRejects", "markers: [.git]", std::nullopt},
};

class ProjectRootsLexiconTest : public ::testing::TestWithParam<LexiconCase> {};

TEST_P(ProjectRootsLexiconTest, decodesOnlyACompleteLexicon) {
  EXPECT_EQ(ProjectRoots::lexiconFromJson(GetParam().json), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectRootsLexiconTest, ::testing::ValuesIn(kLexiconCases),
                         rowName);

TEST(ProjectRootsShippedLexiconTest, shippedLexiconLoadsWithMarkersAndBoilerplate) {
  const ProjectRoots::Lexicon lexicon = ProjectRoots::loadLexicon(MivoraResources::bundle());
  EXPECT_NE(lexicon, ProjectRoots::builtInLexicon());
  EXPECT_NE(std::ranges::find(lexicon.markers, "Cargo.toml"), lexicon.markers.end());
  ASSERT_TRUE(lexicon.boilerplateDescriptions.has_value());
  EXPECT_NE(std::ranges::find(*lexicon.boilerplateDescriptions, "a new flutter project"),
            lexicon.boilerplateDescriptions->end());
  for (const auto& list : {lexicon.componentSubdirectories, lexicon.platformSubdirectories,
                           *lexicon.boilerplateDescriptions}) {
    for (const std::string& entry : list) EXPECT_EQ(entry, text::lowercased(entry)) << entry;
  }
}

TEST(ProjectRootsShippedLexiconTest, missingResourceGivesTheBuiltInLexicon) {
  const ScratchFolder emptyBundle;
  EXPECT_EQ(ProjectRoots::loadLexicon(MivoraResources::Bundle(emptyBundle.path())),
            ProjectRoots::builtInLexicon());
}

struct RootCase {
  const char* name;
  std::vector<std::string> entries;  // files, or folders when ending in "/"
  std::string folder;                // the folder tested, relative
  bool scanContents;
  bool expected;
};

const RootCase kRootCases[] = {
    {"markerFile", {"p/package.json"}, "p", false, true},
    {"markerFolder", {"p/.git/"}, "p", false, true},
    {"noMarker", {"p/notes.txt"}, "p", true, false},
    {"platformFolderNeverARoot", {"p/iOS/Cargo.toml"}, "p/iOS", true, false},
    {"bundleSuffixWhenScanning", {"p/App.xcodeproj/"}, "p", true, true},
    {"bundleSuffixIgnoredWithoutScanning", {"p/App.xcodeproj/"}, "p", false, false},
    {"bundleSuffixIsCaseSensitive", {"p/App.XCODEPROJ/"}, "p", true, false},
    {"componentHoldingMarkerWhenScanning", {"p/Backend/package.json"}, "p", true, true},
    {"componentIgnoredWithoutScanning", {"p/backend/package.json"}, "p", false, false},
    {"componentWithoutMarker", {"p/backend/main.go"}, "p", true, false},
};

class ProjectRootsRootTest : public ProjectRootsTest,
                             public ::testing::WithParamInterface<RootCase> {};

TEST_P(ProjectRootsRootTest, recognisesProjectRoots) {
  for (const std::string& entry : GetParam().entries) {
    if (entry.ends_with('/')) {
      scratch.folder(entry);
    } else {
      scratch.write(entry, "");
    }
  }
  EXPECT_EQ(ProjectRoots::isProjectRoot(scratch / GetParam().folder, GetParam().scanContents),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectRootsRootTest, ::testing::ValuesIn(kRootCases),
                         rowName);

TEST_F(ProjectRootsTest, outermostMarkedFolderWinsWithoutGit) {
  scratch.write("outer/package.json", "");
  scratch.write("outer/inner/Cargo.toml", "");
  const fs::path file = scratch.write("outer/inner/src/main.rs", "");
  EXPECT_EQ(ProjectRoots::root(file, false, 8), scratch / "outer");
}

TEST_F(ProjectRootsTest, nearestGitFolderWinsAtOnce) {
  scratch.write("outer/package.json", "");
  scratch.folder("outer/inner/.git");
  const fs::path file = scratch.write("outer/inner/src/main.rs", "");
  EXPECT_EQ(ProjectRoots::root(file, false, 8), scratch / "outer/inner");
}

TEST_F(ProjectRootsTest, walkExaminesAtMostTheGivenNumberOfFolders) {
  scratch.folder("p/.git");
  const fs::path file = scratch.write("p/a/b/c.txt", "");
  EXPECT_EQ(ProjectRoots::root(file, false, 2), std::nullopt);
  EXPECT_EQ(ProjectRoots::root(file, false, 3), scratch / "p");
}

TEST_F(ProjectRootsTest, walkNeverExaminesTheHomeFolder) {
  scratch.folder(".git");  // the scratch folder lies directly in the home folder
  fs::create_directories(paths::home() / ".git");
  const fs::path file = scratch.write("notes.txt", "");
  EXPECT_EQ(ProjectRoots::root(file, false, 8), scratch.path());
  EXPECT_EQ(ProjectRoots::root(paths::home() / "top.txt", false, 8), std::nullopt);
  fs::remove_all(paths::home() / ".git");
}

TEST_F(ProjectRootsTest, walkNeverExaminesTheRootFolder) {
  // "/" holds "tmp", so it would qualify if the walk reached it.
  ProjectRoots::setLexicon(ProjectRoots::Lexicon{.markers = {"tmp"}});
  scratch.folder("p/tmp");
  EXPECT_EQ(ProjectRoots::root(scratch / "p/notes.txt", false, 8), scratch / "p");
  EXPECT_EQ(ProjectRoots::root("/no-such-folder-here/notes.txt", false, 8), std::nullopt);
  EXPECT_EQ(ProjectRoots::cachedRootPath("/no-such-folder-here/notes.txt"), std::nullopt);
}

// A path `depth` folders below a project folder holding ".git".
fs::path fileBelowProject(const ScratchFolder& scratch, int depth) {
  fs::path relative = "p";
  for (int level = 1; level <= depth; ++level) relative /= "d" + std::to_string(level);
  scratch.folder("p/.git");
  return scratch.write(relative / "notes.txt", "");
}

TEST_F(ProjectRootsTest, cachedRootPathExaminesEightFolders) {
  EXPECT_EQ(ProjectRoots::cachedRootPath(fileBelowProject(scratch, 7).string()),
            (scratch / "p").string());
  EXPECT_EQ(ProjectRoots::cachedRootPath(fileBelowProject(scratch, 8).string()), std::nullopt);
}

TEST_F(ProjectRootsTest, cachedRootPathIsOutermostMarkedFolder) {
  scratch.write("outer/package.json", "");
  scratch.write("outer/inner/Cargo.toml", "");
  const fs::path file = scratch.write("outer/inner/src/main.rs", "");
  EXPECT_EQ(ProjectRoots::cachedRootPath(file.string()), (scratch / "outer").string());
  EXPECT_EQ(ProjectRoots::cachedRootPath((scratch / "loose.txt").string()), std::nullopt);
}

TEST_F(ProjectRootsTest, siblingFoldersOfDifferentProjectsGetTheirOwnRoots) {
  scratch.folder("work/alpha/.git");
  scratch.write("work/beta/package.json", "");
  EXPECT_EQ(ProjectRoots::cachedRootPath((scratch / "work/alpha").string()),
            (scratch / "work/alpha").string());
  EXPECT_EQ(ProjectRoots::cachedRootPath((scratch / "work/beta").string()),
            (scratch / "work/beta").string());
  EXPECT_EQ(ProjectRoots::cachedRootPath((scratch / "work/beta/").string()),
            (scratch / "work/beta").string());
}

TEST_F(ProjectRootsTest, filesOfOneFolderShareOneCachedAnswerThatIsNeverRefreshed) {
  const fs::path first = scratch.write("p/first.txt", "");
  EXPECT_EQ(ProjectRoots::cachedRootPath(first.string()), std::nullopt);
  scratch.folder("p/.git");
  EXPECT_EQ(ProjectRoots::cachedRootPath((scratch / "p/second.txt").string()), std::nullopt);
  EXPECT_EQ(ProjectRoots::root(first, false, 8), scratch / "p");
}

TEST_F(ProjectRootsTest, cacheIsEmptiedWholeWhenItOutgrowsItsBound) {
  const std::string watched = (scratch / "p/notes.txt").string();
  EXPECT_EQ(ProjectRoots::cachedRootPath(watched), std::nullopt);
  auto cacheAnotherFolder = [this, next = 0]() mutable {
    ProjectRoots::cachedRootPath((scratch / ("k" + std::to_string(next++)) / "f").string());
  };
  for (int entries = 1; entries < 4097; ++entries) cacheAnotherFolder();
  scratch.folder("p/.git");
  EXPECT_EQ(ProjectRoots::cachedRootPath(watched), std::nullopt) << "4097 entries are kept";
  cacheAnotherFolder();  // the 4098th folder empties the cache before it is stored
  EXPECT_EQ(ProjectRoots::cachedRootPath(watched), (scratch / "p").string());
}

}  // namespace
}  // namespace mivora
