#include <gtest/gtest.h>

#include "core/files/ContextualProject.h"
#include "core/store/ProjectRoots.h"
#include "files/FileQueryTestSupport.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

using storetest::ScratchFolder;

class ContextualProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProjectRoots::setLexicon(ProjectRoots::Lexicon{.markers = {".git", "package.json"}});
  }
  void TearDown() override { ProjectRoots::setLexicon(std::nullopt); }

  std::optional<std::string> projectOf(const std::string& relative,
                                       const IndexPolicy& policy = IndexPolicy::defaultPolicy()) {
    const auto found = ContextualProject::contextualProject((scratch_ / relative).string(), policy, readers());
    if (!found) return std::nullopt;
    return found->id();
  }
  std::string at(const std::string& relative) const { return (scratch_ / relative).string(); }
  FileCandidates::DiskReaders readers() const {
    return {.files = *files_, .provenance = *provenance_.service()};
  }

  ScratchFolder scratch_;
  std::shared_ptr<FileEnumerator> files_ = platformDefault<FileEnumerator>();
  filequerytest::FakeProvenance provenance_;
};

TEST_F(ContextualProjectTest, gitFolderWinsOverMarkersBelowIt) {
  scratch_.folder("repo/.git");
  scratch_.write("repo/packages/web/package.json", "{}");
  scratch_.write("repo/packages/web/src/app.js", "");
  EXPECT_EQ(projectOf("repo/packages/web/src/app.js"), at("repo"));
}

TEST_F(ContextualProjectTest, withoutGitTheOutermostMarkerFolderWins) {
  scratch_.write("mono/package.json", "{}");
  scratch_.write("mono/packages/web/package.json", "{}");
  scratch_.write("mono/packages/web/index.js", "");
  EXPECT_EQ(projectOf("mono/packages/web/index.js"), at("mono"));
  EXPECT_EQ(projectOf("mono/packages/web"), at("mono")) << "a folder starts the walk itself";
}

TEST_F(ContextualProjectTest, nothingBeyondEightFoldersOrAtTheHomeFolder) {
  scratch_.folder("far/.git");
  scratch_.write("far/1/2/3/4/5/6/7/8/file.txt", "");
  scratch_.write("far/1/2/3/4/5/6/7/near.txt", "");
  EXPECT_EQ(projectOf("far/1/2/3/4/5/6/7/8/file.txt"), std::nullopt) << "far is the ninth folder";
  EXPECT_EQ(projectOf("far/1/2/3/4/5/6/7/near.txt"), at("far")) << "far is the eighth folder";
  EXPECT_EQ(ContextualProject::contextualProject((paths::home() / "lone.txt").string(),
                                                 IndexPolicy::defaultPolicy(), readers()),
            std::nullopt);
}

TEST_F(ContextualProjectTest, excludedLocationOrProjectGivesNothing) {
  scratch_.folder("work/app/.git");
  scratch_.write("work/app/secret/key.txt", "");
  scratch_.write("work/app/src/main.c", "");
  struct Case {
    const char* name;
    std::string excluded;
    const char* file;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"nothing excluded", "", "work/app/src/main.c", at("work/app")},
      {"the file's folder excluded", at("work/app/secret"), "work/app/secret/key.txt", std::nullopt},
      {"the project inside an excluded folder", at("work"), "work/app/src/main.c", std::nullopt},
  };
  for (const Case& c : cases) {
    const IndexPolicy policy(c.excluded.empty() ? std::vector<std::string>{}
                                                : std::vector<std::string>{c.excluded},
                             {}, {});
    EXPECT_EQ(projectOf(c.file, policy), c.expected) << c.name;
  }
}

TEST_F(ContextualProjectTest, projectCandidateIsTheFolderReadFromDisk) {
  scratch_.folder("tool/.git");
  scratch_.write("tool/README.md", "");
  const auto found =
      ContextualProject::contextualProject(at("tool/README.md"), IndexPolicy::defaultPolicy(),
                                          readers());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->title(), "tool");
  EXPECT_EQ(found->metadataValue("isDir"), "true");
}

}  // namespace
}  // namespace mivora
