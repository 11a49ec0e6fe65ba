#pragma once

#include <string>

namespace mivora {

// One labelled line of the preview pane ("Size", "12 kB").
struct PreviewFact {
  std::string label;
  std::string value;

  friend bool operator==(const PreviewFact&, const PreviewFact&) = default;
};

}  // namespace mivora
