#pragma once

#include <optional>

#include "core/model/FileCategory.h"
#include "core/model/SearchCandidateType.h"

namespace mivora {

// The resource filter of intents, plans, @-filters and contextual search. A file resource may
// name a kind; without one it means any file. It has no text value.
struct ResourceType {
  enum class Kind { file, application, window, clipboard };

  Kind kind = Kind::file;
  std::optional<FileCategory> fileCategory;  // only meaningful for `file`

  static ResourceType file(std::optional<FileCategory> category = std::nullopt) {
    return {Kind::file, category};
  }
  static ResourceType application() { return {Kind::application, std::nullopt}; }
  static ResourceType window() { return {Kind::window, std::nullopt}; }
  static ResourceType clipboard() { return {Kind::clipboard, std::nullopt}; }

  SearchCandidateType candidateType() const;

  friend bool operator==(const ResourceType&, const ResourceType&) = default;
};

}  // namespace mivora
