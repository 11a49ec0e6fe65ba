#include "platform/SupportedBrowsers.h"

#include <algorithm>

namespace mivora {
namespace {

using Family = SupportedBrowser::Family;

// A Flatpak keeps its configuration under ~/.var/app/<app id>/config and runs under its app
// id; a Snap keeps it under ~/snap/<snap>/common and names its desktop file
// <snap>_<application>.
constexpr std::string_view kChromeFolders[] = {".var/app/com.google.Chrome/config/google-chrome"};
constexpr std::string_view kChromeIds[] = {"com.google.Chrome"};
constexpr std::string_view kChromiumFolders[] = {".var/app/org.chromium.Chromium/config/chromium",
                                                 "snap/chromium/common/chromium"};
constexpr std::string_view kChromiumIds[] = {"org.chromium.Chromium", "chromium_chromium"};
constexpr std::string_view kBraveFolders[] = {
    ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser"};
constexpr std::string_view kBraveIds[] = {"com.brave.Browser"};
constexpr std::string_view kEdgeFolders[] = {".var/app/com.microsoft.Edge/config/microsoft-edge"};
constexpr std::string_view kEdgeIds[] = {"com.microsoft.Edge"};
constexpr std::string_view kVivaldiFolders[] = {".var/app/com.vivaldi.Vivaldi/config/vivaldi"};
constexpr std::string_view kVivaldiIds[] = {"com.vivaldi.Vivaldi"};
constexpr std::string_view kFirefoxIds[] = {"org.mozilla.firefox", "firefox_firefox"};

constexpr std::array<SupportedBrowser, 8> kSupportedBrowsers = {{
    {"google-chrome", "Google Chrome", Family::chromium, "chrome", "google-chrome", kChromeFolders,
     kChromeIds},
    {"chromium", "Chromium", Family::chromium, "chromium", "chromium", kChromiumFolders,
     kChromiumIds},
    {"brave-browser", "Brave Browser", Family::chromium, "brave", "BraveSoftware/Brave-Browser",
     kBraveFolders, kBraveIds},
    {"microsoft-edge", "Microsoft Edge", Family::chromium, "edge", "microsoft-edge", kEdgeFolders,
     kEdgeIds},
    {"vivaldi-stable", "Vivaldi", Family::chromium, "vivaldi", "vivaldi", kVivaldiFolders,
     kVivaldiIds},
    {"opera", "Opera", Family::chromium, "opera", "opera"},
    {"firefox", "Firefox", Family::firefox, "firefox", {}, {}, kFirefoxIds},
    {"firefox-esr", "Firefox ESR", Family::firefox, "firefox esr", {}},
}};

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return std::ranges::equal(a, b, {}, lower, lower);
}

}  // namespace

std::span<const SupportedBrowser> supportedBrowsers() { return kSupportedBrowsers; }

bool runsAs(const SupportedBrowser& browser, std::string_view desktopId) {
  return browser.desktopId == desktopId ||
         std::ranges::find(browser.sandboxedIds, desktopId) != browser.sandboxedIds.end();
}

const SupportedBrowser* supportedBrowserWithId(std::string_view desktopId) {
  const auto row = std::ranges::find(kSupportedBrowsers, desktopId, &SupportedBrowser::desktopId);
  return row == kSupportedBrowsers.end() ? nullptr : &*row;
}

const SupportedBrowser* supportedBrowserFor(std::string_view applicationId, std::string_view name) {
  for (const auto& browser : kSupportedBrowsers) {
    if (runsAs(browser, applicationId) || equalIgnoringAsciiCase(browser.appName, name)) {
      return &browser;
    }
  }
  return nullptr;
}

std::vector<std::filesystem::path> firefoxProfileFolders(const std::filesystem::path& home,
                                                         const std::filesystem::path& configHome) {
  return {home / ".mozilla/firefox", configHome / "mozilla/firefox",
          home / "snap/firefox/common/.mozilla/firefox",
          home / ".var/app/org.mozilla.firefox/.mozilla/firefox",
          home / ".var/app/org.mozilla.firefox/config/mozilla/firefox"};
}

std::vector<std::filesystem::path> browserProfileFolders(const SupportedBrowser& browser,
                                                         const std::filesystem::path& home,
                                                         const std::filesystem::path& configHome) {
  std::vector<std::filesystem::path> folders;
  if (browser.family == Family::firefox) return firefoxProfileFolders(home, configHome);
  folders.push_back(configHome / browser.configFolder);
  for (const auto folder : browser.sandboxedFolders) folders.push_back(home / folder);
  return folders;
}

}  // namespace mivora
