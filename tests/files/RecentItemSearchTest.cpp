#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "NamedRows.h"
#include "core/files/NoRecentActivity.h"
#include "core/files/RecentActivitySource.h"
#include "core/files/RecentItemSearch.h"
#include "core/model/MetadataKey.h"
#include "core/store/ProvenanceService.h"
#include "platform/FileContents.h"
#include "platform/fake/FakeExtendedAttributes.h"
#include "runtime/FailureLines.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using storetest::ScratchFolder;
using Activity = RecentActivitySource::Activity;

constexpr std::chrono::sys_seconds kMonday{std::chrono::seconds{1709510400}};
constexpr std::string_view kWorkspacePlaceholder = "@WORKSPACE_URI@";

std::string replacedAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Answers every search with fixed activities and remembers what it was asked.
class FixedActivities final : public RecentActivitySource {
 public:
  explicit FixedActivities(std::vector<Activity> activities) : activities_(std::move(activities)) {}
  std::vector<Activity> search(const std::set<std::string>& words,
                               const std::optional<DateInterval>& range, const IndexPolicy&,
                               Date) override {
    askedWords = words;
    askedRange = range;
    return activities_;
  }
  std::set<std::string> askedWords;
  std::optional<DateInterval> askedRange;

 private:
  std::vector<Activity> activities_;
};

class RecentItemSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* value = std::getenv("XDG_CONFIG_HOME")) previousConfigHome_ = value;
    setenv("XDG_CONFIG_HOME", config().c_str(), 1);
  }
  void TearDown() override {
    if (previousConfigHome_) {
      setenv("XDG_CONFIG_HOME", previousConfigHome_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }

  fs::path config() const { return scratch_.folder("config"); }
  std::string folder(const std::string& relative) const {
    return scratch_.folder(relative).string();
  }

  // The editor's state file, from the recorded Visual Studio Code state with its last window
  // showing `workspaceText`, changed last at `changed`.
  void editorState(const std::string& editor, const std::string& workspaceText,
                   std::chrono::sys_seconds changed = kMonday) const {
    const std::optional<std::string> recorded =
        fileContents(fs::path(MIVORA_TEST_FIXTURES) / "files/vscode-storage.json");
    ASSERT_TRUE(recorded);
    stateFile(editor, replacedAll(*recorded, kWorkspacePlaceholder, workspaceText), changed);
  }
  void stateFile(const std::string& editor, const std::string& json,
                 std::chrono::sys_seconds changed = kMonday) const {
    const fs::path file =
        scratch_.write(fs::path("config") / editor / "User/globalStorage/storage.json", json);
    fs::last_write_time(file, std::chrono::file_clock::from_sys(changed));
  }

  std::vector<RecentItemSearch::WorkspaceObservation> discover(
      const std::optional<std::string>& application) const {
    return RecentItemSearch::discoverWorkspaceObservations(application, config(), *files_);
  }

  std::vector<SearchCandidate> search(
      RecentItemQuery query, const IndexPolicy& policy = IndexPolicy::defaultPolicy()) const {
    return RecentItemSearch::search(query, policy, kMonday,
                                    {.activities = *activities_,
                                     .files = *files_,
                                     .provenance = *provenance_});
  }

  std::shared_ptr<RecentActivitySource> activities_ = std::make_shared<NoRecentActivity>();
  std::shared_ptr<FileEnumerator> files_ = platformDefault<FileEnumerator>();
  std::shared_ptr<const ProvenanceService> provenance_ = std::make_shared<const ProvenanceService>(
      ProvenanceService::Services{.attributes = std::make_shared<FakeExtendedAttributes>(),
                                  .frontmost = nullptr});
  ScratchFolder scratch_;
  std::optional<std::string> previousConfigHome_;
};

TEST_F(RecentItemSearchTest, visualStudioCodeWorkspaceIsTheRecentItemOfVsCode) {
  const std::string project = folder("Projects/my app");
  editorState("Code", Url::fromFilePath(project).string());

  const std::vector<SearchCandidate> found = search({.application = "VS Code"});

  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id(), project);
  EXPECT_EQ(found[0].metadataValue(std::string(MetadataKey::contextEvidence)),
            "last active workspace reported by the app in Visual Studio Code");
  EXPECT_EQ(found[0].metadataValue(std::string(MetadataKey::localContextOnly)), "true");
}

