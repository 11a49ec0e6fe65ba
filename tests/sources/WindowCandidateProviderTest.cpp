#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/MetadataKey.h"
#include "core/runtime/Clock.h"
#include "core/sources/WindowCandidateProvider.h"
#include "platform/fake/FakeAccessibilityTree.h"
#include "platform/fake/FakeWindowDocuments.h"
#include "runtime/FailureLines.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using A = AccessibilityElement::Attribute;

const DesktopWindow kInbox{.id = 7,
                           .applicationId = "com.example.mail",
                           .applicationName = "Mail",
                           .processId = 4321,
                           .title = "Inbox"};

std::vector<std::string> idsOf(const std::vector<SearchCandidate>& candidates) {
  std::vector<std::string> ids;
  for (const SearchCandidate& candidate : candidates) ids.push_back(candidate.id());
  return ids;
}

class WindowCandidateProviderTest : public ::testing::Test {
 protected:
  WindowCandidateProvider::Services services() {
    return {
        .windows = [this] { return windows; },
        .accessibility = [this] { return tree; },
        .trusted = [this] { return trusted; },
        .storedObservations = [this] { return stored; },
        .recordObservations =
            [this](std::vector<MivoraDataStore::ObservedWindow> observed) {
              for (auto& window : observed) recorded.push_back(window.windowTitle);
            },
        .policy = [this] { return policy; },
        .clock = clock,
        .documents = documents,
    };
  }
  // The window's tree: a tab group of three tabs and a web area holding a tab-like element.
  std::shared_ptr<FakeAccessibilityElement> mailTree() {
    auto window = std::make_shared<FakeAccessibilityElement>(
        FakeAccessibilityElement::Attributes{{A::role, "AXWindow"}, {A::title, "Inbox"}});
    const auto group = window->add({{A::role, "AXTabGroup"}, {A::roleDescription, "tab group"}});
    group->add({{A::role, "AXRadioButton"}, {A::subrole, "AXTabButton"}, {A::title, "Tickets"},
                {A::value, "https://x.org/p"}});
    group->add({{A::role, "AXRadioButton"}, {A::subrole, "AXTabButton"}, {A::title, "Local"},
                {A::value, "file:///tmp/a"}});
    group->add(tabButton("Drafts"));
    window->add({{A::role, "AXWebArea"}})->add(tabButton("Inside the page"));
    return window;
  }

  std::vector<DesktopWindow> windows{kInbox};
  std::shared_ptr<FakeAccessibilityTree> tree = std::make_shared<FakeAccessibilityTree>();
  bool trusted = true;
  std::vector<WindowObservation> stored;
  std::vector<std::string> recorded;
  IndexPolicy policy = IndexPolicy::defaultPolicy();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{} + 1'000'000s);
  std::shared_ptr<FakeWindowDocuments> documents = std::make_shared<FakeWindowDocuments>();
};

TEST_F(WindowCandidateProviderTest, aWalkThatThrowsFindsNothingAndIsReportedWithoutItsText) {
  const testenv::FailureLines failures;
  auto throwing = services();
  throwing.windows = []() -> std::vector<DesktopWindow> {
    throw std::runtime_error("Inbox - salary review.ods");
  };
  WindowCandidateProvider provider(std::move(throwing));
  EXPECT_TRUE(provider.fetchCandidates(SearchIntent({}))->empty());
  EXPECT_EQ(failures.lines(),
            std::vector<std::string>{"window source: listing the windows threw std::runtime_error"});
}

