#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mivora {

// One browser history database found on disk.
struct BrowserProfile {
  // Which schema the database has; it decides the queries.
  enum class Format { chromium, firefox };

  // The browser as this system names it ("Chrome", "Firefox", ...), shown in notices and
  // subtitles.
  std::string name;
  // The profile's display name inside that browser.
  std::optional<std::string> profileName;
  std::filesystem::path database;
  Format format = Format::chromium;

  friend bool operator==(const BrowserProfile&, const BrowserProfile&) = default;
};

}  // namespace mivora
