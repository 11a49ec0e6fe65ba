#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "core/model/SearchCandidate.h"

namespace mivora {

// The lower-cased forms of one candidate's text fields, each made on first use and kept, so
// that several keywords and sub-scores test a field against one lower-casing. Lives no
// longer than the candidate it reads.
class CandidateText {
 public:
  enum class Field {
    title,
    subtitle,
    appBundleIdentifier,
    originApp,
    sourceUrl,
    description,  // metadata from here on
    domain,
    service,
    tabURL,
    localSearchText,
  };

  explicit CandidateText(const SearchCandidate& candidate) : candidate_(candidate) {}

  // The field lower-cased, or nullptr when the candidate lacks it.
  const std::string* lowercased(Field field) const;
  const std::string& lowercasedTitle() const { return *lowercased(Field::title); }

  // The field as stored, or nothing.
  std::optional<std::string> original(Field field) const;

  // The application of a window or tab row: its subtitle up to the first " · " (all of it
  // when there is none), else its origin application, else empty.
  static std::string applicationName(const SearchCandidate& candidate);

 private:
  static constexpr std::size_t kFieldCount = 10;

  const SearchCandidate& candidate_;
  mutable std::array<std::optional<std::string>, kFieldCount> lowercased_;
  mutable std::array<bool, kFieldCount> looked_{};
};

}  // namespace mivora
