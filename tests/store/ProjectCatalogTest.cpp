#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/store/ProjectCatalog.h"
#include "core/store/ProjectRoots.h"
#include "platform/fake/FakeFolderTags.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using storetest::ScratchFolder;
using Strings = std::vector<std::string>;

// Tags from a fake, the program's own project-markers lexicon.
class ProjectCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override { ProjectRoots::setLexicon(std::nullopt); }

  ProjectInfo infoOf(const fs::path& root) {
    return ProjectCatalog::info(root, paths::home(), IndexPolicy::defaultPolicy(), *tags);
  }

  std::shared_ptr<FakeFolderTags> tags = std::make_shared<FakeFolderTags>();
  ScratchFolder scratch;
};

TEST_F(ProjectCatalogTest, describesAProjectFromItsManifestsDocumentsAndGitConfig) {
  const fs::path root = scratch.folder("code/renderer");
  scratch.write("code/renderer/package.json", R"({"description": "CLI for X",
      "dependencies": {"react": "^18", "Chalk": "5"}, "devDependencies": {"jest": "29"}})");
  scratch.write("code/renderer/README.md",
                "# X\n\n[![CI](https://ci.example/badge.svg)](https://ci.example)\n\n"
                "A tool that renders things.\n");
  scratch.write("code/renderer/.git/config",
                "[core]\n\tbare = false\n[remote \"origin\"]\n"
                "\turl = https://deploy:s3cret@github.com/acme/renderer.git\n");
  tags->set(root, {"work"});

  const std::string readme =
      "# X\n\n[![CI](https://ci.example/badge.svg)](https://ci.example)\n\n"
      "A tool that renders things.\n";
  const std::string scratchName = scratch.path().filename().string();
  const ProjectInfo expected{.description = "CLI for X · A tool that renders things.",
                             .documentation = readme,
                             .dependencies = {"react", "chalk", "jest"},
                             .remote = "https://github.com/acme/renderer.git",
                             .organisation = "acme",
                             .tags = {"work"},
                             .parentFolders = {scratchName, "code"}};
  const ProjectInfo info = infoOf(root);
  EXPECT_EQ(info, expected);
  EXPECT_EQ(info.metaText(), "react chalk jest https://github.com/acme/renderer.git acme work " +
                                 scratchName + " code");
}

TEST_F(ProjectCatalogTest, folderWithNothingRecognisableHasOnlyItsParentFolders) {
  const fs::path root = scratch.folder("a/plain");
  const ProjectInfo info = infoOf(root);
  const std::string scratchName = scratch.path().filename().string();
  EXPECT_EQ(info, (ProjectInfo{.parentFolders = {scratchName, "a"}}));
  EXPECT_EQ(info.metaText(), scratchName + " a");
}

TEST_F(ProjectCatalogTest, readmeComesFirstThenCodePointOrderAndANinthDocumentIsNotRead) {
  for (const char* name : {"notes.md", "Zeta.md", "readme.MD", "CHANGELOG.md", "a.txt", "b.txt",
                           "c.txt", "d.txt", "e.txt", ".hidden.md", "image.png"}) {
    scratch.write(name, name);
  }
  EXPECT_EQ(infoOf(scratch.path()).documentation,
            "readme.MD\nCHANGELOG.md\nZeta.md\na.txt\nb.txt\nc.txt\nd.txt\ne.txt");
}

TEST_F(ProjectCatalogTest, onlyTheFirstTwelveDocsEntriesAreConsidered) {
  for (int i = 0; i < 12; ++i) scratch.folder("docs/a" + std::to_string(10 + i));
  scratch.write("docs/z.md", "thirteenth");
  EXPECT_EQ(infoOf(scratch.path()).documentation, "");

  scratch.write("docs/Guide.md", "guide");
  scratch.write("docs/SETUP.MD", "extension test is case-sensitive");
  EXPECT_EQ(infoOf(scratch.path()).documentation, "guide");
}

struct SafetyCase {
  const char* name;
  std::function<void(const ScratchFolder&, const ScratchFolder& outside)> make;
};

