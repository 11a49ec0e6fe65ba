#include <gtest/gtest.h>

#include "core/files/FileCandidates.h"
#include "core/store/ProvenanceService.h"
#include "files/FileQueryTestSupport.h"

namespace mivora {
namespace {

using filequerytest::FakeProvenance;
using filequerytest::FixtureHome;
using storetest::at;

// A path's result read through the platform's file values and the given attributes.
std::optional<SearchCandidate> pathCandidate(const std::string& path,
                                             const FakeProvenance& provenance) {
  const std::shared_ptr<FileEnumerator> files = platformDefault<FileEnumerator>();
  return FileCandidates::candidateForPath(
      path, {.files = *files, .provenance = *provenance.service()});
}

FileRecord downloadRecord() {
  return FileRecord{.path = "/home/ana/Downloads/report.pdf",
                    .name = "report.pdf",
                    .modified = at(200),
                    .created = at(100),
                    .added = at(150.5),
                    .projectRoot = "",
                    .originApp = "Firefox",
                    .sourceURL = "https://github.com/o/r/report.pdf",
                    .domain = "github.com",
                    .sender = "Dana <dana@example.org>",
                    .service = "GitHub"};
}

TEST(FileCandidates, recordCandidateCarriesTheRowAndItsMetadata) {
  const SearchCandidate made = FileCandidates::candidate(downloadRecord(), 0.75);
  EXPECT_EQ(made.id(), "/home/ana/Downloads/report.pdf");
  EXPECT_EQ(made.type(), SearchCandidateType::file);
  EXPECT_EQ(made.title(), "report.pdf");
  EXPECT_EQ(made.subtitle(), "Downloads \u00B7 from GitHub");
  EXPECT_EQ(made.path(), Url::fromFilePath("/home/ana/Downloads/report.pdf"));
  EXPECT_EQ(made.createdAt(), at(100));
  EXPECT_EQ(made.modifiedAt(), at(200));
  EXPECT_EQ(made.originApp(), "Firefox");
  EXPECT_EQ(made.sourceUrl(), "https://github.com/o/r/report.pdf");
  EXPECT_EQ(made.localScore(), 0);
  const CandidateMetadata expected = {
      {"folder", "Downloads"},       {"isDir", "false"},          {"projectRoot", ""},
      {"addedAt", "150.5"},          {"domain", "github.com"},    {"sender", "Dana <dana@example.org>"},
      {"service", "GitHub"},         {"contentMatchScore", "0.75"}};
  EXPECT_EQ(made.metadata(), expected);
}

TEST(FileCandidates, recordSubtitleNamesTheServiceElseTheOriginApp) {
  struct Case {
    const char* name;
    std::optional<std::string> service;
    std::optional<std::string> originApp;
    std::string subtitle;
  };
  const Case cases[] = {
      {"service wins", "GitHub", "Mail", "Downloads \u00B7 from GitHub"},
      {"origin app alone", std::nullopt, "Mail", "Downloads \u00B7 from Mail"},
      {"no source", std::nullopt, std::nullopt, "Downloads"},
  };
  for (const Case& c : cases) {
    FileRecord record = downloadRecord();
    record.service = c.service;
    record.originApp = c.originApp;
    EXPECT_EQ(FileCandidates::candidate(record).subtitle(), c.subtitle) << c.name;
  }
}

TEST(FileCandidates, recordWithoutScoreAddedDateOrProjectKeepsOnlyTheAlwaysPresentKeys) {
  const FileRecord record{.path = "/home/ana/Documents/plan.txt", .name = "plan.txt"};
  const SearchCandidate made = FileCandidates::candidate(record);
  const CandidateMetadata expected = {
      {"folder", "Documents"}, {"isDir", "false"}, {"projectRoot", ""}, {"addedAt", ""}};
  EXPECT_EQ(made.metadata(), expected);
  EXPECT_EQ(made.subtitle(), "Documents");
}

TEST(FileCandidates, numberTextIsTheShortestTextThatReadsBack) {
  const std::pair<double, std::string> cases[] = {
      {0.9, "0.9"}, {1.0, "1"}, {0.1 + 0.2, "0.30000000000000004"}, {1700000000.25, "1700000000.25"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(FileCandidates::numberText(value), text);
}

TEST(FileCandidates, projectCandidateNamesTheMatchedFileOrTheProjectsParent) {
  struct Case {
    const char* name;
    FileRecord matched;
    std::string description;
    std::string subtitle;
    CandidateMetadata metadata;
  };
  const std::string root = "/home/ana/code/tetris";
  const Case cases[] = {
      {"a file inside",
       {.path = root + "/src/main.cpp", .name = "main.cpp", .modified = at(5), .projectRoot = root},
       "",
       "Project \u00B7 matched main.cpp",
       {{"isDir", "true"}, {"projectRoot", root}, {"contentMatchScore", "0.5"},
        {"matchedItem", "main.cpp"}}},
      {"the root itself",
       {.path = root, .name = "tetris", .isDirectory = true, .modified = at(5), .projectRoot = root},
       "Falling blocks",
       "Project \u00B7 /home/ana/code",
       {{"isDir", "true"}, {"projectRoot", root}, {"contentMatchScore", "0.5"},
        {"description", "Falling blocks"}}},
  };
  for (const Case& c : cases) {
    const SearchCandidate made = FileCandidates::projectCandidate(c.matched, 0.5, root, c.description);
    EXPECT_EQ(made.id(), root) << c.name;
    EXPECT_EQ(made.title(), "tetris") << c.name;
    EXPECT_EQ(made.subtitle(), c.subtitle) << c.name;
    EXPECT_EQ(made.metadata(), c.metadata) << c.name;
    EXPECT_EQ(made.modifiedAt(), at(5)) << c.name;
    EXPECT_FALSE(made.createdAt()) << c.name;
  }
}

TEST(FileCandidates, pathCandidateIsReadFromDiskAndNothingWhenMissing) {
  FixtureHome fixture;
  const FakeProvenance attributes;
  fixture.file("Documents/a.txt", "hello");
  fixture.folder("Documents/Reports");
  EXPECT_FALSE(pathCandidate(fixture.path("Documents/gone.txt"), attributes));

  const auto file = pathCandidate(fixture.path("Documents/a.txt"), attributes);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->title(), "a.txt");
  EXPECT_EQ(file->subtitle(), "Documents");
  EXPECT_EQ(file->metadata(), (CandidateMetadata{{"folder", "Documents"}, {"isDir", "false"}}));
  EXPECT_TRUE(file->modifiedAt());

  const auto folder = pathCandidate(fixture.path("Documents/Reports/"), attributes);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->id(), fixture.path("Documents/Reports"));
  EXPECT_EQ(folder->title(), "Reports");
  EXPECT_EQ(folder->metadataValue("isDir"), "true");
}

TEST(FileCandidates, pathCandidateReadsProvenanceOnlyInDownloadsAndDesktop) {
  FixtureHome fixture;
  const FakeProvenance attributes;
  for (const char* relative : {"Downloads/tool.zip", "Desktop/tool.zip", "Documents/tool.zip"}) {
    fixture.file(relative, "zip");
    attributes->set(fixture.path(relative), ProvenanceService::kOriginAttribute,
                    "https://github.com/o/r/tool.zip");
  }
  struct Case {
    const char* relative;
    std::string subtitle;
    std::optional<std::string> service;
  };
  const Case cases[] = {
      {"Downloads/tool.zip", "Downloads \u00B7 from GitHub", "GitHub"},
      {"Desktop/tool.zip", "Desktop \u00B7 from GitHub", "GitHub"},
      {"Documents/tool.zip", "Documents", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto made = pathCandidate(fixture.path(c.relative), attributes);
    ASSERT_TRUE(made) << c.relative;
    EXPECT_EQ(made->subtitle(), c.subtitle) << c.relative;
    EXPECT_EQ(made->metadataValue("service"), c.service) << c.relative;
    EXPECT_EQ(made->metadataValue("domain").has_value(), c.service.has_value()) << c.relative;
    EXPECT_EQ(made->sourceUrl().has_value(), c.service.has_value()) << c.relative;
  }
}

}  // namespace
}  // namespace mivora