struct WorkspaceTextCase {
  std::string name;
  std::string workspaceText;  // "@DIR@" stands for the test's folder
  bool found;
};

class WorkspaceTextTest : public RecentItemSearchTest,
                          public ::testing::WithParamInterface<WorkspaceTextCase> {};

TEST_P(WorkspaceTextTest, namesALocalFolderThatExists) {
  const WorkspaceTextCase& row = GetParam();
  const std::string project = folder("work/site 2");
  const std::string root = scratch_.path().string();
  editorState("Code",
              replacedAll(row.workspaceText, "@DIR@", Url::fromFilePath(root).string().substr(7)));

  const auto observations = discover(std::nullopt);

  if (row.found) {
    ASSERT_EQ(observations.size(), 1u);
    EXPECT_EQ(observations[0], (RecentItemSearch::WorkspaceObservation{
                                   project, "Visual Studio Code", Date(kMonday)}));
  } else {
    EXPECT_TRUE(observations.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, WorkspaceTextTest,
    ::testing::Values(WorkspaceTextCase{"percentEncodedFileAddress", "file://@DIR@/work/site%202",
                                        true},
                      WorkspaceTextCase{"remoteAddress",
                                        "vscode-remote://ssh-remote+box@DIR@/work/site%202", false},
                      WorkspaceTextCase{"relativePath", "work/site 2", false},
                      WorkspaceTextCase{"folderThatIsGone", "file://@DIR@/work/old", false}),
    rowName);

TEST_F(RecentItemSearchTest, plainPathAndWorkspaceFileAreTakenAsTheyStand) {
  const std::string plain = folder("plain");
  const std::string workspaceFile = scratch_.write("team.code-workspace", "{}").string();
  stateFile("Cursor", R"({"windowsState":{"lastActiveWindow":{"folder":")" + plain + R"("}}})",
            kMonday + std::chrono::hours{1});
  stateFile("Windsurf",
            R"({"windowsState":{"lastActiveWindow":{"workspace":{"id":"7f","configPath":")" +
                Url::fromFilePath(workspaceFile).string() + R"("}}}})");
  stateFile("Broken", "{ not json");

  EXPECT_THAT(
      discover(std::nullopt),
      ::testing::ElementsAre(
          RecentItemSearch::WorkspaceObservation{plain, "Cursor",
                                                 Date(kMonday + std::chrono::hours{1})},
          RecentItemSearch::WorkspaceObservation{workspaceFile, "Windsurf", Date(kMonday)}));
}

// An editor's state past its size cap, or nesting past its depth limit, is refused and said
// once in the failure log, however often it is asked for; the editor beside it still answers.
TEST_F(RecentItemSearchTest, aStatePastItsCapsIsRefusedWithOneLine) {
  const std::string project = folder("Projects/site");
  editorState("Code", Url::fromFilePath(project).string());
  const std::optional<std::string> recorded =
      fileContents(fs::path(MIVORA_TEST_FIXTURES) / "files/vscode-storage.json");
  ASSERT_TRUE(recorded);
  const std::string other =
      replacedAll(*recorded, kWorkspacePlaceholder, Url::fromFilePath(folder("other")).string());
  const auto withMember = [&other](const std::string& member) {
    return "{" + member + "," + other.substr(other.find('{') + 1);
  };
  const struct {
    std::string editor;
    std::string json;
    std::string said;
  } cases[] = {
      {"Cursor", withMember(R"("deep": )" + std::string(33, '[') + std::string(33, ']')),
       "nests deeper than 32 levels"},
      {"VSCodium", withMember(R"("padding": ")" + std::string(8 << 20, 'x') + R"(")"),
       "is 9 MB, more than 8 MB"},
  };
  for (const auto& each : cases) {
    stateFile(each.editor, each.json, kMonday + std::chrono::hours{1});
    const testenv::FailureLines failures;
    for (int time = 0; time < 2; ++time) {
      EXPECT_THAT(discover(std::nullopt),
                  ::testing::ElementsAre(RecentItemSearch::WorkspaceObservation{
                      project, "Visual Studio Code", Date(kMonday)}))
          << each.editor;
    }
    ASSERT_EQ(failures.lines().size(), 1u) << each.editor;
    EXPECT_THAT(failures.lines().front(), ::testing::HasSubstr(each.said));
    EXPECT_THAT(failures.lines().front(), ::testing::HasSubstr(each.editor + "/User/globalStorage"));
    fs::remove_all(config() / each.editor);
  }
}

