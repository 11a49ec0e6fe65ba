#include "core/shell/OpenWithResolver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/model/MetadataKey.h"
#include "shell/ShellTestCandidates.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using shelltest::app;
using shelltest::candidate;
using shelltest::file;

class ListedApplications final : public ApplicationSource {
 public:
  explicit ListedApplications(std::vector<SearchCandidate> apps) : apps_(std::move(apps)) {}
  std::vector<SearchCandidate> applications() const override { return apps_; }

 private:
  std::vector<SearchCandidate> apps_;
};

OpenWithResolver resolverOver(std::vector<SearchCandidate> apps) {
  return OpenWithResolver(std::make_shared<ListedApplications>(std::move(apps)));
}

std::optional<std::string> metadata(const SearchCandidate& c, std::string_view key) {
  return c.metadataValue(std::string(key));
}

TEST(OpenWithResolver, resolvesANamedApplicationToItsBundleLocation) {
  struct Row {
    std::string name;
    std::string query;
    std::optional<std::string> expected;
  };
  const std::vector<Row> rows = {
      {"exactName", "Preview", "/usr/share/applications/Preview.desktop"},
      {"differentCase", "preview", "/usr/share/applications/Preview.desktop"},
      {"otherApplication", "Text Editor", "/usr/share/applications/org.gnome.TextEditor.desktop"},
      {"noFit", "qqqzz", std::nullopt},
      {"blankName", "  ", std::nullopt},
  };
  OpenWithResolver resolver = resolverOver({
      app("app::Preview", "Preview", "/usr/share/applications/Preview.desktop"),
      app("app::org.gnome.TextEditor", "Text Editor",
          "/usr/share/applications/org.gnome.TextEditor.desktop"),
  });
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::optional<Url> url = resolver.resolve(row.query);
    ASSERT_EQ(url.has_value(), row.expected.has_value());
    if (url) {
      EXPECT_EQ(url->filePath(), *row.expected);
    }
  }
}

TEST(OpenWithResolver, theFirstListedApplicationWinsATie) {
  OpenWithResolver resolver = resolverOver({
      app("app::first", "Preview", "/opt/first/Preview.desktop"),
      app("app::second", "Preview", "/opt/second/Preview.desktop"),
  });
  EXPECT_EQ(resolver.resolve("Preview")->filePath(), "/opt/first/Preview.desktop");
}

TEST(OpenWithResolver, aBestScoreMustExceedTheMinimumToBeChosen) {
  struct Row {
    std::string name;
    double score;
    bool chosen;
  };
  const std::vector<Row> rows = {
      {"exactlyTheMinimum", 0.3, false},
      {"justAbove", 0.31, true},
      {"zero", 0.0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OpenWithResolver resolver(
        std::make_shared<ListedApplications>(std::vector<SearchCandidate>{
            app("app::Preview", "Preview", "/usr/share/applications/Preview.desktop")}),
        [&row](std::string_view, std::string_view) { return row.score; });
    EXPECT_EQ(resolver.resolve("Preview").has_value(), row.chosen);
  }
}

TEST(OpenWithResolver, anApplicationWithoutABundleLocationIsNeverChosen) {
  SearchCandidate::Fields fields;
  fields.id = "app::nowhere";
  fields.type = SearchCandidateType::application;
  fields.title = "Preview";
  OpenWithResolver resolver = resolverOver({SearchCandidate(fields)});
  EXPECT_FALSE(resolver.resolve("Preview"));
  EXPECT_FALSE(resolverOver({}).resolve("Preview"));
}

TEST(OpenWithResolver, stampingWritesTheApplicationOntoFileResultsOnly) {
  Url preview = Url::fromFilePath("/usr/share/applications/Preview.desktop");
  std::vector<SearchCandidate> rows = {
      file("/home/ana/report.pdf"),
      candidate("window::1", SearchCandidateType::window),
      candidate("tab::1", SearchCandidateType::webPage),
      candidate("app::Preview", SearchCandidateType::application),
  };
  std::vector<SearchCandidate> stamped = OpenWithResolver::stamp(rows, preview);
  ASSERT_EQ(shelltest::ids(stamped), shelltest::ids(rows));
  EXPECT_EQ(metadata(stamped[0], MetadataKey::openWithAppPath),
            "/usr/share/applications/Preview.desktop");
  EXPECT_EQ(metadata(stamped[0], OpenWithResolver::kAppNameKey), "Preview");
  for (std::size_t i = 1; i < stamped.size(); ++i) {
    EXPECT_TRUE(stamped[i].metadata().empty()) << stamped[i].id();
  }

  std::vector<SearchCandidate> twice = OpenWithResolver::stamp(stamped, preview);
  EXPECT_EQ(twice[0].metadata(), stamped[0].metadata());

  std::vector<SearchCandidate> unchanged = OpenWithResolver::stamp(rows, std::nullopt);
  EXPECT_TRUE(unchanged[0].metadata().empty());
}

TEST(OpenWithResolver, stampingNamesTheApplicationAsItsEntryDoes) {
  storetest::ScratchFolder folder;
  const fs::path named = folder.write(
      "org.example.TextEditor.desktop", "[Desktop Entry]\nType=Application\nName=Text Editor\n");
  const fs::path unnamed =
      folder.write("org.example.Nameless.desktop", "[Desktop Entry]\nType=Application\n");
  struct Row {
    const char* name;
    fs::path entry;
    std::string appName;
  };
  const std::vector<Row> rows = {
      {"its Name=", named, "Text Editor"},
      {"no Name=: the file name", unnamed, "org.example.Nameless"},
      {"no entry: the file name", folder / "org.example.Gone.desktop", "org.example.Gone"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto stamped = OpenWithResolver::stamp({file("/home/ana/notes.txt")},
                                                 Url::fromFilePath(row.entry.string()));
    EXPECT_EQ(metadata(stamped[0], OpenWithResolver::kAppNameKey), row.appName);
  }
}

}  // namespace
}  // namespace mivora
