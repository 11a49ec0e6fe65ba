#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/files/PreviewFact.h"

namespace mivora {

// What the preview pane shows for the selected result.
struct PreviewContent {
  std::string title;
  std::string kind;  // the label under the title
  std::vector<PreviewFact> facts;
  std::optional<std::string> snippet;
  std::vector<std::string> terms;  // the query's terms, for the pane to highlight
  // The file's name marks it as sensitive, or its text holds a credential, so its contents
  // are not shown.
  bool contentsHidden = false;
  // The path of the result's file URL, when it has one; never the program's own copy of a
  // mail attachment.
  std::optional<std::string> path;

  friend bool operator==(const PreviewContent&, const PreviewContent&) = default;
};

}  // namespace mivora