TEST_F(WindowCandidateProviderTest, aWindowIsFollowedByItsTabsButNothingFromThePage) {
  tree->windows[kInbox.id] = mailTree();
  WindowCandidateProvider provider(services());

  const auto candidates = *provider.fetchCandidates(SearchIntent({}));

  // A key holds the attributes the tab has: here its title and its value.
  EXPECT_EQ(idsOf(candidates),
            (std::vector<std::string>{"win::com.example.mail::Inbox",
                                      "tab::com.example.mail::Tickets|https://x.org/p",
                                      "tab::com.example.mail::Local|file:///tmp/a",
                                      "tab::com.example.mail::Drafts"}));
  ASSERT_EQ(candidates.size(), 4u);
  EXPECT_EQ(candidates[0].subtitle(), "Mail");
  EXPECT_EQ(candidates[0].appBundleIdentifier(), "com.example.mail");
  EXPECT_EQ(candidates[0].lastOpenedAt(), clock->now());
  EXPECT_EQ(candidates[1].title(), "Tickets");
  EXPECT_EQ(candidates[1].subtitle(), "Mail · Tab");
  EXPECT_EQ(candidates[1].metadataValue(std::string(MetadataKey::tabURL)), "https://x.org/p");
  EXPECT_EQ(candidates[1].sourceUrl(), "https://x.org/p");
  EXPECT_EQ(candidates[1].metadataValue(std::string(MetadataKey::parentWindowTitle)), "Inbox");
  EXPECT_EQ(candidates[1].metadataValue(std::string(MetadataKey::browserTab)), "true");
  EXPECT_EQ(candidates[1].windowTitle(), "Tickets https://x.org/p");
  EXPECT_FALSE(candidates[2].metadataValue(std::string(MetadataKey::tabURL)));
  EXPECT_FALSE(candidates[2].sourceUrl());
  EXPECT_FALSE(candidates[3].metadataValue(std::string(MetadataKey::tabURL)));
  for (const auto& candidate : candidates) EXPECT_EQ(candidate.localScore(), 0);
  EXPECT_EQ(recorded, std::vector<std::string>{"Inbox"});
}

TEST_F(WindowCandidateProviderTest, theWalkStopsAtAHundredTabsAndSevenHundredElements) {
  auto crowded = std::make_shared<FakeAccessibilityElement>(
      FakeAccessibilityElement::Attributes{{A::role, "AXWindow"}});
  const auto group = crowded->add({{A::role, "AXTabGroup"}});
  for (int i = 0; i < 150; ++i) group->add(tabButton("Tab " + std::to_string(i)));
  auto wide = std::make_shared<FakeAccessibilityElement>(
      FakeAccessibilityElement::Attributes{{A::role, "AXWindow"}});
  std::vector<std::shared_ptr<FakeAccessibilityElement>> plain;
  for (int i = 0; i < 1000; ++i) plain.push_back(wide->add({{A::role, "AXButton"}}));
  windows = {kInbox, {.id = 8, .applicationId = "org.example.Big", .applicationName = "Big",
                      .processId = 5, .title = "Wide"}};
  tree->windows[7] = crowded;
  tree->windows[8] = wide;
  WindowCandidateProvider provider(services());

  const auto candidates = *provider.fetchCandidates(SearchIntent({}));

  const auto tabsOf = [&candidates](const std::string& prefix) {
    return std::ranges::count_if(candidates, [&prefix](const SearchCandidate& candidate) {
      return candidate.id().starts_with(prefix);
    });
  };
  EXPECT_EQ(tabsOf("tab::com.example.mail::"), 100);
  // The window itself is the first of the 700 visits.
  const auto looked = [](const auto& element) { return element->roleReads > 0; };
  EXPECT_EQ(std::ranges::count_if(plain, looked), 699);
}