const SafetyCase kSafetyCases[] = {
    {"sensitiveRootDocumentNotRead",
     [](const ScratchFolder& f, const ScratchFolder&) { f.write("secrets.md", "SECRET"); }},
    {"sensitiveDocsFileNotRead",
     [](const ScratchFolder& f, const ScratchFolder&) {
       f.write("docs/aws-credentials.txt", "SECRET");
     }},
    {"symlinkedReadmeNotFollowed",
     [](const ScratchFolder& f, const ScratchFolder& outside) {
       fs::create_symlink(outside.write(".aws/config", "SECRET"), f / "README.md");
     }},
    {"symlinkedDocsFolderNotFollowed",
     [](const ScratchFolder& f, const ScratchFolder& outside) {
       outside.write(".aws/notes.md", "SECRET");
       fs::create_directory_symlink(outside / ".aws", f / "docs");
     }},
    {"fifoReadmeDoesNotHang",
     [](const ScratchFolder& f, const ScratchFolder&) { mkfifo((f / "README.md").c_str(), 0600); }},
    {"folderNamedLikeADocumentSkipped",
     [](const ScratchFolder& f, const ScratchFolder&) { f.folder("README.md"); }},
};

class ProjectCatalogSafetyTest : public ProjectCatalogTest,
                                 public ::testing::WithParamInterface<SafetyCase> {};

TEST_P(ProjectCatalogSafetyTest, readsOnlyDocumentsItMay) {
  const ScratchFolder outside;
  scratch.write("notes.md", "notes");
  GetParam().make(scratch, outside);
  EXPECT_EQ(infoOf(scratch.path()).documentation, "notes");
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectCatalogSafetyTest, ::testing::ValuesIn(kSafetyCases),
                         rowName);

TEST_F(ProjectCatalogTest, docsFolderExcludedByThePolicyIsNotRead) {
  scratch.write("README.md", "readme");
  scratch.write("docs/private.md", "private");
  const IndexPolicy policy({(scratch / "docs").string()}, {},
                           IndexPolicy::defaultSensitivePatterns());
  EXPECT_EQ(ProjectCatalog::info(scratch.path(), paths::home(), policy, *tags).documentation,
            "readme");
}

struct EncodingCase {
  const char* name;
  std::string contents;
  std::string expected;
};

const std::string kNearlyFull(8191, 'a');

const EncodingCase kEncodingCases[] = {
    {"characterCutByTheReadLimitDropped", kNearlyFull + "\xC3\xA9 tail", kNearlyFull},
    {"fourByteCharacterCutByTheReadLimitDropped", std::string(8190, 'a') + "\xF0\x9F\x98\x80",
     std::string(8190, 'a')},
    {"invalidByteSkipsTheDocument", "caf\xFF", ""},
    {"incompleteCharacterAtTheRealEndSkipsTheDocument", "caf\xC3", ""},
    {"invalidByteBeforeTheCutSkipsTheDocument", "\xFF" + kNearlyFull + "\xC3\xA9", ""},
    {"emptyDocumentSkipped", "", ""},
};

