#include "core/browser/SessionTabListing.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "core/browser/BrowserProfiles.h"
#include "core/browser/ChromiumSession.h"
#include "core/browser/FirefoxSession.h"
#include "core/browser/HistoryConnection.h"
#include "core/browser/HistorySchema.h"
#include "core/runtime/Text.h"
#include "platform/SafeFileReader.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using Family = SupportedBrowser::Family;

std::optional<Date> writtenAt(const fs::path& file) {
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(file, error))) return std::nullopt;
  const auto time = fs::last_write_time(file, error);
  if (error) return std::nullopt;
  return std::chrono::file_clock::to_sys(time);
}

std::optional<BrowserSession> readSession(const fs::path& file, Family family) {
  const std::size_t limit =
      family == Family::chromium ? kMaxChromiumSessionBytes : kMaxFirefoxSessionBytes;
  const auto bytes = readWholeRegularFile(file, limit);
  if (!bytes) return std::nullopt;
  return family == Family::chromium ? parseChromiumSession(*bytes) : parseFirefoxSession(*bytes);
}

// The titles the profile's history keeps for the addresses; read as history searches read,
// past a running browser's lock when the first attempt fails.
std::unordered_map<std::string, std::string> historyTitles(const BrowserProfile& profile,
                                                          const std::vector<std::string>& urls) {
  std::unordered_map<std::string, std::string> titles;
  if (urls.empty()) return titles;
  const std::string sql = "SELECT title FROM " +
                          std::string(BrowserHistory::HistorySchema::of(profile.format).pagesTable) +
                          " WHERE url = ?1 AND title IS NOT NULL AND title <> '' LIMIT 1";
  for (const bool retry : {false, true}) {
    const auto connection = BrowserHistory::HistoryConnection::open(profile, retry, {});
    if (!connection) continue;
    try {
      auto statement = connection->database().prepare(sql);
      for (const auto& url : urls) {
        statement.reset();
        statement.bind(url);
        if (statement.step()) titles[url] = statement.text(0);
      }
      return titles;
    } catch (const SQLiteDatabase::Failure&) {
      titles.clear();
    }
  }
  return titles;
}

struct Claim {
  const SupportedBrowser* browser;
  std::optional<Date> started;
  const BrowserProfile* profile;
  SessionFile file;
};

bool startedLater(const Claim& a, const Claim& b) {
  return a.started.value_or(kDistantPast) > b.started.value_or(kDistantPast);
}

void appendTabs(const Claim& claim, std::vector<BrowserTab>& tabs) {
  const auto session = readSession(claim.file.path, claim.browser->family);
  if (!session) return;
  std::vector<std::string> untitled;
  for (const auto& window : session->windows) {
    for (const auto& tab : window.tabs) {
      if (text::trimmedWhitespace(tab.title).empty()) untitled.push_back(tab.url);
    }
  }
  const auto titles = historyTitles(*claim.profile, untitled);
  for (const auto& window : session->windows) {
    for (const auto& tab : window.tabs) {
      std::string title(text::trimmedSpacesAndTabs(tab.title));
      if (title.empty()) {
        if (const auto known = titles.find(tab.url); known != titles.end()) title = known->second;
      }
      tabs.push_back({std::string(claim.browser->desktopId), std::string(claim.browser->appName),
                      window.id, tab.index, std::move(title),
                      std::string(text::trimmedSpacesAndTabs(tab.url))});
    }
  }
}

}  // namespace

std::optional<SessionFile> newestSessionFile(const fs::path& profileFolder, Family family) {
  if (family == Family::firefox) {
    const auto file = profileFolder / "sessionstore-backups" / "recovery.jsonlz4";
    const auto written = writtenAt(file);
    if (!written) return std::nullopt;
    return SessionFile{file, *written};
  }
  std::optional<SessionFile> newest;
  std::error_code error;
  for (fs::directory_iterator it(profileFolder / "Sessions", error), end; !error && it != end;
       it.increment(error)) {
    if (!it->path().filename().native().starts_with("Session_")) continue;
    const auto written = writtenAt(it->path());
    if (written && (!newest || *written > newest->written)) newest = {it->path(), *written};
  }
  return newest;
}

std::vector<BrowserTab> listSessionTabs(const std::vector<BrowserToList>& browsers,
                                        const BrowserHomes& homes,
                                        std::chrono::steady_clock::time_point deadline) {
  std::vector<std::vector<BrowserProfile>> profiles;
  std::vector<Claim> claims;
  profiles.reserve(browsers.size());
  for (const auto& listed : browsers) {
    profiles.push_back(BrowserHistory::profiles(homes, std::string(listed.browser->appName)));
  }
  for (std::size_t b = 0; b < browsers.size(); ++b) {
    for (const auto& profile : profiles[b]) {
      auto file = newestSessionFile(profile.database.parent_path(), browsers[b].browser->family);
      if (!file) continue;
      if (browsers[b].started && file->written < *browsers[b].started) continue;
      claims.push_back({browsers[b].browser, browsers[b].started, &profile, std::move(*file)});
    }
  }
  // Each file once, for the browser that started last before it was written.
  std::map<fs::path, const Claim*> owners;
  for (const auto& claim : claims) {
    auto& owner = owners[claim.file.path];
    if (owner == nullptr || startedLater(claim, *owner)) owner = &claim;
  }
  std::vector<BrowserTab> tabs;
  for (const auto& claim : claims) {
    if (owners[claim.file.path] != &claim) continue;
    if (std::chrono::steady_clock::now() >= deadline) break;
    appendTabs(claim, tabs);
  }
  return tabs;
}

}  // namespace mivora
