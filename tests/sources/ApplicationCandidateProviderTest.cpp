#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/UserSettings.h"
#include "core/ranking/AppleSemanticMatcher.h"
#include "core/runtime/Clock.h"
#include "core/sources/ApplicationCandidateProvider.h"
#include "core/sources/ApplicationLauncherCapability.h"
#include "model/TestSettings.h"
#include "platform/fake/FakeEmbeddingProvider.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

constexpr auto kStart = Date(std::chrono::seconds(1'800'000'000));

// A catalogue whose entries a test changes, counting how often it is read.
class CountingCatalogue final : public AppCatalogProviding {
 public:
  std::vector<AppEntry> apps() const override {
    ++reads;
    return entries;
  }
  std::vector<AppEntry> entries;
  mutable std::atomic<int> reads = 0;
};

AppEntry entry(std::string name, std::optional<std::string> id, std::optional<std::string> path) {
  return AppEntry::make(std::move(name), std::move(id), std::move(path), /*isBrowser=*/false);
}

InstalledApplication running(std::string id, std::string name,
                             std::optional<std::string> localizedName = std::nullopt) {
  return {.id = id,
          .path = "/usr/share/applications/" + id + ".desktop",
          .name = std::move(name),
          .localizedName = std::move(localizedName)};
}

// What a test compares of a candidate.
struct Row {
  std::string id;
  std::string title;
  std::string subtitle;
  std::string bundleId;
  std::string path;
  std::string isRunning;
  friend bool operator==(const Row&, const Row&) = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << row.id << " | " << row.title << " | " << row.subtitle << " | " << row.bundleId
             << " | " << row.path << " | " << row.isRunning;
}

std::vector<Row> rowsOf(const std::vector<SearchCandidate>& candidates) {
  std::vector<Row> rows;
  for (const SearchCandidate& candidate : candidates) {
    EXPECT_EQ(candidate.type(), SearchCandidateType::application) << candidate.id();
    EXPECT_EQ(candidate.localScore(), 0) << candidate.id();
    EXPECT_EQ(candidate.metadata().size(), 1u) << candidate.id();
    EXPECT_FALSE(candidate.createdAt() || candidate.modifiedAt() || candidate.lastOpenedAt() ||
                 candidate.windowTitle() || candidate.clipboardContent() ||
                 candidate.originApp() || candidate.sourceUrl())
        << candidate.id();
    const auto running = candidate.metadata().find("isRunning");
    rows.push_back({candidate.id(), candidate.title(), candidate.subtitle().value_or(""),
                    candidate.appBundleIdentifier().value_or(""),
                    candidate.path() ? candidate.path()->filePath() : "",
                    running == candidate.metadata().end() ? "" : running->second});
  }
  return rows;
}

class ApplicationCandidateProviderTest : public ::testing::Test {
 protected:
  void SetUp() override { UserSettings::setShared(settings_); }
  void TearDown() override { UserSettings::setShared(nullptr); }

  ApplicationCandidateProvider::Services services() {
    return {
        .catalogue = catalogue_,
        .runningApplications = [this] { return running_; },
        .clock = clock_,
        .onDeviceModelEnabled = [this] { return settings_->appleIntelligenceEnabled(); },
        .semanticMatcher = [this] { return matcher_; },
        .runDetached = [this](std::function<void()> task) { detached_.push_back(std::move(task)); },
    };
  }

  std::vector<Row> fetch(ApplicationCandidateProvider& provider) {
    return rowsOf(provider.fetchCandidates(SearchIntent({})));
  }

  std::shared_ptr<UserSettings> settings_ = settingsWith();
  std::shared_ptr<CountingCatalogue> catalogue_ = std::make_shared<CountingCatalogue>();
  std::vector<InstalledApplication> running_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(kStart);
  std::shared_ptr<AppleSemanticMatcher> matcher_;
  std::vector<std::function<void()>> detached_;
};

TEST_F(ApplicationCandidateProviderTest, runningApplicationsComeFirstAndEachApplicationOnce) {
  running_ = {running("org.example.Files", "Files", "Dateien"),
              running("", "No Entry"),  // no desktop entry, so no id
              running("org.example.Mail", "Mail")};
  catalogue_->entries = {
      entry("Text Editor", "org.example.TextEditor", "/apps/org.example.TextEditor.desktop"),
      entry("Files", "org.example.Files", "/apps/org.example.Files.desktop"),
      entry("Sky Notes", std::nullopt, "/opt/notes/notes.desktop"),
      entry("No Entry", std::nullopt, "/apps/noentry.desktop"),
      entry("Pathless", "org.example.Pathless", std::nullopt),
      entry("Second Editor", "org.example.TextEditor", "/apps/other/editor.desktop"),
  };
  ApplicationCandidateProvider provider(services());

  const std::vector<Row> expected = {
      {"app::org.example.Files", "Dateien", "Running Application", "org.example.Files",
       "/usr/share/applications/org.example.Files.desktop", "true"},
      {"app::org.example.Mail", "Mail", "Running Application", "org.example.Mail",
       "/usr/share/applications/org.example.Mail.desktop", "true"},
      {"app::org.example.TextEditor", "Text Editor", "Application", "org.example.TextEditor",
       "/apps/org.example.TextEditor.desktop", "false"},
      {"app::app.Sky Notes", "Sky Notes", "Application", "app.Sky Notes",
       "/opt/notes/notes.desktop", "false"},
      {"app::app.No Entry", "No Entry", "Application", "app.No Entry", "/apps/noentry.desktop",
       "false"},
  };
  EXPECT_EQ(fetch(provider), expected);
  // The intent makes no difference.
  EXPECT_EQ(rowsOf(provider.fetchCandidates(SearchIntent(
                {.objectType = SearchObjectType::file, .keywords = {"text"}, .rawQuery = "text"}))),
            expected);
}

TEST_F(ApplicationCandidateProviderTest, theInstalledListIsReusedForFiveMinutesUnlessItIsEmpty) {
  ApplicationCandidateProvider provider(services());
  // Nothing found: every call asks again.
  EXPECT_TRUE(fetch(provider).empty());
  EXPECT_TRUE(fetch(provider).empty());
  EXPECT_EQ(catalogue_->reads, 2);

  catalogue_->entries = {entry("Text Editor", "org.example.TextEditor", "/apps/editor.desktop")};
  ASSERT_EQ(fetch(provider).size(), 1u);
  EXPECT_EQ(catalogue_->reads, 3);

  catalogue_->entries.push_back(entry("Mail", "org.example.Mail", "/apps/mail.desktop"));
  clock_->advance(299s);
  EXPECT_EQ(fetch(provider).size(), 1u) << "the list of the scan 299 s ago";
  // The running applications are read at every call all the same.
  running_ = {running("org.example.Files", "Files")};
  EXPECT_EQ(fetch(provider).size(), 2u);
  EXPECT_EQ(catalogue_->reads, 3);

  clock_->advance(1s);
  EXPECT_EQ(fetch(provider).size(), 3u);
  EXPECT_EQ(catalogue_->reads, 4);
}

TEST_F(ApplicationCandidateProviderTest, warmingScansAndPreparesTheNamesOnlyWithTheModelAndItsEmbedding) {
  catalogue_->entries = {entry("Text Editor", "org.example.TextEditor", "/apps/editor.desktop")};
  struct Case {
    const char* name;
    bool modelSwitch;
    std::optional<bool> sentenceEmbedding;  // no matcher at all when absent
    bool prepares;
  };
  const std::vector<Case> cases = {
      {"switch off", false, true, false},
      {"no sentence embedding", true, false, false},
      {"no matcher", true, std::nullopt, false},
      {"switch on with an embedding", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings_->setAppleIntelligenceEnabled(c.modelSwitch);
    auto embeddings = std::make_shared<FakeEmbeddingProvider>(c.sentenceEmbedding.value_or(false));
    matcher_ = c.sentenceEmbedding ? std::make_shared<AppleSemanticMatcher>(embeddings) : nullptr;
    detached_.clear();
    catalogue_->reads = 0;
    ApplicationCandidateProvider provider(services());

    provider.warmCache();
    provider.warmCache();  // a fresh scan is reused

    EXPECT_EQ(catalogue_->reads, 1);
    ASSERT_EQ(detached_.size(), c.prepares ? 2u : 0u);
    if (!c.prepares) continue;
    detached_.front()();
    EXPECT_EQ(embeddings->sentenceCalls(), 3);
    for (const char* text :
         {"Text Editor", "Application Text Editor", "Running Application Text Editor"}) {
      matcher_->vector(AppleSemanticMatcher::normalizeForEmbedding(text));
    }
    EXPECT_EQ(embeddings->sentenceCalls(), 3) << "all three texts were prepared";
  }
}

TEST_F(ApplicationCandidateProviderTest, theCapabilityAsksTheProviderOnlyWhileApplicationsAreOn) {
  catalogue_->entries = {entry("Text Editor", "org.example.TextEditor", "/apps/editor.desktop")};
  running_ = {running("org.example.Files", "Files")};
  const auto provider = std::make_shared<ApplicationCandidateProvider>(services());
  int asked = 0;
  const ApplicationLauncherCapability capability(
      [&] {
        ++asked;
        return provider;
      },
      settings_);
  const auto fetch = [&capability] {
    return rowsOf(capability.fetchCandidates("files", SearchIntent({}), {}, {}, {}));
  };
  EXPECT_EQ(capability.id(), "app_launcher");
  EXPECT_EQ(capability.displayName(), "Application Launcher");

  settings_->setApplicationsEnabled(false);
  EXPECT_TRUE(fetch().empty());
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(catalogue_->reads, 0);

  settings_->setApplicationsEnabled(true);
  EXPECT_EQ(fetch(), fetch());
  EXPECT_EQ(fetch(), rowsOf(provider->fetchCandidates(SearchIntent({}))));
  EXPECT_EQ(fetch().size(), 2u);
  EXPECT_GT(asked, 0);
}

}  // namespace
}  // namespace mivora
