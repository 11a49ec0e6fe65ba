#include "core/browser/FirefoxSession.h"

#include <lz4.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/runtime/JsonScanner.h"

namespace mivora {
namespace {

constexpr std::string_view kMagic{"mozLz40\0", 8};

struct RawEntry {
  std::string_view url;
  std::string_view title;
};

std::optional<int> asInt(std::optional<std::int64_t> value) {
  if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(*value);
}

// One tab: the page `entries[index - 1]` shows, the last entry when there is no index.
std::optional<SessionTab> readTab(JsonScanner& json, std::vector<RawEntry>& entries) {
  entries.clear();
  std::optional<int> index;
  bool hasIndex = false;
  const bool isObject = json.forEachMember([&](std::string_view key) {
    if (key == "entries") {
      json.forEachElement([&] {
        RawEntry entry;
        json.forEachMember([&](std::string_view field) {
          if (field == "url") return (entry.url = json.rawString().value_or("")), true;
          if (field == "title") return (entry.title = json.rawString().value_or("")), true;
          return false;
        });
        entries.push_back(entry);
      });
      return true;
    }
    if (key == "index") {
      hasIndex = true;
      index = asInt(json.integer());
      return true;
    }
    return false;
  });
  if (!isObject || entries.empty()) return std::nullopt;
  const int shown = hasIndex ? index.value_or(0) : static_cast<int>(entries.size());
  if (shown < 1 || static_cast<std::size_t>(shown) > entries.size()) return std::nullopt;
  const auto& entry = entries[static_cast<std::size_t>(shown - 1)];
  if (entry.url.empty()) return std::nullopt;
  return SessionTab{0, JsonScanner::decoded(entry.url), JsonScanner::decoded(entry.title)};
}

// One window's tabs, numbered by their place; nothing for a private window.
std::optional<SessionWindow> readWindow(JsonScanner& json, std::int64_t id,
                                        std::vector<RawEntry>& entries) {
  SessionWindow window{.id = id};
  bool isPrivate = false;
  int selected = 0;
  json.forEachMember([&](std::string_view key) {
    if (key == "tabs") {
      int place = 0;
      json.forEachElement([&] {
        ++place;
        if (auto tab = readTab(json, entries)) {
          tab->index = place;
          window.tabs.push_back(std::move(*tab));
        }
      });
      return true;
    }
    if (key == "selected") return (selected = asInt(json.integer()).value_or(0)), true;
    if (key == "isPrivate") return (isPrivate = json.boolean().value_or(false)), true;
    return false;
  });
  if (isPrivate || window.tabs.empty()) return std::nullopt;
  if (std::ranges::any_of(window.tabs, [&](const SessionTab& tab) { return tab.index == selected; })) {
    window.selectedTab = selected;
  }
  return window;
}

}  // namespace

std::optional<std::string> decompressMozLz4(std::string_view bytes) {
  if (!bytes.starts_with(kMagic) || bytes.size() < kMagic.size() + 4) return std::nullopt;
  std::uint32_t declared = 0;
  for (int i = 3; i >= 0; --i) {
    declared = (declared << 8) | static_cast<unsigned char>(bytes[kMagic.size() + i]);
  }
  const auto block = bytes.substr(kMagic.size() + 4);
  if (declared > kMaxFirefoxSessionBytes ||
      block.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  std::string text(declared, '\0');
  const int written = LZ4_decompress_safe(block.data(), text.data(), static_cast<int>(block.size()),
                                          static_cast<int>(declared));
  if (written < 0 || static_cast<std::uint32_t>(written) != declared) return std::nullopt;
  return text;
}

std::optional<BrowserSession> parseFirefoxSessionJson(std::string_view text) {
  JsonScanner json(text);
  BrowserSession session;
  std::vector<RawEntry> entries;
  bool hasWindows = false;
  int front = 0;
  const bool isObject = json.forEachMember([&](std::string_view key) {
    if (key == "windows") {
      std::int64_t place = 0;
      hasWindows = json.forEachElement([&] {
        if (auto window = readWindow(json, ++place, entries)) {
          session.windows.push_back(std::move(*window));
        }
      });
      return true;
    }
    if (key == "selectedWindow") return (front = asInt(json.integer()).value_or(0)), true;
    return false;
  });
  if (!isObject || !hasWindows || !json.finished()) return std::nullopt;
  for (const auto& window : session.windows) {
    if (window.id == front) session.frontWindow = front;
  }
  return session;
}

std::optional<BrowserSession> parseFirefoxSession(std::string_view bytes) {
  const auto text = decompressMozLz4(bytes);
  return text ? parseFirefoxSessionJson(*text) : std::nullopt;
}

}  // namespace mivora
