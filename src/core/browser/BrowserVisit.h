#pragma once

#include <optional>
#include <string>

#include "core/model/SearchCandidate.h"
#include "core/runtime/Date.h"

namespace mivora {

// One visited page read from a browser's history. Equal when all five fields are.
struct BrowserVisit {
  std::string title;  // at most 256 characters; empty when the history has none
  std::string url;    // exactly as stored; always a safe web address of at most 4096 bytes
  Date date;
  std::string browser;                 // the profile's browser name
  std::optional<std::string> profile;  // the profile's display name

  // "Chrome · Work", or the browser alone without a profile.
  std::string sourceLabel() const;
  // The visit's time as seconds since 1970 in the shortest decimal that reads back as the
  // same number, always with a fraction ("1700000000.0"); part of the visit's identity.
  std::string timeKey() const;
  // The visit as a search result ("visit::<browser>::<profile>::<time>::<url>").
  SearchCandidate candidate() const;

  friend bool operator==(const BrowserVisit&, const BrowserVisit&) = default;
};

}  // namespace mivora
