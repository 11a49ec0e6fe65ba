#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "core/runtime/Text.h"
#include "core/understanding/ProjectRoots.h"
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
  void SetUp() override { ProjectRoots::setLexicon(testLexicon()); }
  void TearDown() override { ProjectRoots::setLexicon(std::nullopt); }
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
                         [](const auto& info) { return std::string(info.param.name); });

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
                         [](const auto& info) { return std::string(info.param.name); });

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

}  // namespace
}  // namespace mivora
