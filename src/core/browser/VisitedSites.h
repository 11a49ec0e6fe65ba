#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/browser/BrowserHomes.h"
#include "core/browser/WebAddress.h"
#include "core/model/IndexPolicy.h"
#include "core/runtime/Clock.h"

namespace mivora {

// The sites the user visits and the one of them a few words name.
class VisitedSites {
 public:
  // The most-visited list is read again after this long.
  static constexpr std::chrono::seconds kLifetime{600};
  // Visits further back than this are not searched.
  static constexpr std::chrono::hours kSearchedPast{90 * 24};
  // Pages read per profile for the most-visited list.
  static constexpr std::size_t kSitesPerProfile = 3000;

  struct Services {
    std::shared_ptr<const Clock> clock;
    std::function<BrowserHomes()> homes;
    // The history switch of the settings and the folders the user excluded, read per call.
    std::function<bool()> historyEnabled;
    std::function<IndexPolicy()> policy;
  };

  // The program fills `services` in its composition root.
  explicit VisitedSites(Services services) : services_(std::move(services)) {}

  // The most-visited pages of every profile of every browser (their addresses with a host),
  // most visited first; read at most once per 10 minutes. Ignores the history switch. Any
  // thread; blocking when the list is read.
  std::vector<WebAddress> sites();

  // An address the user visited that the terms name, or nothing: a frequent site whose host
  // the terms spell, else a visit of the last 90 days (of `browser`'s profiles, or all) holding
  // every term — the site whose host holds every term, a page whose address words all begin
  // with a term, or the site visited most — never a search-results page; else a frequent site
  // one long term spells. Nothing with the history switch off or no terms. Blocking.
  std::optional<std::string> visitedAddress(const std::vector<std::string>& terms,
                                            const std::optional<std::string>& browser);

  // Whether the terms spell a label of the host ("www" never counts): joined as one word, or
  // each term a label, a label of five or more letters also within one edit.
  static bool siteName(const std::string& host, const std::vector<std::string>& terms);
  // The words of host and path, lower-cased.
  static std::vector<std::string> addressWords(const WebAddress& address);
  // A search engine's results page: path "/search…", or a root path with a "q=" query.
  static bool isSearchPage(const WebAddress& address);

 private:
  struct Cache {
    Date date;
    std::vector<WebAddress> sites;
  };

  Services services_;
  std::mutex mutex_;
  std::optional<Cache> cache_;  // guarded by mutex_, never held while reading histories
};

}  // namespace mivora
