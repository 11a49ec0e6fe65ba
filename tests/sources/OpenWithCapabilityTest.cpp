#include "core/sources/OpenWithCapability.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/browser/BrowserHistory.h"
#include "core/browser/BrowserTab.h"
#include "core/browser/BrowserTabService.h"
#include "core/model/MetadataKey.h"
#include "core/runtime/Clock.h"

namespace mivora {
namespace {

constexpr const char* kApplications = "/usr/share/applications/";

SearchCandidate application(std::string title, std::string id,
                            std::optional<std::string> desktopFile) {
  SearchCandidate::Fields fields;
  fields.id = "app::" + id;
  fields.type = SearchCandidateType::application;
  fields.title = std::move(title);
  fields.appBundleIdentifier = std::move(id);
  if (desktopFile) fields.path = Url::fromFilePath(*desktopFile);
  return SearchCandidate(std::move(fields));
}

SearchCandidate file(const std::string& path, double score = 0.4) {
  SearchCandidate::Fields fields;
  fields.id = path;
  fields.title = path.substr(path.rfind('/') + 1);
  fields.path = Url::fromFilePath(path);
  fields.localScore = score;
  return SearchCandidate(std::move(fields));
}

SearchCandidate tab(const std::string& title, const std::string& url, double score) {
  auto candidate = BrowserTab{"firefox-esr", "Firefox ESR", 1, 1, title, url}.candidate(Date{});
  candidate.setLocalScore(score);
  return candidate;
}

std::vector<std::string> titles(const std::vector<SearchCandidate>& candidates) {
  std::vector<std::string> list;
  for (const auto& candidate : candidates) list.push_back(candidate.title());
  return list;
}

std::string meta(const SearchCandidate& candidate, std::string_view key) {
  return candidate.metadataValue(std::string(key)).value_or("<none>");
}

// The capability over fake applications, tabs and files that count how often they are asked.
struct OpenWithRig {
  OpenWithRig() {
    capability = std::make_unique<OpenWithCapability>(OpenWithCapability::Services{
        .applications = [this](const SearchIntent&) { return applications; },
        .tabs =
            [this](const std::string& browser) {
              tabsAskedFor.push_back(browser);
              return tabs;
            },
        .files =
            [this](const SearchIntent& intent, std::stop_token) {
              fileQueries.push_back(intent.rawQuery);
              return files;
            },
    });
  }

  std::vector<SearchCandidate> ask(const std::string& app, const std::string& target) {
    return capability->fetchCandidates("", SearchIntent({}), {{"app", app}, {"target", target}},
                                       SearchContext{}, {});
  }

