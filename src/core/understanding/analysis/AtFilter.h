#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/ResourceType.h"
#include "core/understanding/analysis/AtFilterOption.h"

namespace mivora {

// The "@" word that restricts a search to one kind of result ("@pdf budget", "budget
// @screenshots"). Both tables are built at their first use and never change; any thread.
struct AtFilter {
  AtFilter() = delete;

  // An "@" filter found in a text.
  struct Match {
    ResourceType resourceType;
    std::string trigger;    // the word after "@", lower-cased
    std::string remainder;  // the text without "@" and the word, trimmed of spaces and tabs
    friend bool operator==(const Match&, const Match&) = default;
  };

  // The fourteen filters the launcher offers as suggestions, in the order shown.
  static const std::vector<AtFilterOption>& options();

  // Every word understood after "@" (each option's trigger among them) → its resource type.
  static const std::map<std::string, ResourceType, std::less<>>& lookup();

  // The first "@" followed by ASCII letters, wherever it stands (also glued to the end of a
  // word). Only that first "@" word is tried: when it is no known word, the text has no filter.
  // The word is removed as typed; spaces inside the remainder are not collapsed.
  static std::optional<Match> extract(std::string_view text);
};

}  // namespace mivora
