#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/runtime/Date.h"

namespace mivora {

// A run of activity frames at one place (application, project and web host), with the
// distinct lines of their text. App, project root and host are those of its first frame.
struct ActivitySegment {
  std::int64_t id = 0;  // row id in `segments`
  Date start;
  Date end;
  std::string app;
  std::optional<std::string> projectRoot;
  std::optional<std::string> host;   // lower case, without a leading "www."
  std::optional<std::string> title;  // the first title one of its frames had
  std::int64_t frames = 0;
  std::string summary;  // distinct text lines of its frames, one per line

  // A short label: the project folder's name, else the host, else the title, else the app.
  std::string place() const;
  // From `start` to the later of `start` and `end`.
  DateInterval interval() const;

  // The last component of a file path ("/a/b/" → "b", "/" → "/").
  static std::string folderName(std::string_view path);

  friend bool operator==(const ActivitySegment&, const ActivitySegment&) = default;
};

}  // namespace mivora
