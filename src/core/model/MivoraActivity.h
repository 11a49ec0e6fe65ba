#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/EnumText.h"
#include "core/model/SearchCandidateType.h"
#include "core/runtime/Date.h"

namespace mivora {

// One thing the user did or saw: an application in front, a document or page open, an item
// opened, previewed or copied from the launcher. Compared field by field.
struct MivoraActivity {
  // What happened. Stored as the case name; the same vocabulary is the kind of an evidence
  // record.
  enum class Kind { observed, viewed, opened, edited, created, copied, visited, downloaded, workedOn };

  Date date;
  std::string app;
  std::vector<std::string> runningApps;
  std::vector<std::string> ocrTerms;
  std::optional<std::string> title;
  std::optional<std::string> documentPath;
  std::optional<std::string> clipboardID;  // "clip::" and the clipboard entry's id
  std::optional<Kind> kind;
  std::optional<SearchCandidateType> resourceType;
  std::optional<std::string> resourceID;
  std::optional<std::string> url;
  std::optional<std::string> text;

  friend bool operator==(const MivoraActivity&, const MivoraActivity&) = default;
};

template <>
struct EnumNames<MivoraActivity::Kind> {
  static constexpr std::array<std::string_view, 9> names = {
      "observed", "viewed", "opened",     "edited",  "created",
      "copied",   "visited", "downloaded", "workedOn"};
};

}  // namespace mivora
