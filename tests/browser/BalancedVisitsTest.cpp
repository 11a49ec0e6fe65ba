#include "core/browser/BalancedVisits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivora {
namespace {

using namespace std::chrono_literals;

const Date kNoon = dateFromSecondsSince1970(1700000000);

BrowserVisit visit(const std::string& title, const std::string& browser, Date date) {
  return {title, "https://example.org/" + title, date, browser, "Default"};
}

std::vector<std::string> titles(const std::vector<BrowserVisit>& visits) {
  std::vector<std::string> titles;
  for (const BrowserVisit& v : visits) titles.push_back(v.title);
  return titles;
}

TEST(BalancedVisitsTest, everyProfileGivesItsNewestVisitBeforeAnyGivesASecond) {
  const std::vector<BrowserVisit> visits = {
      visit("firefox", "Firefox", kNoon - 10h), visit("chrome3", "Chrome", kNoon - 3min),
      visit("chrome1", "Chrome", kNoon - 1min), visit("edge", "Edge", kNoon - 5h),
      visit("chrome2", "Chrome", kNoon - 2min), visit("chrome5", "Chrome", kNoon - 5min),
      visit("chrome4", "Chrome", kNoon - 4min), visit("chrome1", "Chrome", kNoon - 1min)};
  using BrowserHistory::balancedRecentVisits;
  EXPECT_EQ(titles(balancedRecentVisits(visits, 3)),
            (std::vector<std::string>{"chrome1", "edge", "firefox"}));
  EXPECT_EQ(titles(balancedRecentVisits(visits, 5)),
            (std::vector<std::string>{"chrome1", "chrome2", "chrome3", "edge", "firefox"}));
  EXPECT_EQ(balancedRecentVisits(visits, 100).size(), 7U);  // the exact duplicate left out
  EXPECT_TRUE(balancedRecentVisits(visits, 0).empty());
}

}  // namespace
}  // namespace mivora