struct EditorNameCase {
  std::string name;
  std::optional<std::string> application;
  std::vector<std::string> editors;  // newest first
};

class EditorNameTest : public RecentItemSearchTest,
                       public ::testing::WithParamInterface<EditorNameCase> {};

TEST_P(EditorNameTest, keepsEditorsWhoseLettersContainTheApplicationsOrTheReverse) {
  const std::vector<std::string> editors = {"Code", "Code - Insiders", "VSCodium", "Cursor",
                                            "Windsurf"};
  for (std::size_t i = 0; i < editors.size(); ++i) {
    const std::string project = folder("projects/" + std::to_string(i));
    editorState(editors[i], Url::fromFilePath(project).string(),
                kMonday - std::chrono::hours{static_cast<int>(i)});
  }

  std::vector<std::string> found;
  for (const auto& observation : discover(GetParam().application)) {
    found.push_back(observation.application);
  }
  EXPECT_EQ(found, GetParam().editors);
}

INSTANTIATE_TEST_SUITE_P(
    Names, EditorNameTest,
    ::testing::Values(
        EditorNameCase{"anyApplication",
                       std::nullopt,
                       {"Visual Studio Code", "Code - Insiders", "VSCodium", "Cursor", "Windsurf"}},
        EditorNameCase{"vsCodeInTwoWords", "VS Code", {"Visual Studio Code", "Code - Insiders"}},
        EditorNameCase{
            "visualStudioCode", "Visual Studio Code", {"Visual Studio Code", "Code - Insiders"}},
        EditorNameCase{"codiumIsNotCode", "VSCodium", {"VSCodium"}},
        EditorNameCase{"cursorInLowerCase", "cursor", {"Cursor"}},
        EditorNameCase{"nameWithoutLetters", "123", {}}),
    rowName);

TEST_F(RecentItemSearchTest, activityWinsATieAndANewerWorkspaceWinsOverIt) {
  const std::string note = scratch_.write("notes/plan.md", "plan").string();
  const std::string project = folder("Projects/site");
  editorState("Code", Url::fromFilePath(project).string(), kMonday);
  activities_ =
      std::make_shared<FixedActivities>(std::vector<Activity>{{Date(kMonday), "Obsidian", note}});

  std::vector<SearchCandidate> found = search({});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id(), note);
  EXPECT_EQ(found[0].metadataValue(std::string(MetadataKey::contextEvidence)),
            "most recent recorded app activity in Obsidian");

  editorState("Code", Url::fromFilePath(project).string(), kMonday + std::chrono::seconds{1});
  found = search({});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id(), project);
}

TEST_F(RecentItemSearchTest, projectRequestsAnswerWithTheFolderHoldingTheItem) {
  folder("repo/.git");
  const std::string package = folder("repo/packages/web");
  editorState("Code", Url::fromFilePath(package).string());

  const auto found = search({.category = FileCategory::project, .application = "code"});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id(), (scratch_ / "repo").string());

  editorState("Code", Url::fromFilePath(folder("loose")).string());
  EXPECT_TRUE(search({.category = FileCategory::project}).empty());
}

TEST_F(RecentItemSearchTest, excludedDocumentsArePassedOver) {
  const std::string secret = scratch_.write("private/diary.md", "x").string();
  const std::string open = scratch_.write("public/todo.md", "x").string();
  const auto activities = std::make_shared<FixedActivities>(std::vector<Activity>{
      {Date(kMonday), "Typora", secret}, {Date(kMonday - std::chrono::hours{1}), "Typora", open}});
  activities_ = activities;
  const IndexPolicy policy({(scratch_ / "private").string()}, {}, {});

  const auto found = search({.application = "Typora"}, policy);

  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id(), open);
  EXPECT_EQ(activities->askedWords, (std::set<std::string>{"typora"}));
  EXPECT_EQ(activities->askedRange, std::nullopt);
}

TEST_F(RecentItemSearchTest, onlyTheFirstTwentyActivitiesAreLookedAt) {
  std::vector<Activity> activities(RecentItemSearch::kMaxActivities,
                                   Activity{Date(kMonday), "Terminal", std::nullopt});
  activities.push_back({Date(kMonday), "Terminal", scratch_.write("late.txt", "x").string()});
  activities_ = std::make_shared<FixedActivities>(activities);

  EXPECT_TRUE(search({}).empty());
}

}  // namespace
}  // namespace mivora
