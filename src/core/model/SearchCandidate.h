#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/model/FuzzyMatcher.h"
#include "core/model/SearchCandidateType.h"
#include "core/model/Url.h"
#include "core/runtime/Date.h"

namespace mivora {

// Candidate metadata: fixed key names (see CandidateMetadata.h), text values.
using CandidateMetadata = std::map<std::string, std::string>;

// One result as it travels through every stage of a search. Its identity is its id alone:
// there is deliberately no operator==; stages that merge candidates compare ids. Only the
// score and the metadata change after creation.
class SearchCandidate {
 public:
  struct Fields {
    std::string id;
    SearchCandidateType type = SearchCandidateType::file;
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<Url> path;
    std::optional<std::string> appBundleIdentifier;
    std::optional<Date> createdAt;
    std::optional<Date> modifiedAt;
    std::optional<Date> lastOpenedAt;
    double localScore = 0;
    CandidateMetadata metadata;
    std::optional<std::string> windowTitle;
    std::optional<std::string> clipboardContent;
    std::optional<std::string> originApp;
    std::optional<std::string> sourceUrl;
    // `clipboardContent` made ready for matching, kept by the source that offers the copy so
    // that a keystroke only compares; ranking prepares the content itself when it is absent.
    std::optional<FuzzyMatcher::Prepared> matchedClipboardContent;
  };

  explicit SearchCandidate(Fields fields) : fields_(std::move(fields)) {}

  const std::string& id() const { return fields_.id; }
  SearchCandidateType type() const { return fields_.type; }
  const std::string& title() const { return fields_.title; }
  const std::optional<std::string>& subtitle() const { return fields_.subtitle; }
  const std::optional<Url>& path() const { return fields_.path; }
  const std::optional<std::string>& appBundleIdentifier() const { return fields_.appBundleIdentifier; }
  const std::optional<Date>& createdAt() const { return fields_.createdAt; }
  const std::optional<Date>& modifiedAt() const { return fields_.modifiedAt; }
  const std::optional<Date>& lastOpenedAt() const { return fields_.lastOpenedAt; }
  const std::optional<std::string>& windowTitle() const { return fields_.windowTitle; }
  const std::optional<std::string>& clipboardContent() const { return fields_.clipboardContent; }
  const std::optional<std::string>& originApp() const { return fields_.originApp; }
  const std::optional<std::string>& sourceUrl() const { return fields_.sourceUrl; }
  const std::optional<FuzzyMatcher::Prepared>& matchedClipboardContent() const {
    return fields_.matchedClipboardContent;
  }

  double localScore() const { return fields_.localScore; }
  void setLocalScore(double score) { fields_.localScore = score; }
  const CandidateMetadata& metadata() const { return fields_.metadata; }
  CandidateMetadata& metadata() { return fields_.metadata; }

  // The metadata value under `key`, or nothing when the key is absent.
  std::optional<std::string> metadataValue(const std::string& key) const;

  // The symbol shown beside the candidate: its kind's symbol, or for a file one chosen by
  // extension, then "folder" for one the index knows as a folder (`isDir`), else "doc".
  std::string displayIconName() const;

  // The score as a whole percentage: clamped to 0…1, times 100, rounded half away from zero.
  int scorePercentage() const;

 private:
  Fields fields_;
};

}  // namespace mivora
