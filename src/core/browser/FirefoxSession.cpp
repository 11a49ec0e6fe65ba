#include "core/browser/FirefoxSession.h"

#include <lz4.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

namespace mivora {
namespace {

constexpr std::string_view kMagic{"mozLz40\0", 8};

using nlohmann::json;

std::string textOf(const json& object, const char* key) {
  const auto value = object.find(key);
  return value != object.end() && value->is_string() ? value->get<std::string>() : std::string();
}

// A whole number of the object, when it is one that fits an int.
std::optional<int> intOf(const json& object, const char* key) {
  const auto value = object.find(key);
  if (value == object.end() || !value->is_number_integer()) return std::nullopt;
  const auto number = value->get<std::int64_t>();
  if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(number);
}

// The page the tab shows: `entries[index - 1]`, the last entry when the index is missing.
std::optional<SessionTab> tabOf(const json& tab) {
  if (!tab.is_object()) return std::nullopt;
  const auto entries = tab.find("entries");
  if (entries == tab.end() || !entries->is_array() || entries->empty()) return std::nullopt;
  const int index = intOf(tab, "index").value_or(static_cast<int>(entries->size()));
  if (index < 1 || static_cast<std::size_t>(index) > entries->size()) return std::nullopt;
  const auto& entry = (*entries)[static_cast<std::size_t>(index - 1)];
  if (!entry.is_object()) return std::nullopt;
  SessionTab shown{0, textOf(entry, "url"), textOf(entry, "title")};
  if (shown.url.empty()) return std::nullopt;
  return shown;
}

bool isPrivate(const json& window) {
  const auto flag = window.find("isPrivate");
  return flag != window.end() && flag->is_boolean() && flag->get<bool>();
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
  const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return std::nullopt;
  const auto windows = document.find("windows");
  if (windows == document.end() || !windows->is_array()) return std::nullopt;

  BrowserSession session;
  for (std::size_t w = 0; w < windows->size(); ++w) {
    const auto& window = (*windows)[w];
    if (!window.is_object() || isPrivate(window)) continue;
    SessionWindow listed{.id = static_cast<std::int64_t>(w + 1)};
    const auto tabs = window.find("tabs");
    if (tabs == window.end() || !tabs->is_array()) continue;
    for (std::size_t t = 0; t < tabs->size(); ++t) {
      auto shown = tabOf((*tabs)[t]);
      if (!shown) continue;
      shown->index = static_cast<int>(t + 1);
      listed.tabs.push_back(std::move(*shown));
    }
    if (listed.tabs.empty()) continue;
    const int selected = intOf(window, "selected").value_or(0);
    if (std::ranges::any_of(listed.tabs, [&](const SessionTab& tab) { return tab.index == selected; })) {
      listed.selectedTab = selected;
    }
    session.windows.push_back(std::move(listed));
  }
  const int front = intOf(document, "selectedWindow").value_or(0);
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
