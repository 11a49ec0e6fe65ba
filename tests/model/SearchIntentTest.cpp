#include "core/model/SearchIntent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "NamedRows.h"
#include "core/model/FileCategory.h"
#include "core/model/ResourceType.h"

namespace mivora {
namespace {

// --- object type and resource type derivation ---

struct DerivationRow {
  const char* name;
  std::optional<SearchObjectType> objectType;
  std::optional<ResourceType> resourceType;
  std::optional<SearchObjectType> expectedObjectType;
  std::optional<ResourceType> expectedResourceType;
};

class SearchIntentDerivation : public testing::TestWithParam<DerivationRow> {};

TEST_P(SearchIntentDerivation, fillsOnlyTheMissingSide) {
  const DerivationRow& row = GetParam();
  const SearchIntent intent({.objectType = row.objectType, .resourceType = row.resourceType});
  EXPECT_EQ(intent.objectType, row.expectedObjectType);
  EXPECT_EQ(intent.resourceType, row.expectedResourceType);
}

INSTANTIATE_TEST_SUITE_P(
    SearchIntent, SearchIntentDerivation,
    testing::Values(
        DerivationRow{.name = "ImageFileGivesFileObjectAndKeepsTheKind",
                      .resourceType = ResourceType::file(FileCategory::image),
                      .expectedObjectType = SearchObjectType::file,
                      .expectedResourceType = ResourceType::file(FileCategory::image)},
        DerivationRow{.name = "ScreenshotObjectGivesScreenshotFile",
                      .objectType = SearchObjectType::screenshot,
                      .expectedObjectType = SearchObjectType::screenshot,
                      .expectedResourceType = ResourceType::file(FileCategory::screenshot)},
        DerivationRow{.name = "ScreenshotFileGivesScreenshotObject",
                      .resourceType = ResourceType::file(FileCategory::screenshot),
                      .expectedObjectType = SearchObjectType::screenshot,
                      .expectedResourceType = ResourceType::file(FileCategory::screenshot)},
        DerivationRow{.name = "FileObjectGivesAnyFile",
                      .objectType = SearchObjectType::file,
                      .expectedObjectType = SearchObjectType::file,
                      .expectedResourceType = ResourceType::file()},
        DerivationRow{.name = "ApplicationGivesAnyObjectAndStaysApplication",
                      .resourceType = ResourceType::application(),
                      .expectedObjectType = SearchObjectType::any,
                      .expectedResourceType = ResourceType::application()},
        DerivationRow{.name = "WindowGivesAnyObject",
                      .resourceType = ResourceType::window(),
                      .expectedObjectType = SearchObjectType::any,
                      .expectedResourceType = ResourceType::window()},
        DerivationRow{.name = "AnyObjectGivesNoResource",
                      .objectType = SearchObjectType::any,
                      .expectedObjectType = SearchObjectType::any},
        DerivationRow{.name = "BrowserPageGivesNoResource",
                      .objectType = SearchObjectType::browserPage,
                      .expectedObjectType = SearchObjectType::browserPage},
        DerivationRow{.name = "ClipboardResourceGivesClipboardObject",
                      .resourceType = ResourceType::clipboard(),
                      .expectedObjectType = SearchObjectType::clipboard,
                      .expectedResourceType = ResourceType::clipboard()},
        DerivationRow{.name = "ClipboardObjectGivesClipboardResource",
                      .objectType = SearchObjectType::clipboard,
                      .expectedObjectType = SearchObjectType::clipboard,
                      .expectedResourceType = ResourceType::clipboard()},
        DerivationRow{.name = "FolderObjectGivesFolderFile",
                      .objectType = SearchObjectType::folder,
                      .expectedObjectType = SearchObjectType::folder,
                      .expectedResourceType = ResourceType::file(FileCategory::folder)},
        DerivationRow{.name = "FolderFileGivesFolderObject",
                      .resourceType = ResourceType::file(FileCategory::folder),
                      .expectedObjectType = SearchObjectType::folder,
                      .expectedResourceType = ResourceType::file(FileCategory::folder)},
        DerivationRow{.name = "ProjectObjectGivesProjectFile",
                      .objectType = SearchObjectType::project,
                      .expectedObjectType = SearchObjectType::project,
                      .expectedResourceType = ResourceType::file(FileCategory::project)},
        DerivationRow{.name = "ProjectFileGivesProjectObject",
                      .resourceType = ResourceType::file(FileCategory::project),
                      .expectedObjectType = SearchObjectType::project,
                      .expectedResourceType = ResourceType::file(FileCategory::project)},
        DerivationRow{.name = "DisagreeingSidesAreBothKept",
                      .objectType = SearchObjectType::screenshot,
                      .resourceType = ResourceType::application(),
                      .expectedObjectType = SearchObjectType::screenshot,
                      .expectedResourceType = ResourceType::application()},
        DerivationRow{.name = "NeitherSideGivesNeither"}),
    rowName);

TEST(SearchIntent, laterAssignmentsDeriveNothing) {
  SearchIntent intent({});
  EXPECT_FALSE(intent.newestFirst);
  intent.objectType = SearchObjectType::screenshot;
  EXPECT_EQ(intent.resourceType, std::nullopt);
}

// --- application and sourceApplication ---

TEST(SearchIntent, sourceApplicationWinsOverApplication) {
  const SearchIntent intent({.application = "Preview", .sourceApplication = "Mail"});
  EXPECT_EQ(intent.sourceApplication, "Mail");
  EXPECT_EQ(intent.application(), "Mail");
}

TEST(SearchIntent, applicationAloneBecomesSourceApplication) {
  const SearchIntent intent({.application = "Preview"});
  EXPECT_EQ(intent.sourceApplication, "Preview");
}

TEST(SearchIntent, setApplicationAssignsSourceApplication) {
  SearchIntent intent({.sourceApplication = "Mail"});
  intent.setApplication("Terminal");
  EXPECT_EQ(intent.sourceApplication, "Terminal");
  intent.setApplication(std::nullopt);
  EXPECT_EQ(intent.sourceApplication, std::nullopt);
}

// --- equality ---

SearchIntent::Arguments sampleArguments() {
  return {.objectType = SearchObjectType::file,
          .sourceApplication = "Mail",
          .keywords = {"invoice", "march"},
          .action = SearchAction::open,
          .confidence = 0.8,
          .rawQuery = "invoice from march"};
}

TEST(SearchIntent, equalArgumentsGiveEqualIntentsAndAnyFieldTellsThemApart) {
  const SearchIntent intent(sampleArguments());
  EXPECT_EQ(intent, SearchIntent(sampleArguments()));

  SearchIntent other = intent;
  other.keywords.pop_back();
  EXPECT_NE(intent, other);

  other = intent;
  other.newestFirst = true;
  EXPECT_NE(intent, other);
}

TEST(SearchIntent, notANumberConfidenceEqualsNothingNotEvenACopy) {
  SearchIntent::Arguments arguments = sampleArguments();
  arguments.confidence = std::numeric_limits<double>::quiet_NaN();
  const SearchIntent intent(arguments);
  const SearchIntent copy = intent;
  EXPECT_FALSE(intent == copy);
}

// --- FileCategory and ResourceType ---

TEST(FileCategory, parsesOnlyTheExactCaseName) {
  EXPECT_EQ(enumFromString<FileCategory>("pdf"), FileCategory::pdf);
  EXPECT_EQ(enumFromString<FileCategory>("Pdf"), std::nullopt);
  EXPECT_EQ(enumFromString<FileCategory>("PDF"), std::nullopt);
}

TEST(FileCategory, folderHasNoExtensions) { EXPECT_TRUE(extensions(FileCategory::folder).empty()); }

TEST(FileCategory, extensionListsKeepTheirFixedOrder) {
  const auto image = extensions(FileCategory::image);
  EXPECT_EQ(std::vector<std::string_view>(image.begin(), image.end()),
            (std::vector<std::string_view>{"png", "jpg", "jpeg", "heic", "webp", "gif", "tiff", "svg"}));

  const auto project = extensions(FileCategory::project);
  ASSERT_GE(project.size(), 3u);
  EXPECT_EQ(project[0], "xcodeproj");
  EXPECT_EQ(project[1], "xcworkspace");
  EXPECT_EQ(project[2], "package.swift");
  EXPECT_NE(std::ranges::find(project, "cmakelists.txt"), project.end());
}

TEST(FileCategory, everyExtensionIsLowerCase) {
  for (FileCategory category : allCases<FileCategory>()) {
    for (std::string_view extension : extensions(category)) {
      EXPECT_FALSE(extension.empty()) << toString(category);
      EXPECT_TRUE(std::ranges::none_of(extension, [](char c) { return std::isupper(static_cast<unsigned char>(c)); }))
          << toString(category) << ": " << extension;
    }
  }
}

TEST(ResourceType, fileKindIsPartOfEqualityButNotOfTheCandidateType) {
  EXPECT_NE(ResourceType::file(FileCategory::pdf), ResourceType::file());
  EXPECT_EQ(ResourceType::file(FileCategory::pdf).candidateType(), SearchCandidateType::file);
  EXPECT_EQ(ResourceType::file().candidateType(), SearchCandidateType::file);
  EXPECT_EQ(ResourceType::window().candidateType(), SearchCandidateType::window);
}

}  // namespace
}  // namespace mivora
