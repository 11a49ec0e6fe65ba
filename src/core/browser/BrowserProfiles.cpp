#include "core/browser/BrowserProfiles.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "core/browser/ChromiumProfileNames.h"
#include "core/runtime/Text.h"
#include "platform/SupportedBrowsers.h"

namespace mivora::BrowserHistory {
namespace {

namespace fs = std::filesystem;

struct ChromiumBrowser {
  std::string_view name;
  std::string_view desktopId;  // its row of the supported browsers, which names its folders
};

constexpr std::array<ChromiumBrowser, 6> kChromiumBrowsers = {{
    {"Chrome", "google-chrome"},
    {"Edge", "microsoft-edge"},
    {"Brave", "brave-browser"},
    {"Chromium", "chromium"},
    {"Vivaldi", "vivaldi-stable"},
    {"Opera", "opera"},
}};

constexpr std::string_view kFirefox = "Firefox";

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
  bool holds(const fs::path& database) const {
    std::error_code error;
    return std::ranges::any_of(found_, [&](const BrowserProfile& profile) {
      return fs::equivalent(profile.database, database, error);
    });
  }
  std::vector<BrowserProfile> take() { return std::move(found_); }

 private:
  std::vector<BrowserProfile> found_;
};

// The profiles profiles.ini keeps outside its folder: Firefox's profile manager writes an
// absolute `Path` with `IsRelative=0` for a profile the user made elsewhere.
std::vector<fs::path> profilesKeptElsewhere(const fs::path& profilesFolder) {
  std::vector<fs::path> found;
  std::ifstream ini(profilesFolder / "profiles.ini");
  std::string path;
  bool relative = true;
  const auto endSection = [&] {
    if (!relative && fs::path(path).is_absolute()) found.emplace_back(path);
    path.clear();
    relative = true;
  };
  for (std::string line; std::getline(ini, line);) {
    if (line.ends_with('\r')) line.pop_back();
    if (line.starts_with('[')) {
      endSection();
    } else if (line.starts_with("Path=")) {
      path = line.substr(5);
    } else if (line == "IsRelative=0") {
      relative = false;
    }
  }
  endSection();
  return found;
}

void discoverChromium(std::string_view browser, const fs::path& root, Discovery& discovery) {
  const auto names = chromiumProfileNames(root);
  const auto nameOf = [&](const std::string& folder) {
    const auto named = names.find(folder);
    return named != names.end() ? named->second : folder;
  };
  const auto offer = [&](fs::path database, std::string profileName) {
    discovery.offer({std::string(browser), std::move(profileName), std::move(database),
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
// and crash-report entries that sort among them never push a real profile out. Profiles kept
// elsewhere come after the folder's own; one named both ways is read once.
void discoverFirefox(const fs::path& profilesFolder, Discovery& discovery) {
  std::vector<fs::path> candidates = sortedEntries(profilesFolder);
  std::ranges::move(profilesKeptElsewhere(profilesFolder), std::back_inserter(candidates));
  std::size_t taken = 0;
  for (const fs::path& entry : candidates) {
    if (taken == kFirefoxProfileLimit) break;
    const fs::path database = entry / "places.sqlite";
    if (!somethingExistsAt(database) || discovery.holds(database)) continue;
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
    if (!selects(browser, row.name)) continue;
    // The packaged build's user data first, then its Flatpak's and Snap's.
    const auto roots =
        browserProfileFolders(*supportedBrowserWithId(row.desktopId), homes.home, homes.configHome);
    for (const fs::path& root : roots) discoverChromium(row.name, root, discovery);
  }
  if (selects(browser, kFirefox)) {
    for (const fs::path& folder : firefoxProfileFolders(homes.home, homes.configHome)) {
      discoverFirefox(folder, discovery);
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
