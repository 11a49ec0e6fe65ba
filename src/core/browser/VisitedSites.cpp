#include "core/browser/VisitedSites.h"

#include <algorithm>
#include <map>

#include "core/browser/BrowserProfiles.h"
#include "core/browser/FrequentSites.h"
#include "core/browser/HistorySearch.h"
#include "core/runtime/Text.h"
#include "core/understanding/analysis/QueryAnalyzer.h"

namespace mivora {
namespace {

constexpr std::size_t kLongTerm = 5;

// A label of five or more letters within one edit of the word, their lengths at most one apart.
bool nearly(const std::string& label, const std::string& word) {
  if (label.size() < kLongTerm) return false;
  const auto longer = std::max(label.size(), word.size());
  const auto shorter = std::min(label.size(), word.size());
  return longer - shorter <= 1 && QueryAnalyzer::damerauDistance(label, word, 1) < 2;
}

std::vector<std::string> hostLabels(const std::string& host) {
  std::vector<std::string> labels;
  for (std::size_t start = 0; start <= host.size();) {
    auto end = host.find('.', start);
    if (end == std::string::npos) end = host.size();
    std::string label = text::lowercased(host.substr(start, end - start));
    if (!label.empty() && label != "www") labels.push_back(std::move(label));
    start = end + 1;
  }
  return labels;
}

bool everyTermIn(const std::string& text, const std::vector<std::string>& terms) {
  return std::ranges::all_of(
      terms, [&](const std::string& term) { return text.find(term) != std::string::npos; });
}

bool everyTermBeginsAWord(const std::vector<std::string>& words,
                          const std::vector<std::string>& terms) {
  return std::ranges::all_of(terms, [&](const std::string& term) {
    return std::ranges::any_of(words, [&](const std::string& word) { return word.starts_with(term); });
  });
}

// The visited pages of the last 90 days that hold every term and are no search results.
std::vector<std::pair<std::string, WebAddress>> visitedPages(
    const std::vector<std::string>& terms, const std::optional<std::string>& browser,
    const BrowserHomes& homes, const IndexPolicy& policy, Date now) {
  const auto profiles = BrowserHistory::profiles(homes, browser);
  const auto result = BrowserHistory::search(
      profiles, {now - VisitedSites::kSearchedPast, now}, terms, policy);
  std::vector<std::pair<std::string, WebAddress>> pages;
  for (const auto& visit : result.visits) {
    auto address = WebAddress::parse(visit.url);
    if (address && !VisitedSites::isSearchPage(*address)) pages.emplace_back(visit.url, *address);
  }
  return pages;
}

std::string mostVisitedRoot(const std::vector<std::pair<std::string, WebAddress>>& pages) {
  std::map<std::string, std::size_t> visits;
  std::vector<std::string> order;
  for (const auto& [url, address] : pages) {
    if (visits[address.root()]++ == 0) order.push_back(address.root());
  }
  // The first root met wins a tie: the newest visits come first.
  return *std::ranges::max_element(order, [&](const std::string& a, const std::string& b) {
    return visits[a] < visits[b];
  });
}

}  // namespace

std::vector<WebAddress> VisitedSites::sites() {
  {
    std::lock_guard lock(mutex_);
    if (cache_ && services_.clock->now() - cache_->date < kLifetime) return cache_->sites;
  }
  const auto profiles = BrowserHistory::profiles(services_.homes());
  std::vector<WebAddress> sites;
  for (const auto& site : BrowserHistory::frequentSites(profiles, kSitesPerProfile)) {
    if (auto address = WebAddress::parse(site.url)) sites.push_back(std::move(*address));
  }
  std::lock_guard lock(mutex_);
  cache_ = Cache{services_.clock->now(), sites};
  return sites;
}

std::optional<std::string> VisitedSites::visitedAddress(const std::vector<std::string>& terms,
                                                        const std::optional<std::string>& browser) {
  if (!services_.historyEnabled() || terms.empty()) return std::nullopt;
  const auto frequent = sites();
  for (const auto& site : frequent) {
    if (siteName(site.host, terms)) return site.root();
  }
  const auto pages =
      visitedPages(terms, browser, services_.homes(), services_.policy(), services_.clock->now());
  if (!pages.empty()) {
    for (const auto& [url, address] : pages) {
      if (everyTermIn(address.host, terms)) return address.root();
    }
    for (const auto& [url, address] : pages) {
      if (everyTermBeginsAWord(addressWords(address), terms)) return url;
    }
    return mostVisitedRoot(pages);
  }
  for (const auto& site : frequent) {
    for (const auto& term : terms) {
      if (term.size() >= kLongTerm && siteName(site.host, {term})) return site.root();
    }
  }
  return std::nullopt;
}

bool VisitedSites::siteName(const std::string& host, const std::vector<std::string>& terms) {
  if (terms.empty()) return false;
  const auto labels = hostLabels(host);
  std::string compact;
  for (const auto& term : terms) compact += term;
  for (const auto& label : labels) {
    if (label == compact || nearly(label, compact)) return true;
  }
  return std::ranges::all_of(terms, [&](const std::string& term) {
    return std::ranges::any_of(labels, [&](const std::string& label) {
      return label == term || nearly(label, term);
    });
  });
}

std::vector<std::string> VisitedSites::addressWords(const WebAddress& address) {
  return text::words(address.host + " " + address.path, text::WordCase::lowered);
}

bool VisitedSites::isSearchPage(const WebAddress& address) {
  const std::string path = text::lowercased(address.path);
  if (path == "/search" || path.starts_with("/search/")) return true;
  const std::string query = text::lowercased(address.query);
  return (path.empty() || path == "/") &&
         (query.starts_with("q=") || query.find("&q=") != std::string::npos);
}

}  // namespace mivora