class ProjectCatalogEncodingTest : public ProjectCatalogTest,
                                   public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(ProjectCatalogEncodingTest, documentsMustBeUtf8) {
  scratch.write("README.md", GetParam().contents);
  EXPECT_EQ(infoOf(scratch.path()).documentation, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectCatalogEncodingTest, ::testing::ValuesIn(kEncodingCases),
                         rowName);

struct RemoteCase {
  const char* name;
  std::string config;
  std::optional<std::string> remote;
  std::optional<std::string> organisation;
};

const RemoteCase kRemoteCases[] = {
    {"scpForm", "[remote \"origin\"]\n\turl = git@github.com:acme/tool.git\n",
     "github.com:acme/tool.git", "acme"},
    {"httpsUserAndPasswordStripped",
     "[remote \"origin\"]\n\turl = https://me:hunter2@gitlab.com/team/app\n",
     "https://gitlab.com/team/app", "team"},
    {"httpsTokenOnlyStripped", "\turl = https://ghp_abc123@github.com/o/r.git\n",
     "https://github.com/o/r.git", "o"},
    {"plainHttpsUnchanged", "\turl = https://github.com/o/r\n", "https://github.com/o/r", "o"},
    {"firstUrlLineOfAnySection",
     "[submodule \"lib\"]\n\turl = https://h/other/lib.git\n[remote \"origin\"]\n"
     "\turl = git@h:o/r\n",
     "https://h/other/lib.git", "other"},
    {"valueWithEqualsSignStaysWhole", "\turl = https://h/o/r?ref=main\n", "https://h/o/r?ref=main",
     "o"},
    {"singleSegmentAddressGivesItsHost", "\turl = https://host.example/repo\n",
     "https://host.example/repo", "host.example"},
    {"urlWithoutValuePassedOver", "\turl =\n\turl = https://h/o/r\n", "https://h/o/r", "o"},
    {"noUrlLine", "[core]\n\tbare = false\n", std::nullopt, std::nullopt},
};

class ProjectCatalogRemoteTest : public ProjectCatalogTest,
                                 public ::testing::WithParamInterface<RemoteCase> {};

TEST_P(ProjectCatalogRemoteTest, remoteIsTheFirstUrlWithoutCredentials) {
  scratch.write(".git/config", GetParam().config);
  const ProjectInfo info = infoOf(scratch.path());
  EXPECT_EQ(info.remote, GetParam().remote);
  EXPECT_EQ(info.organisation, GetParam().organisation);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectCatalogRemoteTest, ::testing::ValuesIn(kRemoteCases),
                         rowName);

TEST_F(ProjectCatalogTest, gitFileInsteadOfFolderGivesNoRemote) {
  scratch.write(".git", "gitdir: ../.git/worktrees/x\n");
  EXPECT_EQ(ProjectCatalog::gitRemote(scratch.path()), std::nullopt);
}

struct ParentCase {
  const char* name;
  std::string root;  // relative to the home folder, or absolute
  Strings expected;
};

const ParentCase kParentCases[] = {
    {"directlyInHome", "project", {}},
    {"twoLevelsDown", "a/b/project", {"a", "b"}},
    {"dotComponentsResolved", "a/./b/../b/project/", {"a", "b"}},
    {"outsideHome", "/opt/project", {}},
};

class ProjectCatalogParentTest : public ::testing::TestWithParam<ParentCase> {};

TEST_P(ProjectCatalogParentTest, parentFoldersAreThoseBetweenHomeAndProject) {
  const fs::path home = "/home/someone";
  FakeFolderTags tags;
  const ProjectInfo info =
      ProjectCatalog::info(home / GetParam().root, home, IndexPolicy::defaultPolicy(), tags);
  EXPECT_EQ(info.parentFolders, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectCatalogParentTest, ::testing::ValuesIn(kParentCases),
                         rowName);

struct ManifestCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;
  std::optional<std::string> expected;
};

const ManifestCase kManifestCases[] = {
    {"packageJson", {{"package.json", R"({"description": " Spaced "})"}}, " Spaced "},
    {"emptyPackageJsonFallsThrough",
     {{"package.json", R"({"description": ""})"}, {"Cargo.toml", "description = \"From cargo\"\n"}},
     "From cargo"},
    {"pubspecQuoted",
     {{"pubspec.yaml", "name: app\ndescription: 'An app for pets.'\n"}},
     "An app for pets."},
    {"pubspecFoldedBlock",
     {{"pubspec.yaml", "description: >-\n  A long text\n  over two lines.\nversion: 1.0.0\n"}},
     "A long text over two lines."},
    {"pyproject",
     {{"pyproject.toml", "[project]\nname = \"x\"\ndescription = \"Parses.\"\n"}},
     "Parses."},
    {"indentedLineNotTaken", {{"Cargo.toml", "  description = \"nested\"\n"}}, std::nullopt},
    {"keyWithoutValueGivesNothing",
     {{"Cargo.toml", "description\ndescription =\ndescription = \"Real\"\n"}},
     "Real"},
    {"longerKeyIsNotTheDescription",
     {{"Cargo.toml", "description_file = \"x.md\"\n"}},
     std::nullopt},
    {"manifestNameIsCaseSensitive", {{"cargo.toml", "description = \"x\"\n"}}, std::nullopt},
    {"brokenJsonFallsThrough",
     {{"package.json", "{"}, {"pyproject.toml", "description = 'Quoted'\n"}},
     "Quoted"},
};

class ProjectCatalogManifestTest : public ProjectCatalogTest,
                                   public ::testing::WithParamInterface<ManifestCase> {};

TEST_P(ProjectCatalogManifestTest, manifestDescriptionIsTheFirstWithAValue) {
  ProjectCatalog::Children children;
  for (const auto& [name, contents] : GetParam().files) {
    scratch.write(name, contents);
    children.insert(name);
  }
  EXPECT_EQ(ProjectCatalog::manifestDescription(scratch.path(), children), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectCatalogManifestTest, ::testing::ValuesIn(kManifestCases),
                         rowName);

struct DescribeCase {
  const char* name;
  std::optional<std::string> manifest;
  Strings docs;
  std::optional<std::string> expected;
};

const DescribeCase kDescribeCases[] = {
    {"nothing", std::nullopt, {}, std::nullopt},
    {"manifestRepeatedAsProseLineOnce",
     "Renders Things Fast",
     {"renders things fast"},
     "Renders Things Fast"},
    {"boilerplateManifestLeftOutProseKept",
     "A new Flutter project.",
     {"Tracks the weather in Oslo."},
     "Tracks the weather in Oslo."},
    {"coverImageTextAppended",
     "CLI for X",
     {"# X\n![A diagram of the whole render flow](flow.png)\n"},
     "CLI for X · A diagram of the whole render flow"},
    {"cutToThreeHundredCharacters", std::string(320, 'x'), {}, std::string(300, 'x')},
};

class ProjectCatalogDescribeTest : public ProjectCatalogTest,
                                   public ::testing::WithParamInterface<DescribeCase> {};

TEST_P(ProjectCatalogDescribeTest, describesWithManifestProseAndCoverText) {
  EXPECT_EQ(ProjectCatalog::describe(GetParam().manifest, GetParam().docs), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectCatalogDescribeTest, ::testing::ValuesIn(kDescribeCases),
                         rowName);

struct ProseCase {
  const char* name;
  Strings docs;
  std::optional<std::string> expected;
};

const ProseCase kProseCases[] = {
    {"afterTitleBadgesAndImage",
     {"# Title\n[![Build](b.svg)](x)\n![logo](l.png)\n<p>html</p>\n\n**Fast** search for __all__ "
      "files.\n"},
     "Fast search for all files."},
    {"tenCharactersPassedOver", {"0123456789\nA longer line of prose."}, "A longer line of prose."},
    {"elevenCharactersTaken", {"0123456789X"}, "0123456789X"},
    {"tablesFencesRulesAndCalloutsPassedOver",
     {"| a | b |\n```bash\n---------\n[!NOTE] something here\nThe actual sentence."},
     "The actual sentence."},
    {"boilerplateEndsThatDocumentOnly",
     {"A new Flutter project.\nLater line in the readme.", "Docs explain the app."},
     "Docs explain the app."},
    {"crlfLinesAreLines",
     {"# Title\r\n\r\nFirst real line here.\r\nSecond line.\r\n"},
     "First real line here."},
    {"cutToTwoHundredCharacters", {std::string(250, 'y')}, std::string(200, 'y')},
    {"none", {"# Only a title", "short"}, std::nullopt},
};

class ProjectCatalogProseTest : public ProjectCatalogTest,
                                public ::testing::WithParamInterface<ProseCase> {};

TEST_P(ProjectCatalogProseTest, firstProseLineSkipsMarkupAndBoilerplate) {
  EXPECT_EQ(ProjectCatalog::firstProseLine(GetParam().docs), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectCatalogProseTest, ::testing::ValuesIn(kProseCases), rowName);

struct AltCase {
  const char* name;
  std::string doc;
  std::optional<std::string> expected;
};

const AltCase kAltCases[] = {
    {"fourWordsIgnored", "![one two three four](a.png)", std::nullopt},
    {"fiveWordsUsed", "text ![ one two three four five ](a.png)", "one two three four five"},
    {"badgeInAnyCaseIgnored", "![Coverage BADGE for the main branch](b.svg)\n![A]", std::nullopt},
    {"laterQualifyingImageUsed", "![logo](l.png) ![The app running on a phone](p.png)",
     "The app running on a phone"},
    {"unclosedAltIgnored", "![no closing bracket here at all", std::nullopt},
};

class ProjectCatalogAltTest : public ::testing::TestWithParam<AltCase> {};

TEST_P(ProjectCatalogAltTest, coverAltTextNeedsFiveWordsAndNoBadge) {
  EXPECT_EQ(ProjectCatalog::coverAltText(GetParam().doc), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectCatalogAltTest, ::testing::ValuesIn(kAltCases), rowName);

TEST_F(ProjectCatalogTest, shippedBoilerplateListRecognisesTemplateDescriptions) {
  EXPECT_TRUE(ProjectCatalog::isBoilerplate("A new Flutter project."));
  EXPECT_TRUE(ProjectCatalog::isBoilerplate(
      "  **This project was bootstrapped with [Create React App](https://x).**"));
  EXPECT_TRUE(ProjectCatalog::isBoilerplate("TODO: Add description"));
  EXPECT_FALSE(ProjectCatalog::isBoilerplate("CLI for X"));
  EXPECT_FALSE(ProjectCatalog::isBoilerplate("A tool that renders things."));
}

TEST_F(ProjectCatalogTest, withoutABoilerplateListNothingIsBoilerplate) {
  ProjectRoots::setLexicon(ProjectRoots::builtInLexicon());
  EXPECT_FALSE(ProjectCatalog::isBoilerplate("A new Flutter project."));
  ProjectRoots::setLexicon(std::nullopt);
}

}  // namespace
}  // namespace mivora
