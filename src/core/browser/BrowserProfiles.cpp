#include "core/browser/BrowserProfiles.h"

#include <algorithm>

#include "core/browser/ChromiumProfileNames.h"
#include "core/runtime/Text.h"

namespace mivora::BrowserHistory {
namespace {

namespace fs = std::filesystem;

struct ChromiumBrowser {
  std::string_view name;
  std::string_view folder;  // under the configuration folder
};

constexpr std::array<ChromiumBrowser, 6> kChromiumBrowsers = {{
    {"Chrome", "google-chrome"},
    {"Edge", "microsoft-edge"},
    {"Brave", "BraveSoftware/Brave-Browser"},
    {"Chromium", "chromium"},
    {"Vivaldi", "vivaldi"},
    {"Opera", "opera"},
}};

constexpr std::string_view kFirefox = "Firefox";
// Under the home folder: the packaged build's profiles, then the sandboxed package's.
constexpr std::array<std::string_view, 2> kFirefoxFolders = {
    ".mozilla/firefox", "snap/firefox/common/.mozilla/firefox"};

bool selects(const std::optional<std::string>& browser, std::string_view name) {
  if (!browser) return true;
  return text::lowercased(*browser).find(text::lowercased(name)) != std::string::npos;
}

bool somethingExistsAt(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// The folder's entries, hidden ones included, sorted by their path text; empty when it cannot
// be listed.
std::vector<fs::path> sortedEntries(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(it->path());
  }
  std::ranges::sort(entries, {}, [](const fs::path& path) { return path.native(); });
  return entries;
}

class Discovery {
 public:
  void offer(BrowserProfile profile) {
    if (found_.size() < kProfileLimit && somethingExistsAt(profile.database)) {
      found_.push_back(std::move(profile));
    }
  }
  std::vector<BrowserProfile> take() { return std::move(found_); }

 private:
  std::vector<BrowserProfile> found_;
};

void discoverChromium(const ChromiumBrowser& browser, const fs::path& configHome,
                      Discovery& discovery) {
  const fs::path root = configHome / browser.folder;
  const auto names = chromiumProfileNames(root);
  const auto nameOf = [&](const std::string& folder) {
    const auto named = names.find(folder);
    return named != names.end() ? named->second : folder;
  };
  const auto offer = [&](fs::path database, std::string profileName) {
    discovery.offer({std::string(browser.name), std::move(profileName), std::move(database),
                     BrowserProfile::Format::chromium});
  };
  offer(root / "History", nameOf("Default"));
  offer(root / "Default" / "History", nameOf("Default"));
  for (const fs::path& entry : sortedEntries(root)) {
    const std::string folder = entry.filename().string();
    if (folder.starts_with("Profile ")) offer(entry / "History", nameOf(folder));
  }
}

// Only folders holding a history count towards the limit, so the profiles.ini, installs.ini
// and crash-report entries that sort among them never push a real profile out.
void discoverFirefox(const fs::path& profilesFolder, Discovery& discovery) {
  std::size_t taken = 0;
  for (const fs::path& entry : sortedEntries(profilesFolder)) {
    if (taken == kFirefoxProfileLimit) break;
    const fs::path database = entry / "places.sqlite";
    if (!somethingExistsAt(database)) continue;
    ++taken;
    discovery.offer({std::string(kFirefox), entry.filename().string(), database,
                     BrowserProfile::Format::firefox});
  }
}

}  // namespace

std::vector<BrowserProfile> profiles(const BrowserHomes& homes,
                                     const std::optional<std::string>& browser) {
  Discovery discovery;
  for (const ChromiumBrowser& row : kChromiumBrowsers) {
    if (selects(browser, row.name)) discoverChromium(row, homes.configHome, discovery);
  }
  if (selects(browser, kFirefox)) {
    for (const std::string_view folder : kFirefoxFolders) {
      discoverFirefox(homes.home / folder, discovery);
    }
  }
  return discovery.take();
}

std::vector<BrowserProfile> matchingProfiles(const std::vector<BrowserProfile>& profiles,
                                             const std::optional<std::string>& browser) {
  std::vector<BrowserProfile> matching;
  for (const BrowserProfile& profile : profiles) {
    if (selects(browser, profile.name)) matching.push_back(profile);
  }
  return matching;
}

}  // namespace mivora::BrowserHistory
