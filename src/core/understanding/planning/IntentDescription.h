#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/model/FileCategory.h"
#include "core/model/SearchIntent.h"
#include "core/runtime/Date.h"

namespace mivora {

// The short line under the search field that says what the system understood, such as
// "Screenshots · from Slack · yesterday". Stateless; any thread.
struct IntentDescription {
  IntentDescription() = delete;

  // The plural label of a file kind ("PDFs", "Code files").
  static std::string_view label(FileCategory category);

  // The description line, or nothing when the intent names nothing worth saying.
  static std::optional<std::string> text(const SearchIntent& intent);

  // Words for the time range: the user's own phrase from the query when it has one of the
  // known phrases, else the range's first and last day as "MMM d" in the user's locale and
  // time zone.
  static std::string timeLabel(const DateInterval& interval, std::string_view query);
};

}  // namespace mivora
