#include "core/browser/BalancedVisits.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>

namespace mivora::BrowserHistory {
namespace {

std::string sourceKey(const BrowserVisit& visit) {
  return visit.browser + "::" + visit.profile.value_or("default");
}

std::string visitKey(const BrowserVisit& visit) {
  return visit.browser + "::" + visit.profile.value_or("") + "::" + visit.timeKey() + "::" +
         visit.url;
}

}  // namespace

std::vector<BrowserVisit> balancedRecentVisits(std::vector<BrowserVisit> visits,
                                               std::size_t limit) {
  std::vector<BrowserVisit> chosen;
  if (limit == 0) return chosen;
  std::ranges::stable_sort(visits, std::greater<>(), &BrowserVisit::date);
  std::set<std::string> sources;
  std::set<std::string> taken;
  for (const BrowserVisit& visit : visits) {
    if (chosen.size() == limit) break;
    if (!sources.insert(sourceKey(visit)).second) continue;
    taken.insert(visitKey(visit));
    chosen.push_back(visit);
  }
  for (const BrowserVisit& visit : visits) {
    if (chosen.size() == limit) break;
    if (taken.insert(visitKey(visit)).second) chosen.push_back(visit);
  }
  std::ranges::stable_sort(chosen, std::greater<>(), &BrowserVisit::date);
  return chosen;
}

}  // namespace mivora::BrowserHistory
