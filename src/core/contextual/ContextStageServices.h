#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/contextual/SemanticSimilarity.h"
#include "core/model/IndexPolicy.h"
#include "core/model/SearchCandidate.h"

namespace mivora {

// What the stages ask of the program besides the readers: the file-evidence stage's three
// lookups on file search and its index, and the website path's tabs setting. Plain function
// values bound by the application (contextual search calls no service of file search itself);
// a default-made set finds nothing and reads tabs.
struct ContextStageServices {
  // The candidate of the project folder that holds the file at `path`, when the policy shows it.
  using ProjectLookup = std::function<std::optional<SearchCandidate>(const std::string& path,
                                                                     const IndexPolicy& policy)>;
  // The candidate of the file at `path`; none when it is gone.
  using FileLookup = std::function<std::optional<SearchCandidate>(const std::string& path)>;
  // The indexed text of the file at `path`; none when the index holds none.
  using TextLookup = std::function<std::optional<std::string>(const std::string& path)>;

  ProjectLookup contextualProject = [](const std::string&, const IndexPolicy&) {
    return std::optional<SearchCandidate>();
  };
  FileLookup candidateForPath = [](const std::string&) { return std::optional<SearchCandidate>(); };
  TextLookup indexedText = [](const std::string&) { return std::optional<std::string>(); };
  // Whether the user lets browser tabs be searched.
  std::function<bool()> browserTabsEnabled = [] { return true; };
  // The meaning fallback of the evidence pass; none skips it.
  SemanticSimilarity similarity;
};

}  // namespace mivora
