#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/capture/EvidencePrivacyClass.h"
#include "core/model/EvidenceSource.h"
#include "core/model/EvidenceStrength.h"
#include "core/model/MivoraActivity.h"
#include "core/model/SearchCandidateType.h"
#include "core/runtime/Date.h"

namespace mivora {

// One piece of evidence: at a known time something was observed about one resource (a
// document in front, a file opened from the launcher, a page visited). Compared field by
// field, terms as an ordered list.
//
// Make one with `normalized`, which applies the record's rules: `end` is the later of `start`
// and the given end (an end left at its default becomes `start`), `confidence` is clamped to
// 0…1 (not a number becomes 0), and only the first `kMaximumTerms` terms are kept, each cut to
// `kMaximumTermCharacters` user-perceived characters. Terms are otherwise kept as given.
struct MivoraEvidenceEvent {
  static constexpr std::size_t kMaximumTerms = 768;
  static constexpr std::size_t kMaximumTermCharacters = 96;

  std::string id;
  Date start;
  Date end = kDistantPast;
  MivoraActivity::Kind kind = MivoraActivity::Kind::observed;
  std::optional<SearchCandidateType> resourceType;
  std::optional<std::string> resourceID;  // a file path, a page address, a clipboard item id
  std::optional<std::string> appName;
  std::optional<std::string> appBundleIdentifier;
  std::optional<std::string> title;
  std::optional<std::string> documentPath;  // what the privacy filter looks at
  std::optional<std::string> sourceURL;
  EvidenceSource source = EvidenceSource::activity;
  EvidenceStrength strength = EvidenceStrength::inferredTimestamp;
  double confidence = 1;
  EvidencePrivacyClass privacyClass = EvidencePrivacyClass::localContextOnly;
  std::vector<std::string> terms;  // extra words the record can be found by

  // The fields with the record's rules applied.
  static MivoraEvidenceEvent normalized(MivoraEvidenceEvent fields);
  // The confidence clamped to 0…1; not a number becomes 0.
  static double clampedConfidence(double confidence);
  // The first `kMaximumTerms` terms, each cut to `kMaximumTermCharacters` characters.
  static std::vector<std::string> boundedTerms(std::vector<std::string> terms);

  friend bool operator==(const MivoraEvidenceEvent&, const MivoraEvidenceEvent&) = default;
};

}  // namespace mivora
