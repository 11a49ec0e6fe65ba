#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/runtime/Date.h"

namespace mivora {

// One observed moment of the activity timeline: what was in front of the user at `time`.
// Made with its fields from `time` to `text`; `id` and `segmentID` stay 0 until the activity
// store keeps the frame.
struct ActivityFrame {
  std::int64_t id = 0;  // row id in `frames`
  Date time;
  std::string app;  // application name
  std::optional<std::string> bundleID;
  std::optional<std::string> title;  // window or tab title
  std::optional<std::string> url;    // page URL
  std::optional<std::string> documentPath;
  std::optional<std::string> projectRoot;  // folder of the project the window belongs to
  std::string text;                        // window or recognised screen text; may be empty
  std::int64_t segmentID = 0;

  // The URL's host, lower-cased, without a leading "www."; absent without a URL, for a text
  // that is not a URL with a host, and when nothing is left after "www.".
  std::optional<std::string> host() const;

  friend bool operator==(const ActivityFrame&, const ActivityFrame&) = default;
};

}  // namespace mivora
