#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "NamedRows.h"
#include "core/store/ProjectCatalog.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

using storetest::ScratchFolder;
using Strings = std::vector<std::string>;

struct DependencyCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // name, contents
  Strings expected;
};

const DependencyCase kCases[] = {
    {"noManifests", {{"README.md", "react"}}, {}},
    {"packageJsonThreeSectionsInOrder",
     {{"package.json",
       R"({"peerDependencies": {"react": "*"}, "devDependencies": {"jest": "1", "@types/node": "1"},
           "dependencies": {"zod": "3", "Express": "4"}})"}},
     {"zod", "express", "jest", "@types/node", "react"}},
    {"packageJsonArrayOrTextSectionGivesNothing",
     {{"package.json", R"({"dependencies": "react", "devDependencies": ["jest"]})"}},
     {}},
    {"pubspecTwoSpaceKeysOfBothSections",
     {{"pubspec.yaml",
       "name: app\ndependencies:\n  flutter:\n    sdk: flutter\n  http: ^1.0.0\n"
       "dev_dependencies:\n\tlints: 1\n  flutter_test:\n    sdk: flutter\nflutter:\n  assets: "
       "[]\n"}},
     {"flutter", "http", "flutter_test"}},
    {"pubspecBlankAndCommentLinesKeepTheSectionOpen",
     {{"pubspec.yaml",
       "dependencies:\n  http: ^1.0.0\n\n  # pinned: for ios\n# a top-level note\n  dio: ^5.0.0\n"
       "environment:\n  sdk: '>=3.0.0'\n"}},
     {"http", "dio"}},
    {"pubspecInlineEmptyMapOpensNoSection",
     {{"pubspec.yaml", "dependencies: {}\n  http: ^1.0.0\n"}},
     {}},
    {"requirementsNamesCutAtOperatorsExtrasAndMarkers",
     {{"requirements.txt",
       "# tools\nrequests[socks]>=2.0 ; python_version > \"3.8\"\n-r base.txt\n--index-url x\n"
       "  Flask==3.0\nnumpy~=1.26\nblack !=23\n"}},
     {"requests", "flask", "numpy", "black"}},
    {"pyprojectListEntriesWithExtrasAndEitherQuote",
     {{"pyproject.toml",
       "[project]\nname = \"x\"\ndependencies = [\n  \"httpx[http2]>=0.27\",  # fast\n"
       "  'rich',\n  \"\",\n  \"typer>=0.9\",\n]\n[project.optional-dependencies]\n"
       "dev = [\"pytest\"]\n"}},
     {"httpx", "rich", "typer"}},
    {"pyprojectPoetryTableIsNotAList",
     {{"pyproject.toml", "[tool.poetry.dependencies]\npython = \"^3.11\"\n[x]\nv = [\"a\"]\n"}},
     {}},
    {"cargoKeysAndDottedTablesOfDependenciesOnly",
     {{"Cargo.toml",
       "[package]\nname = \"x\"\n[dependencies]\nserde = { version = \"1\", features = [\n"
       "  \"derive\",\n] }\n# a comment\ntokio = \"1\"\n[dev-dependencies]\ncriterion = \"0.5\"\n"
       "[dependencies.Clap]\nversion = \"4\"\n[workspace.dependencies]\nanyhow = \"1\"\n"}},
     {"serde", "tokio", "clap"}},
    {"goModRequireBlockAndSingleLine",
     {{"go.mod",
       "module example.com/me/app\n\ngo 1.22\n\nrequire github.com/spf13/cobra v1.8.0\n"
       "require (\n\tgithub.com/redis/go-redis/v9 v9.5.1\n\tgolang.org/x/sync v0.7.0 // "
       "indirect\n)\n"
       "replace example.com/old => example.com/new v1.0.0\n"}},
     {"cobra", "go-redis", "sync"}},
    {"swiftPackageUrlsWithOrWithoutSpace",
     {{"Package.swift",
       "dependencies: [\n  .package(url: \"https://github.com/apple/swift-argument-parser.git\", "
       "from: \"1.0.0\"),\n  .package(url:\"https://github.com/vapor/vapor\", from: \"4.0.0\"),\n"
       "]\n"}},
     {"swift-argument-parser", "vapor"}},
    {"gradleArtifactsButNotProjects",
     {{"build.gradle",
       "dependencies {\n  implementation 'com.squareup.okhttp3:okhttp:4.12.0'\n"
       "  implementation(\"io.ktor:ktor-client-core:2.3.0\")\n  implementation project(':core')\n"
       "  testImplementation 'junit:junit:4.13'\n}\n"},
      {"build.gradle.kts", "implementation(\"never:read:1\")\n"}},
     {"okhttp", "ktor-client-core"}},
    {"gradleKotlinWhenNoGroovyFile",
     {{"build.gradle.kts", "dependencies { implementation(\"org.jetbrains:annotations:24\") }\n"}},
     {"annotations"}},
    {"sameNameAcrossManifestsListedOnceAtFirstPlace",
     {{"package.json", R"({"dependencies": {"Left-Pad": "1"}})"},
      {"requirements.txt", "left-pad\nrequests\n"}},
     {"left-pad", "requests"}},
    {"manifestNameIsCaseSensitive", {{"Requirements.txt", "requests\n"}}, {}},
    {"crlfLineEndsReadLikeLineFeeds",
     {{"requirements.txt", "requests==2\r\nflask\r\n"},
      {"Cargo.toml", "[dependencies]\r\nserde = \"1\"\r\n"}},
     {"requests", "flask", "serde"}},
    {"brokenManifestDoesNotStopTheOthers",
     {{"package.json", "{\"dependencies\": "}, {"go.mod", "require (\n\tgithub.com/a/b v1\n)\n"}},
     {"b"}},
};

class ProjectDependenciesTest : public ::testing::TestWithParam<DependencyCase> {};

TEST_P(ProjectDependenciesTest, collectsLowerCaseUniqueNamesInSourceOrder) {
  const ScratchFolder scratch;
  ProjectCatalog::Children children;
  for (const auto& [name, contents] : GetParam().files) {
    scratch.write(name, contents);
    children.insert(name);
  }
  EXPECT_EQ(ProjectCatalog::dependencies(scratch.path(), children), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectDependenciesTest, ::testing::ValuesIn(kCases),
                         rowName);

TEST(ProjectDependenciesReaderTest, manifestNotAmongTheListedEntriesIsNotRead) {
  const ScratchFolder scratch;
  scratch.write("requirements.txt", "requests\n");
  EXPECT_TRUE(ProjectCatalog::dependencies(scratch.path(), {}).empty());
}

}  // namespace
}  // namespace mivora
