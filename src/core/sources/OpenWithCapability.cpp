#include "core/sources/OpenWithCapability.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "core/browser/BrowserTabService.h"
#include "core/browser/WebAddress.h"
#include "core/files/FileCandidateProvider.h"
#include "core/model/CandidateId.h"
#include "core/model/MetadataKey.h"
#include "core/runtime/LocalizedText.h"
#include "core/runtime/Text.h"
#include "core/sources/ApplicationCandidateProvider.h"
#include "platform/SupportedBrowsers.h"

namespace mivora {
namespace {

// The request for one text alone: the application lookup and the file lookup use it.
SearchIntent lookupIntent(const std::string& text) {
  return SearchIntent({.keywords = {text},
                       .action = SearchAction::open,
                       .confidence = 1.0,
                       .rawQuery = text});
}

std::string applicationText(const SearchIntent& intent, const CapabilitySlots& slots) {
  if (const auto app = slots.find("app"); app != slots.end()) return app->second;
  return intent.openWithAppHint.value_or("");
}

struct TypedToken {
  std::size_t start;
  std::size_t end;
  std::vector<std::string> words;  // lower-cased
};

std::vector<TypedToken> typedTokens(std::string_view typed) {
  std::vector<TypedToken> tokens;
  std::size_t at = 0;
  while (at < typed.size()) {
    const std::size_t start = typed.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(typed.find_first_of(" \t", start), typed.size());
    tokens.push_back({start, end, text::words(typed.substr(start, end - start),
                                              text::WordCase::lowered)});
    at = end;
  }
  return tokens;
}

// The target as the query typed it: the run of tokens made of the target's words alone (a
// token of no words, such as "&", may stand between them) that holds every one of them, so
// that what lies between and around the words stays ("rock & roll", "c++ reference").
// Nothing when the query holds no such run.
std::optional<std::string> typedTarget(std::string_view typed, const std::string& target) {
  const std::vector<std::string> words = text::words(target, text::WordCase::lowered);
  const std::set<std::string> wanted(words.begin(), words.end());
  if (wanted.empty()) return std::nullopt;
  const auto onlyWanted = [&](const TypedToken& token) {
    return std::ranges::all_of(token.words, [&](const auto& w) { return wanted.contains(w); });
  };
  const std::vector<TypedToken> tokens = typedTokens(typed);
  for (std::size_t first = 0; first < tokens.size(); ++first) {
    if (tokens[first].words.empty() || !onlyWanted(tokens[first])) continue;
    std::set<std::string> covered;
    for (std::size_t last = first; last < tokens.size() && onlyWanted(tokens[last]); ++last) {
      covered.insert(tokens[last].words.begin(), tokens[last].words.end());
      if (covered == wanted) {
        return std::string(typed.substr(tokens[first].start, tokens[last].end - tokens[first].start));
      }
    }
  }
  return std::nullopt;
}

std::string targetText(const SearchIntent& intent, const CapabilitySlots& slots) {
  const auto slot = slots.find("target");
  std::string target = slot != slots.end() ? slot->second : text::joined(intent.keywords, " ");
  if (auto address = typedAddress(intent.rawQuery, text::words(target, text::WordCase::kept))) {
    return *address;
  }
  return typedTarget(intent.rawQuery, target).value_or(target);
}

// The name of the application's desktop file without ".desktop".
std::string desktopFileName(const SearchCandidate& application) {
  if (!application.path()) return {};
  return std::filesystem::path(application.path()->filePath()).stem().string();
}

bool containsLowercased(const std::string& haystack, const std::string& loweredNeedle) {
  return text::lowercased(haystack).find(loweredNeedle) != std::string::npos;
}

void raiseScore(SearchCandidate& candidate, double floor) {
  if (candidate.localScore() < floor) candidate.setLocalScore(floor);
}

// The one row that opens the target in the browser.
SearchCandidate webResult(const SearchCandidate& browser, const std::string& target) {
  const std::string address = OpenWithCapability::webAddress(target);
  SearchCandidate::Fields fields;
  fields.id = std::string(CandidateId::webOpenWith) + browser.title() + "::" + address;
  fields.type = SearchCandidateType::webPage;
  fields.title = target + " in " + browser.title();
  fields.subtitle = "Open URL with " + browser.title();
  fields.appBundleIdentifier = browser.appBundleIdentifier();
  fields.metadata = {{std::string(MetadataKey::openWithAppPath), browser.path()->filePath()},
                     {std::string(MetadataKey::openWithAppName), browser.title()},
                     {std::string(MetadataKey::targetUrl), address}};
  fields.sourceUrl = address;
  return SearchCandidate(std::move(fields));
}

}  // namespace

OpenWithCapability::OpenWithCapability(Services services) : services_(std::move(services)) {}

std::vector<SearchCandidate> OpenWithCapability::answer(const CapabilityRequest& request) const {
  const SearchIntent& intent = request.intent;
  const CapabilitySlots& slots = request.planSlots;
  const std::stop_token& stop = request.stop;
  const std::string appText = applicationText(intent, slots);
  if (appText.empty()) return {};
  const auto application =
      resolveApplication(appText, services_.applications(lookupIntent(appText)));
  if (!application || !application->path()) return {};

  const std::string target = targetText(intent, slots);
  const bool browser = isBrowser(*application);
  if (browser) {
    auto tabs = matchingTabs(*application, target);
    if (!tabs.empty()) return tabs;
  }
  if (target.empty() || stop.stop_requested()) return {};

  auto files = matchingFiles(target, browser, stop);
  if (browser && files.empty()) return {webResult(*application, target)};
  for (auto& file : files) {
    file.metadata()[std::string(MetadataKey::openWithAppPath)] = application->path()->filePath();
    file.metadata()[std::string(MetadataKey::openWithAppName)] = application->title();
    raiseScore(file, kFileScore);
  }
  return files;
}

std::optional<SearchCandidate> OpenWithCapability::resolveApplication(
    const std::string& text, const std::vector<SearchCandidate>& applications) {
  const std::string needle = text::trimmedWhitespace(text);
  const auto equalTitle = std::ranges::find_if(applications, [&](const SearchCandidate& app) {
    return text::localizedCaseInsensitiveEquals(app.title(), needle);
  });
  if (equalTitle != applications.end()) return *equalTitle;
  const auto contains = [&](const std::string& haystack) {
    return text::localizedCaseInsensitiveContains(haystack, needle);
  };
  const auto partial = std::ranges::find_if(applications, [&](const SearchCandidate& app) {
    return contains(app.title()) || contains(app.appBundleIdentifier().value_or("")) ||
           contains(desktopFileName(app));
  });
  if (partial != applications.end()) return *partial;
  return std::nullopt;
}

bool OpenWithCapability::isBrowser(const SearchCandidate& application) {
  return std::ranges::any_of(supportedBrowsers(), [&](const SupportedBrowser& row) {
    return text::localizedCaseInsensitiveEquals(row.appName, application.title()) ||
           application.appBundleIdentifier() == std::string(row.desktopId);
  });
}

std::string OpenWithCapability::webAddress(const std::string& target) {
  const std::string lowered = text::lowercased(target);
  if (lowered.starts_with("http://") || lowered.starts_with("https://")) return target;
  if (target.find('.') != std::string::npos || lowered.find("localhost") != std::string::npos) {
    return "https://" + target;
  }
  return webSearchAddress(target);
}

std::vector<SearchCandidate> OpenWithCapability::matchingTabs(const SearchCandidate& application,
                                                              const std::string& target) const {
  const std::string needle = text::lowercased(target);
  std::vector<SearchCandidate> matching;
  for (auto& tab : services_.tabs(application.title())) {
    if (containsLowercased(tab.title(), needle) ||
        containsLowercased(tab.sourceUrl().value_or(""), needle)) {
      raiseScore(tab, kTabScore);
      matching.push_back(std::move(tab));
    }
  }
  return matching;
}

std::vector<SearchCandidate> OpenWithCapability::matchingFiles(const std::string& target,
                                                               bool browser,
                                                               std::stop_token stop) const {
  auto found = services_.files(lookupIntent(target), std::move(stop));
  const std::string needle = text::lowercased(target);
  std::vector<SearchCandidate> matching;
  for (const auto& file : found) {
    if (matching.size() == kMatchingFileLimit) break;
    if (containsLowercased(file.title(), needle) ||
        (file.path() && containsLowercased(file.path()->filePath(), needle))) {
      matching.push_back(file);
    }
  }
  // Files that do not hold the target are no answer for a browser: it searches the web for it.
  if (!matching.empty() || browser) return matching;
  if (found.size() > kUnmatchedFileLimit) {
    found.erase(found.begin() + kUnmatchedFileLimit, found.end());
  }
  return found;
}

}  // namespace mivora
