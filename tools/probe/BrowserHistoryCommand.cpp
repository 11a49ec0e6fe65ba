// mivora-probe history [--browser <name>] [--from <ISO>] [--to <ISO>] <terms...>
// mivora-probe profiles [--browser <name>]
// mivora-probe frequent-sites [--browser <name>] [--limit N]
// The browsers' histories of this user, read-only, as the launcher reads them (point HOME and
// XDG_* elsewhere to read a fixture home instead).
#include <chrono>

#include "core/browser/BrowserProfiles.h"
#include "core/browser/FrequentSites.h"
#include "core/browser/HistorySearch.h"
#include "platform/IcuCalendar.h"
#include "probe/Commands.h"
#include "probe/ProbeTime.h"

namespace mivora::probe {

using nlohmann::json;

namespace {

constexpr std::size_t kDefaultSiteLimit = 3000;

struct HistoryArguments {
  std::optional<std::string> browser;
  std::optional<std::string> from;
  std::optional<std::string> to;
  std::optional<std::string> limit;
  std::vector<std::string> terms;
};

HistoryArguments parseHistoryArguments(const Arguments& arguments) {
  HistoryArguments parsed;
  const std::map<std::string, std::optional<std::string>*> options = {
      {"--browser", &parsed.browser}, {"--from", &parsed.from}, {"--to", &parsed.to},
      {"--limit", &parsed.limit}};
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const auto named = options.find(arguments[i]);
    if (named == options.end()) {
      parsed.terms.push_back(arguments[i]);
    } else if (i + 1 < arguments.size()) {
      *named->second = arguments[++i];
    } else {
      throw UsageError(arguments[i] + " needs a value");
    }
  }
  return parsed;
}

std::vector<BrowserProfile> profilesOf(const HistoryArguments& parsed) {
  return BrowserHistory::profiles(BrowserHomes::forCurrentUser(), parsed.browser);
}

const char* formatName(BrowserProfile::Format format) {
  return format == BrowserProfile::Format::firefox ? "firefox" : "chromium";
}

}  // namespace

json historyCommand(const Arguments& arguments) {
  const HistoryArguments parsed = parseHistoryArguments(arguments);
  const auto calendar = IcuCalendar::make();
  if (!calendar) throw UsageError("no calendar for this machine's time zone");
  const Date now = std::chrono::system_clock::now();
  const Date to = parsed.to ? parseInstant(*parsed.to, *calendar) : now;
  const Date from = parsed.from ? parseInstant(*parsed.from, *calendar) : to - std::chrono::days(7);
  const BrowserHistoryResult result = BrowserHistory::search(
      profilesOf(parsed), {from, to}, parsed.terms, IndexPolicy::defaultPolicy());
  json visits = json::array();
  for (const BrowserVisit& visit : result.visits) {
    visits.push_back({{"title", visit.title},
                      {"url", visit.url},
                      {"date", formatInstant(visit.date, calendar->timeZoneId())},
                      {"browser", visit.browser},
                      {"profile", visit.profile ? json(*visit.profile) : json()},
                      {"id", visit.candidate().id()}});
  }
  return {{"visits", visits}, {"notices", result.notices}};
}

json profilesCommand(const Arguments& arguments) {
  json profiles = json::array();
  for (const BrowserProfile& profile : profilesOf(parseHistoryArguments(arguments))) {
    profiles.push_back({{"name", profile.name},
                        {"profile", profile.profileName ? json(*profile.profileName) : json()},
                        {"database", profile.database.string()},
                        {"format", formatName(profile.format)}});
  }
  return profiles;
}

json frequentSitesCommand(const Arguments& arguments) {
  const HistoryArguments parsed = parseHistoryArguments(arguments);
  std::size_t limit = kDefaultSiteLimit;
  if (parsed.limit) {
    try {
      limit = std::stoul(*parsed.limit);
    } catch (const std::exception&) {
      throw UsageError("--limit takes a whole number");
    }
  }
  json sites = json::array();
  for (const auto& site : BrowserHistory::frequentSites(profilesOf(parsed), limit)) {
    sites.push_back({{"url", site.url}, {"title", site.title}, {"visits", site.visits}});
  }
  return sites;
}

}  // namespace mivora::probe
