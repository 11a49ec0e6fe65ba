#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "NamedRows.h"
#include "core/model/DataBoundary.h"
#include "core/model/PrivacyPolicy.h"
#include "model/LinkedFolder.h"
#include "model/TestSettings.h"
#include "platform/Paths.h"

namespace mivora {
namespace {

std::string home() { return paths::home().string(); }

SearchCandidate fileAt(const std::string& path) {
  return SearchCandidate({.id = path,
                          .type = SearchCandidateType::file,
                          .title = path,
                          .path = Url::fromFilePath(path)});
}

SearchCandidate ofType(SearchCandidateType type) {
  return SearchCandidate({.id = "c",
                          .type = type,
                          .title = "Title",
                          .path = Url::fromFilePath(home() + "/Private/server.pem")});
}

TEST(DataBoundary, noKindOfSensitiveDataMayLeaveTheMachine) {
  for (SensitiveDataType type : allCases<SensitiveDataType>()) {
    EXPECT_FALSE(DataBoundary::allowRemoteDispatch(type)) << toString(type);
  }
  EXPECT_EQ(enumCount<SensitiveDataType>(), 14u);
}

TEST(DataBoundary, sensitiveDataTypesParseOnlyTheirExactNames) {
  EXPECT_EQ(enumFromString<SensitiveDataType>("ocrResults"), SensitiveDataType::ocrResults);
  EXPECT_EQ(static_cast<int>(SensitiveDataType::ocrResults), 3);
  EXPECT_EQ(enumFromString<SensitiveDataType>("OCRResults"), std::nullopt);
}

TEST(PrivacyPolicy, registeredDefaultsRefuseClipboardAndAllowWindows) {
  const auto rules = PrivacyPolicy::Rules::fromSettings(*settingsWith());
  EXPECT_FALSE(rules.allowClipboardAnalysis);
  EXPECT_TRUE(rules.allowWindowAnalysis);
  EXPECT_EQ(rules.indexPolicy, IndexPolicy::defaultPolicy());
  EXPECT_FALSE(
      PrivacyPolicy::isEligibleForLocalAnalysis(ofType(SearchCandidateType::clipboard), rules));
  EXPECT_TRUE(
      PrivacyPolicy::isEligibleForLocalAnalysis(ofType(SearchCandidateType::window), rules));
}

TEST(PrivacyPolicy, rulesFollowTheNeverSendSwitchesAndIndexLists) {
  const auto settings = settingsWith({
      {"privacy_never_send_clipboard", false},
      {"privacy_never_send_windows", true},
      {"index_excluded_folders", std::vector<std::string>{"~/Private"}},
  });
  const auto rules = PrivacyPolicy::Rules::fromSettings(*settings);
  EXPECT_TRUE(rules.allowClipboardAnalysis);
  EXPECT_FALSE(rules.allowWindowAnalysis);
  EXPECT_EQ(rules.indexPolicy.excludedFolders, (std::vector<std::string>{home() + "/Private"}));
}

class OtherKinds : public testing::TestWithParam<SearchCandidateType> {};

TEST_P(OtherKinds, areAlwaysEligible) {
  // The strictest rules: even a path that would be refused for a file does not count.
  const PrivacyPolicy::Rules rules{.indexPolicy = IndexPolicy({"/"}, {}, {"*"})};
  EXPECT_TRUE(PrivacyPolicy::isEligibleForLocalAnalysis(ofType(GetParam()), rules));
}

INSTANTIATE_TEST_SUITE_P(
    PrivacyPolicy, OtherKinds,
    testing::Values(SearchCandidateType::application, SearchCandidateType::webPage,
                    SearchCandidateType::calculation, SearchCandidateType::systemToggle,
                    SearchCandidateType::shortcut, SearchCandidateType::calendarEvent,
                    SearchCandidateType::terminalCommand),
    [](const auto& info) { return std::string(toString(info.param)); });

struct FileRow {
  const char* name;
  const char* path;  // under the home folder, or under the linked folder with "{link}"
  bool eligible;
};

class Files : public testing::TestWithParam<FileRow> {};

TEST_P(Files, areRefusedInExcludedFoldersOrWithSensitiveNames) {
  const LinkedFolder linked;
  const PrivacyPolicy::Rules rules{.indexPolicy =
                                       IndexPolicy({"~/Private", linked.target() + "/private"}, {},
                                                   IndexPolicy::defaultSensitivePatterns())};
  std::string path = GetParam().path;
  if (path.starts_with("{link}")) {
    path.replace(0, 6, linked.link());
    // Only an existing file has a resolved form.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path).put('x');
  } else {
    path = home() + path;
  }
  EXPECT_EQ(PrivacyPolicy::isEligibleForLocalAnalysis(fileAt(path), rules), GetParam().eligible)
      << path;
}

INSTANTIATE_TEST_SUITE_P(
    PrivacyPolicy, Files,
    testing::Values(FileRow{"Plain", "/Documents/report.pdf", true},
                    FileRow{"InsideExcludedFolder", "/Private/report.pdf", false},
                    FileRow{"PrefixSharingFolder", "/Private2/report.pdf", true},
                    FileRow{"ExcludedOnlyThroughTheResolvedLink", "{link}/private/report.pdf",
                            false},
                    FileRow{"BesideTheExcludedTarget", "{link}/public/report.pdf", true},
                    FileRow{"RepeatedSeparators", "//Private//report.pdf", false},
                    FileRow{"DotDotIntoExcluded", "/Documents/../Private/report.pdf", false},
                    FileRow{"SensitiveNameInAllowedFolder", "/Documents/server.pem", false},
                    FileRow{"SensitiveNameInUpperCase", "/Documents/ID_RSA", false}),
    rowName);

TEST(PrivacyPolicy, aFileWithoutAnAddressIsEligible) {
  const PrivacyPolicy::Rules rules{.indexPolicy = IndexPolicy({"/"}, {}, {"*"})};
  const SearchCandidate file({.id = "f", .type = SearchCandidateType::file, .title = "server.pem"});
  EXPECT_TRUE(PrivacyPolicy::isEligibleForLocalAnalysis(file, rules));
}

}  // namespace
}  // namespace mivora
