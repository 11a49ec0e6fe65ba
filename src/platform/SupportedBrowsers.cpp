#include "platform/SupportedBrowsers.h"

#include <algorithm>

namespace mivora {
namespace {

using Family = SupportedBrowser::Family;

constexpr std::array<SupportedBrowser, 8> kSupportedBrowsers = {{
    {"google-chrome", "Google Chrome", Family::chromium, "chrome", "google-chrome"},
    {"chromium", "Chromium", Family::chromium, "chromium", "chromium"},
    {"brave-browser", "Brave Browser", Family::chromium, "brave", "BraveSoftware/Brave-Browser"},
    {"microsoft-edge", "Microsoft Edge", Family::chromium, "edge", "microsoft-edge"},
    {"vivaldi-stable", "Vivaldi", Family::chromium, "vivaldi", "vivaldi"},
    {"opera", "Opera", Family::chromium, "opera", "opera"},
    {"firefox", "Firefox", Family::firefox, "firefox", {}},
    {"firefox-esr", "Firefox ESR", Family::firefox, "firefox esr", {}},
}};

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return std::ranges::equal(a, b, {}, lower, lower);
}

}  // namespace

std::span<const SupportedBrowser> supportedBrowsers() { return kSupportedBrowsers; }

const SupportedBrowser* supportedBrowserWithId(std::string_view desktopId) {
  const auto row = std::ranges::find(kSupportedBrowsers, desktopId, &SupportedBrowser::desktopId);
  return row == kSupportedBrowsers.end() ? nullptr : &*row;
}

const SupportedBrowser* supportedBrowserFor(std::string_view applicationId, std::string_view name) {
  for (const auto& browser : kSupportedBrowsers) {
    if (browser.desktopId == applicationId || equalIgnoringAsciiCase(browser.appName, name)) {
      return &browser;
    }
  }
  return nullptr;
}

std::vector<std::filesystem::path> browserProfileFolders(const SupportedBrowser& browser,
                                                         const std::filesystem::path& home,
                                                         const std::filesystem::path& configHome) {
  if (browser.family == Family::chromium) return {configHome / browser.configFolder};
  std::vector<std::filesystem::path> folders;
  for (const auto folder : kFirefoxProfileFolders) folders.push_back(home / folder);
  return folders;
}

}  // namespace mivora
