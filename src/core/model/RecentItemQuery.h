#pragma once

#include <optional>
#include <string>

#include "core/model/FileCategory.h"

namespace mivora {

// A request for the item an application used most recently: its last document, folder or
// project. Plain data.
struct RecentItemQuery {
  // The kind of item asked for; only `project` changes the answer (the project folder that
  // holds the recent item instead of the item itself).
  std::optional<FileCategory> category;
  // The application as named in the request; none means any application.
  std::optional<std::string> application;

  friend bool operator==(const RecentItemQuery&, const RecentItemQuery&) = default;
};

}  // namespace mivora
