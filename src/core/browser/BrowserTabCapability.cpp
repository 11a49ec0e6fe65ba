#include "core/browser/BrowserTabCapability.h"

#include <algorithm>

#include "core/browser/BrowserTabService.h"
#include "core/browser/VisitedSites.h"
#include "core/browser/WebAddress.h"
#include "core/model/MetadataKey.h"
#include "core/model/SourceMetadataKeys.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Text.h"
#include "core/understanding/analysis/QueryAnalyzer.h"
#include "platform/InstalledApplications.h"
#include "platform/SupportedBrowsers.h"

namespace mivora {
namespace {

constexpr double kActionScore = 0.8;
constexpr double kFuzzyCredit = 0.9;
constexpr std::size_t kFuzzyTermLength = 5;

// The browser's desktop entry, its packaged build's or a sandboxed package's.
const InstalledApplication* entryOf(const std::vector<InstalledApplication>& installed,
                                   const SupportedBrowser& browser) {
  const auto entry = std::ranges::find_if(
      installed, [&](const InstalledApplication& app) { return runsAs(browser, app.id); });
  return entry == installed.end() ? nullptr : &*entry;
}

// The keywords, lower-cased, of two or more characters.
std::vector<std::string> searchTerms(const std::vector<std::string>& keywords) {
  std::vector<std::string> terms;
  for (const auto& keyword : keywords) {
    auto term = text::lowercased(keyword);
    if (text::graphemeCount(term) >= 2) terms.push_back(std::move(term));
  }
  return terms;
}

// Each word's first letter upper-case, the rest lower-case; "." starts a new word too. Letters
// outside ASCII keep their lower case.
std::string capitalised(const std::string& text) {
  std::string shown = text::lowercased(text);
  bool wordStart = true;
  for (char& c : shown) {
    if (c == ' ' || c == '.') {
      wordStart = true;
      continue;
    }
    if (wordStart && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    wordStart = false;
  }
  return shown;
}

bool isAddressTerm(const std::vector<std::string>& terms) {
  return terms.size() == 1 &&
         (terms[0].find('.') != std::string::npos || terms[0].starts_with("localhost"));
}

}  // namespace

BrowserTabCapability::BrowserTabCapability(Services services) : services_(std::move(services)) {}

std::vector<SearchCandidate> BrowserTabCapability::answer(const CapabilityRequest& request) const {
  const SearchIntent& intent = request.intent;
  const CapabilitySlots& slots = request.planSlots;
  if (!services_.windowsEnabled() || intent.timeRange) return {};
  std::optional<std::string> hint = intent.sourceApplication;
  if (const auto app = slots.find("app"); app != slots.end()) hint = app->second;
  std::optional<std::string> browser;
  if (hint) {
    const auto* named = browserNamed(*hint);
    if (named == nullptr) return {};
    browser = std::string(named->appName);
  }

  auto tabs = services_.tabs(browser);
  auto terms = searchTerms(intent.keywords);
  if (auto address = typedAddress(intent.rawQuery, terms)) terms = {std::move(*address)};
  if (terms.empty()) return tabs;

  std::vector<SearchCandidate> scored;
  for (auto& tab : tabs) {
    const std::string url =
        tab.sourceUrl().value_or(tab.metadataValue(std::string(MetadataKey::tabURL)).value_or(""));
    const double score = matchScore(terms, tab.title(), url);
    if (score <= 0) continue;
    tab.setLocalScore(score);
    scored.push_back(std::move(tab));
  }
  std::ranges::stable_sort(scored, std::greater<>(), &SearchCandidate::localScore);
  if (!scored.empty() && scored.front().localScore() >= kShownScore) {
    std::erase_if(scored, [](const SearchCandidate& tab) { return tab.localScore() < kShownScore; });
    return scored;
  }
  const bool asked = intent.action == SearchAction::open || intent.action == SearchAction::switchFocus;
  if (!browser && !asked) return {};
  return {openPageAction(terms, browser)};
}

const SupportedBrowser* BrowserTabCapability::browserNamed(const std::string& hint) const {
  const std::string wanted = text::lowercased(hint);
  for (const auto& browser : supportedBrowsers()) {
    if (text::lowercased(browser.appName) == wanted || browser.desktopId == wanted) return &browser;
  }
  // The user may name the browser as its desktop entry does: "Chromium Web Browser".
  const auto installed = services_.installed();
  for (const auto& browser : supportedBrowsers()) {
    const auto* entry = entryOf(installed, browser);
    if (entry != nullptr && text::lowercased(entry->name) == wanted) return &browser;
  }
  return nullptr;
}

double BrowserTabCapability::matchScore(const std::vector<std::string>& terms,
                                        const std::string& title, const std::string& url) {
  if (terms.empty()) return 0;
  const std::string haystack = text::lowercased(title + " " + url);
  const auto words = text::words(haystack, text::WordCase::kept);
  const auto someWordStartsWith = [&](const std::string& prefix) {
    return std::ranges::any_of(words, [&](const std::string& word) { return word.starts_with(prefix); });
  };
  double credits = 0;
  std::string joined;
  for (const auto& term : terms) joined += term;
  if (terms.size() >= 2 && someWordStartsWith(joined)) {
    credits = static_cast<double>(terms.size());
  } else {
    for (const auto& term : terms) {
      if (term.find('.') != std::string::npos) {
        credits += haystack.find(term) != std::string::npos ? 1 : 0;
      } else if (someWordStartsWith(term)) {
        credits += 1;
      } else if (term.size() >= kFuzzyTermLength &&
                 std::ranges::any_of(words, [&](const std::string& word) {
                   const auto gap = word.size() > term.size() ? word.size() - term.size()
                                                               : term.size() - word.size();
                   return gap <= 1 && QueryAnalyzer::damerauDistance(word, term, 1) < 2;
                 })) {
        credits += kFuzzyCredit;
      }
    }
  }
  if (credits == 0) return 0;
  return credits / static_cast<double>(terms.size()) * 0.4 + 0.6;
}

SearchCandidate BrowserTabCapability::openPageAction(const std::vector<std::string>& terms,
                                                     const std::optional<std::string>& browser) const {
  const std::string joined = text::joined(terms, " ");
  std::string target;
  bool webSearch = false;
  if (isAddressTerm(terms)) {
    target = terms[0].starts_with("http") ? terms[0] : "https://" + terms[0];
  } else if (auto visited = services_.visitedAddress(terms, browser)) {
    target = std::move(*visited);
  } else {
    target = webSearchAddress(joined);
    webSearch = true;
  }
  const std::string browserName = browser.value_or("Browser");
  const SupportedBrowser* row = nullptr;
  for (const auto& supported : supportedBrowsers()) {
    if (supported.appName == browserName) row = &supported;
  }

  SearchCandidate::Fields fields;
  fields.id = "action_open_tab::" + browserName + "::" + joined;
  fields.type = SearchCandidateType::webPage;
  fields.title = "Open " + capitalised(joined) + " in " + browserName;
  fields.subtitle = target + " \u00B7 New Tab";
  fields.localScore = kActionScore;
  fields.sourceUrl = target;
  fields.metadata = {{std::string(MetadataKey::openWithAppName), browserName},
                     {std::string(MetadataKey::targetUrl), target},
                     {std::string(MetadataKey::browserTabAction), "openNewTab"}};
  if (webSearch) fields.metadata.emplace(std::string(MetadataKey::webSearch), "true");
  if (row != nullptr) {
    fields.appBundleIdentifier = std::string(row->desktopId);
    const auto installed = services_.installed();
    if (const auto* entry = entryOf(installed, *row)) {
      fields.metadata.emplace(std::string(MetadataKey::openWithAppPath), entry->path.string());
    }
  }
  return SearchCandidate(std::move(fields));
}

}  // namespace mivora