  std::vector<SearchCandidate> applications = {
      application("Terminal", "org.gnome.Terminal", std::nullopt),
      application("Text Editor", "org.gnome.TextEditor",
                  std::string(kApplications) + "org.gnome.TextEditor.desktop"),
      application("Notepad++", "notepad-plus-plus",
                  std::string(kApplications) + "notepad-plus-plus.desktop"),
      application("Notes", "app.Notes", "/home/u/.local/share/applications/quicknotes.desktop"),
      application("Visual Studio Code", "code", std::string(kApplications) + "code.desktop"),
      application("Firefox ESR", "firefox-esr",
                  std::string(kApplications) + "firefox-esr.desktop"),
      application("LibreOffice Writer", "libreoffice-writer",
                  std::string(kApplications) + "libreoffice-writer.desktop"),
  };
  std::vector<SearchCandidate> tabs;
  std::vector<SearchCandidate> files;
  std::vector<std::string> tabsAskedFor;
  std::vector<std::string> fileQueries;
  std::unique_ptr<OpenWithCapability> capability;
};

TEST(OpenWithCapabilityTest, resolvesTheApplicationByTitleThenByContainedTitleIdOrFileName) {
  const OpenWithRig rig;
  struct Row {
    std::string text;
    std::optional<std::string> title;
  };
  const std::vector<Row> rows = {
      {"  FIREFOX ESR  ", "Firefox ESR"},
      {"text editor", "Text Editor"},
      {"code", "Visual Studio Code"},
      {"TextEditor", "Text Editor"},          // its desktop-file id
      {"quicknotes", "Notes"},                // its desktop file's name
      {"writer", "LibreOffice Writer"},
      {"d+", "Notepad++"},                    // literally, not "one or more d"
      {"Note*", std::nullopt},                // no glob
      {".*", std::nullopt},                   // no regular expression
      {"[a-z]", std::nullopt},
      {"gimp", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& row : rows) {
    const auto resolved = OpenWithCapability::resolveApplication(row.text, rig.applications);
    EXPECT_EQ(resolved ? std::optional(resolved->title()) : std::nullopt, row.title) << row.text;
  }
}

TEST(OpenWithCapabilityTest, answersNothingWithoutAnApplicationWithADesktopEntry) {
  OpenWithRig rig;
  rig.files = {file("/home/u/todo.txt")};
  const SearchIntent hinted({.keywords = {"todo"}, .openWithAppHint = "Text Editor"});
  const auto ask = [&](const CapabilitySlots& slots) {
    return rig.capability->fetchCandidates("", hinted, slots, SearchContext{}, {});
  };
  EXPECT_TRUE(ask({{"app", ""}}).empty());                           // empty slot beats the hint
  EXPECT_TRUE(ask({{"app", "Terminal"}, {"target", "todo"}}).empty());  // no desktop file
  EXPECT_TRUE(ask({{"app", "gimp"}, {"target", "todo"}}).empty());
  EXPECT_TRUE(rig.fileQueries.empty());
  // Without slots the hint and the keywords answer.
  EXPECT_EQ(titles(ask({})), std::vector<std::string>{"todo.txt"});
}

TEST(OpenWithCapabilityTest, matchingTabsOfABrowserComeBackRaisedAndNoFileIsLookedUp) {
  OpenWithRig rig;
  rig.tabs = {tab("Issue tracker", "https://bugs.example/", 0.5),
              tab("Weekly notes", "https://notes.example/", 0.9),
              tab("Inbox", "https://mail.example/tracker", 0.99)};
  const auto rows = rig.ask("firefox esr", "TRACKER");
  EXPECT_EQ(titles(rows), (std::vector<std::string>{"Issue tracker", "Inbox"}));
  EXPECT_DOUBLE_EQ(rows[0].localScore(), 0.98);
  EXPECT_DOUBLE_EQ(rows[1].localScore(), 0.99);
  EXPECT_EQ(meta(rows[0], MetadataKey::openWithAppPath), "<none>");
  EXPECT_EQ(rig.tabsAskedFor, std::vector<std::string>{"Firefox ESR"});
  EXPECT_TRUE(rig.fileQueries.empty());
}

TEST(OpenWithCapabilityTest, withTheTabsSwitchOffABrowserGoesStraightToTheFiles) {
  const auto clock = std::make_shared<ManualClock>(Date{});
  BrowserTabService service({
      .clock = clock,
      .runningBrowsers = [] { return std::vector<RunningBrowser>{{"firefox-esr", 1}}; },
      .processStart = [](pid_t) { return std::optional<Date>(); },
      .mayReadTabs = [](const SupportedBrowser&) { return true; },
      .enabled = [] { return false; },
      .homes = [] { return BrowserHomes{}; },
      .runInBackground = [](std::function<void()> job) { job(); },
  });
  OpenWithRig rig;
  rig.files = {file("/home/u/Documents/tracker.html")};
  OpenWithCapability capability({
      .applications = [&](const SearchIntent&) { return rig.applications; },
      .tabs = [&](const std::string& browser) { return *service.fetchTabs(browser); },
      .files = [&](const SearchIntent&, std::stop_token) { return rig.files; },
  });
  const auto rows = capability.fetchCandidates(
      "", SearchIntent({}), {{"app", "Firefox ESR"}, {"target", "tracker"}}, SearchContext{}, {});
  ASSERT_EQ(titles(rows), std::vector<std::string>{"tracker.html"});
  EXPECT_EQ(meta(rows[0], MetadataKey::openWithAppName), "Firefox ESR");
}

TEST(OpenWithCapabilityTest, filesCarryTheApplicationAtMostTwentyMatchesElseAnEditorsFirstTen) {
  OpenWithRig rig;
  for (int i = 0; i < 30; ++i) {
    rig.files.push_back(file("/home/u/notes/report-" + std::to_string(i) + ".txt"));
  }
  auto matches = rig.ask("Text Editor", "Report");
  ASSERT_EQ(matches.size(), 20u);
  EXPECT_EQ(matches[19].title(), "report-19.txt");
  for (const auto& row : matches) {
    EXPECT_EQ(meta(row, MetadataKey::openWithAppPath),
              "/usr/share/applications/org.gnome.TextEditor.desktop");
    EXPECT_EQ(meta(row, MetadataKey::openWithAppName), "Text Editor");
    EXPECT_DOUBLE_EQ(row.localScore(), 0.95);
  }
  EXPECT_EQ(rig.fileQueries, std::vector<std::string>{"Report"});

  // Neither title nor path holds the target: the provider's first ten for an editor; a browser
  // searches the web for it instead.
  const auto unmatched = rig.ask("Text Editor", "quarterly");
  ASSERT_EQ(unmatched.size(), 10u);
  EXPECT_EQ(unmatched[0].title(), "report-0.txt");
  EXPECT_EQ(meta(unmatched[9], MetadataKey::openWithAppPath),
            "/usr/share/applications/org.gnome.TextEditor.desktop");
  EXPECT_EQ(titles(rig.ask("Firefox ESR", "quarterly")),
            std::vector<std::string>{"quarterly in Firefox ESR"});

  // An earlier application's metadata is replaced; a higher score is kept.
  rig.files = {file("/home/u/todo.txt", 0.99)};
  rig.files[0].metadata()[std::string(MetadataKey::openWithAppPath)] = "/elsewhere.desktop";
  const auto replaced = rig.ask("writer", "todo");
  EXPECT_EQ(meta(replaced[0], MetadataKey::openWithAppName), "LibreOffice Writer");
  EXPECT_EQ(meta(replaced[0], MetadataKey::openWithAppPath),
            "/usr/share/applications/libreoffice-writer.desktop");
  EXPECT_DOUBLE_EQ(replaced[0].localScore(), 0.99);
}

TEST(OpenWithCapabilityTest, onlyABrowserWithoutTabsOrFilesGetsTheWebRow) {
  OpenWithRig rig;
  EXPECT_TRUE(rig.ask("Text Editor", "example.org").empty());
  EXPECT_TRUE(rig.ask("Firefox ESR", "").empty());

  const auto rows = rig.ask("Firefox ESR", "two words");
  ASSERT_EQ(rows.size(), 1u);
  const auto& row = rows[0];
  const std::string address = "https://www.google.com/search?q=two%20words";
  EXPECT_EQ(row.id(), "web_open_with::Firefox ESR::" + address);
  EXPECT_EQ(row.type(), SearchCandidateType::webPage);
  EXPECT_EQ(row.title(), "two words in Firefox ESR");
  EXPECT_EQ(row.subtitle(), "Open URL with Firefox ESR");
  EXPECT_EQ(row.appBundleIdentifier(), "firefox-esr");
  EXPECT_FALSE(row.path());
  EXPECT_EQ(row.localScore(), 0);
  EXPECT_EQ(row.sourceUrl(), address);
  EXPECT_EQ(row.metadata(), (CandidateMetadata{
                                {"openWithAppPath", "/usr/share/applications/firefox-esr.desktop"},
                                {"openWithAppName", "Firefox ESR"},
                                {"targetUrl", address}}))
      << "not a web-search fallback: the request itself names the browser to search in";
}

TEST(OpenWithCapabilityTest, anAddressUnderstandingSplitIntoWordsIsOpenedAsTyped) {
  OpenWithRig rig;
  const SearchIntent typed({.rawQuery = "open example.org with Firefox ESR"});
  const auto rows = rig.capability->fetchCandidates(
      "", typed, {{"app", "Firefox ESR"}, {"target", "example org"}}, SearchContext{}, {});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].sourceUrl(), "https://example.org");
}

TEST(OpenWithCapabilityTest, theTargetKeepsTheCharactersTypedBetweenItsWords) {
  OpenWithRig rig;
  struct Row {
    const char* query;
    const char* target;  // the planner's words, in its order
    const char* title;
  };
  for (const Row& row : {
           Row{"search rock & roll in Firefox ESR", "rock roll", "rock & roll in Firefox ESR"},
           Row{"search c++ reference in Firefox ESR", "reference c",
               "c++ reference in Firefox ESR"},
           Row{"open a=b+c notes with Firefox ESR", "a b c notes", "a=b+c notes in Firefox ESR"},
           Row{"look up tom & jerry", "tom jerry", "tom & jerry in Firefox ESR"},
       }) {
    const auto rows = rig.capability->fetchCandidates(
        "", SearchIntent({.rawQuery = row.query}),
        {{"app", "Firefox ESR"}, {"target", row.target}}, SearchContext{}, {});
    ASSERT_EQ(rows.size(), 1u) << row.query;
    EXPECT_EQ(rows[0].title(), row.title) << row.query;
  }
}

TEST(OpenWithCapabilityTest, webTargetsBecomeAddressesOrSearchesEncodedAsFormValues) {
  const std::string search = "https://www.google.com/search?q=";
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"HTTPS://X.org", "HTTPS://X.org"},
      {"http://example.org/a?b=c", "http://example.org/a?b=c"},
      {"example.org", "https://example.org"},
      {"localhost:3000", "https://localhost:3000"},
      {"two words", search + "two%20words"},
      {"tom & jerry", search + "tom%20%26%20jerry"},
      {"c++", search + "c%2B%2B"},
  };
  for (const auto& [target, address] : rows) {
    EXPECT_EQ(OpenWithCapability::webAddress(target), address) << target;
  }
}

TEST(OpenWithCapabilityTest, aWebRowNeverOpensALocalFileOrRunsAScript) {
  OpenWithRig rig;
  for (const std::string target : {"file:///etc/passwd", "javascript:alert(1)",
                                   "FILE:///etc/passwd", "javascript:alert(document.domain)"}) {
    const auto rows = rig.ask("Firefox ESR", target);
    ASSERT_EQ(rows.size(), 1u) << target;
    EXPECT_FALSE(rows[0].path()) << target;
    // The launcher opens a web row only through this check.
    const auto opened = BrowserHistory::safeURL(*rows[0].sourceUrl());
    if (opened) {
      EXPECT_EQ(opened->scheme(), "https") << target;
    }
  }
}

}  // namespace
}  // namespace mivora