TEST_F(WindowCandidateProviderTest, tabsDeeperThanFourteenLevelsAndVanishedWindowsGiveNoTabs) {
  auto window = std::make_shared<FakeAccessibilityElement>(
      FakeAccessibilityElement::Attributes{{A::role, "AXWindow"}});
  auto level = window;
  for (int depth = 1; depth <= 15; ++depth) {
    level->add(tabButton("Depth " + std::to_string(depth)));
    level = level->add({{A::role, "AXGroup"}});
  }
  tree->windows[kInbox.id] = window;
  windows.push_back({.id = 99, .applicationId = "com.example.mail", .applicationName = "Mail",
                     .processId = 4321, .title = "Gone"});  // closed before its tree was read
  WindowCandidateProvider provider(services());

  const auto candidates = *provider.fetchCandidates(SearchIntent({}));

  ASSERT_EQ(candidates.size(), 16u);  // two windows and the tabs of depths 1 to 14
  EXPECT_EQ(candidates[14].title(), "Depth 14");
  EXPECT_EQ(candidates[15].id(), "win::com.example.mail::Gone");
}

TEST_F(WindowCandidateProviderTest, withoutWindowControlTheRememberedWindowsAnswerWithoutTabs) {
  trusted = false;
  tree->windows[kInbox.id] = mailTree();
  stored = {{.id = "com.example.mail::Inbox", .appName = "Mail", .bundleId = "com.example.mail",
             .windowTitle = "Inbox", .lastObservedAt = Date{} + 500s},
            {.id = "Notes::Shopping", .appName = "Notes", .windowTitle = "Shopping",
             .lastObservedAt = Date{} + 400s}};
  WindowCandidateProvider provider(services());

  const auto candidates = *provider.fetchCandidates(SearchIntent({}));

  EXPECT_EQ(idsOf(candidates),
            (std::vector<std::string>{"win::com.example.mail::Inbox", "win::Notes::Shopping"}));
  EXPECT_EQ(candidates[0].lastOpenedAt(), Date{} + 500s);
  EXPECT_EQ(candidates[1].subtitle(), "Notes");
  EXPECT_FALSE(candidates[1].appBundleIdentifier());
  EXPECT_EQ(tree->windowRequests, 0);
  EXPECT_TRUE(recorded.empty());
}

TEST_F(WindowCandidateProviderTest, aWalkIsReusedForThreeSeconds) {
  WindowCandidateProvider provider(services());
  provider.fetchCandidates(SearchIntent({}));
  windows.push_back({.id = 9, .applicationId = "org.example.Notes", .applicationName = "Notes",
                     .processId = 6, .title = "Shopping"});
  clock->advance(2900ms);
  EXPECT_EQ(provider.fetchCandidates(SearchIntent({}))->size(), 1u);
  EXPECT_EQ(tree->windowRequests, 1);

  clock->advance(200ms);
  EXPECT_EQ(provider.fetchCandidates(SearchIntent({}))->size(), 2u);
  EXPECT_EQ(tree->windowRequests, 3);
}

TEST_F(WindowCandidateProviderTest, windowsNamingHiddenFilesAreShownButNotRemembered) {
  // The desktop remembers a document of the excluded folder, which one window shows.
  documents->set(3, {{"/home/u/Private/ledger.ods", clock->now()}});
  policy = IndexPolicy({"/home/u/Private"}, {}, IndexPolicy::defaultSensitivePatterns());
  windows.clear();
  for (const char* title : {"id_rsa - vim", "key.pem — Text Editor", "ledger.ods — Spreadsheet",
                            "Notes — Text Editor", ""}) {
    windows.push_back({.id = 10, .applicationId = "org.example.Editor",
                       .applicationName = "Editor", .processId = 3, .title = title});
  }
  WindowCandidateProvider provider(services());

  const auto candidates = *provider.fetchCandidates(SearchIntent({}));

  EXPECT_EQ(idsOf(candidates), (std::vector<std::string>{
                                   "win::org.example.Editor::id_rsa - vim",
                                   "win::org.example.Editor::key.pem — Text Editor",
                                   "win::org.example.Editor::ledger.ods — Spreadsheet",
                                   "win::org.example.Editor::Notes — Text Editor"}));
  EXPECT_EQ(recorded, std::vector<std::string>{"Notes — Text Editor"});
}

}  // namespace
}  // namespace mivora
