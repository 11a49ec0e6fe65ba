#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace mivora {

// How direct a piece of evidence is. The value of each case is its weight, which is what is
// stored; cases compare by weight.
enum class EvidenceStrength : int {
  inferredTimestamp = 10,
  fileSystemEvent = 30,
  browserVisit = 50,
  clipboardCapture = 60,
  foregroundDocument = 70,
  visualObservation = 75,
  previewed = 90,
  explicitMivoraOpen = 100,
};

inline constexpr std::array<EvidenceStrength, 8> kAllEvidenceStrengths = {
    EvidenceStrength::inferredTimestamp, EvidenceStrength::fileSystemEvent,
    EvidenceStrength::browserVisit,      EvidenceStrength::clipboardCapture,
    EvidenceStrength::foregroundDocument, EvidenceStrength::visualObservation,
    EvidenceStrength::previewed,         EvidenceStrength::explicitMivoraOpen};

constexpr int weight(EvidenceStrength strength) { return static_cast<int>(strength); }

// The case with exactly this weight; any other number yields nothing.
constexpr std::optional<EvidenceStrength> evidenceStrengthFromWeight(int weight) {
  for (EvidenceStrength strength : kAllEvidenceStrengths) {
    if (static_cast<int>(strength) == weight) return strength;
  }
  return std::nullopt;
}

std::string_view toString(EvidenceStrength strength);

}  // namespace mivora
