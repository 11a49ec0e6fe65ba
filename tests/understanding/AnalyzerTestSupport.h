#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/understanding/analysis/AppCatalogProviding.h"
#include "core/understanding/analysis/CommonWords.h"
#include "core/understanding/analysis/PeopleCatalogProviding.h"
#include "core/understanding/analysis/QueryAnalyzer.h"
#include "core/understanding/analysis/QueryLexicon.h"
#include "understanding/TemporalTestSupport.h"

namespace mivora::testing_support {

// A fixed list of applications that counts how often it is asked.
class FakeAppCatalog final : public AppCatalogProviding {
 public:
  explicit FakeAppCatalog(std::vector<AppEntry> entries = {}) : entries_(std::move(entries)) {}
  std::vector<AppEntry> apps() const override {
    ++calls_;
    return entries_;
  }
  int calls() const { return calls_; }

 private:
  std::vector<AppEntry> entries_;
  mutable std::atomic<int> calls_{0};
};

class FakePeopleCatalog final : public PeopleCatalogProviding {
 public:
  explicit FakePeopleCatalog(std::vector<std::string> names = {}) : names_(std::move(names)) {}
  std::vector<std::string> people() const override {
    ++calls_;
    return names_;
  }
  int calls() const { return calls_; }

 private:
  std::vector<std::string> names_;
  mutable std::atomic<int> calls_{0};
};

inline AppEntry app(std::string name, std::vector<std::string> aliases, bool isBrowser = false,
                    std::optional<std::string> path = std::nullopt) {
  return AppEntry{.name = std::move(name),
                  .bundleID = std::nullopt,
                  .path = std::move(path),
                  .isBrowser = isBrowser,
                  .aliases = std::move(aliases)};
}

// The applications of the analyser tests, with the aliases a discovery would give them.
inline std::vector<AppEntry> testApps() {
  return {
      app("Notes", {"notes"}),
      app("Pages", {"pages"}),
      app("Word", {"word"}),
      app("Slack", {"slack"}),
      app("Zoom", {"zoom"}),
      app("Terminal", {"terminal"}),
      app("Thunderbird", {"thunderbird"}),
      app("Notion", {"notion"}),
      app("Motion", {"motion"}),
      app("Visual Studio Code",
          {"visual studio code", "visualstudiocode", "studio code", "vscode", "vs code"}),
      app("Big Blue Button Studio", {"big blue button studio", "bigbluebuttonstudio"}),
      app("Safari", {"safari"}, /*isBrowser=*/true),
      app("Firefox", {"firefox"}, /*isBrowser=*/true),
      app("Google Chrome", {"google chrome", "googlechrome", "chrome"}, /*isBrowser=*/true),
  };
}

// The ordinary English words of the analyser tests, fixed here so that the tests do not
// depend on the shipped word list. Application names that are ordinary words are among them;
// "firefox", "thunderbird", "zoom" and the misspellings are not.
inline constexpr const char* kCommonWords =
    "notes\npages\nword\nslack\nterminal\nsafari\nchrome\nnotion\nmotion\nbudget\nreport\nopen\n"
    "app\nfile\nfiles\ncode\nvisual\nstudio\nbig\nblue\nbutton\nshall\npaces\nrecipes\nmeeting\n";

// An analyser over the shipped query lexicon and time words, in New York, with fake catalogs
// and the fixed common words above.
class AnalyzerTest : public testing::Test {
 protected:
  static constexpr const char* kZone = "America/New_York";
  // A Tuesday, two days after New York moved its clocks forward.
  static constexpr const char* kNow = "2024-03-12T12:00:00-04:00";

  void SetUp() override { CommonWords::setShared(CommonWords::fromText(kCommonWords)); }
  void TearDown() override { CommonWords::setShared(std::nullopt); }

  static TemporalResolver resolver() {
    return TemporalResolver(shippedLexicon(), calendarIn(kZone));
  }

  static QueryAnalyzer analyzer(std::shared_ptr<const AppCatalogProviding> apps,
                                std::shared_ptr<const PeopleCatalogProviding> people) {
    return QueryAnalyzer(QueryLexicon::shared(), std::move(apps), std::move(people), resolver());
  }

  static QueryAnalysis analyze(std::string_view query, std::vector<std::string> people = {}) {
    return analyzer(std::make_shared<FakeAppCatalog>(testApps()),
                    std::make_shared<FakePeopleCatalog>(std::move(people)))
        .analyze(query, instant(kNow));
  }
};

struct MentionSummary {
  std::string name;
  std::size_t start;
  std::size_t end;
  bool isTarget = false;
  bool isAnchor = false;
  friend bool operator==(const MentionSummary&, const MentionSummary&) = default;
  friend std::ostream& operator<<(std::ostream& out, const MentionSummary& mention) {
    return out << mention.name << " [" << mention.start << ", " << mention.end << ")"
               << (mention.isTarget ? " target" : "") << (mention.isAnchor ? " anchor" : "");
  }
};

inline std::vector<MentionSummary> mentions(const QueryAnalysis& analysis) {
  std::vector<MentionSummary> summary;
  for (const auto& mention : analysis.apps) {
    summary.push_back({mention.app.name, mention.tokenRange.start, mention.tokenRange.end,
                       mention.isTarget, mention.isAnchor});
  }
  return summary;
}

}  // namespace mivora::testing_support
