#include "core/contextual/ContextEvidencePass.h"

#include <cstddef>

#include "core/contextual/ContextMatching.h"
#include "core/contextual/ContextRankingSignals.h"
#include "core/contextual/ContextScoring.h"
#include "core/model/MetadataValue.h"
#include "core/ranking/MatchReasons.h"
#include "core/runtime/Text.h"

namespace mivora {
namespace {

constexpr std::string_view kClipboardCaptured = "clipboard captured";
constexpr std::string_view kProjectDocumentObserved = "project document observed";
constexpr std::string_view kUnverified = "; viewing unverified";
constexpr std::string_view kOcrMatched = "OCR matched ";
constexpr std::size_t kShownKeywords = 3;

bool isVisual(const SearchCandidate& candidate) {
  const auto& metadata = candidate.metadata();
  const auto at = metadata.find("visualEvidence");
  return at != metadata.end() && at->second == MetadataValue::kTrue;
}

// The first letter of every word upper case, the others lower case ("clipboard captured" →
// "Clipboard Captured"); the wordings are plain ASCII.
std::string wordCapitalized(std::string_view words) {
  std::string out = text::lowercased(words);
  bool atWordStart = true;
  for (char& c : out) {
    if (atWordStart && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    atWordStart = c == ' ';
  }
  return out;
}

// `candidatePath` is the candidate's file path, worked out once for all the observations.
bool proves(const MivoraActivity& activity, const SearchCandidate& candidate,
            const std::optional<std::string>& candidatePath) {
  if (candidatePath && activity.documentPath && *activity.documentPath == *candidatePath) {
    return true;
  }
  if (candidate.type() == SearchCandidateType::clipboard && activity.clipboardID == candidate.id()) {
    return true;
  }
  return activity.resourceID == candidate.id();
}

bool seeksActivity(ContextualMivora::Relation relation) {
  return relation == ContextualMivora::Relation::during ||
         relation == ContextualMivora::Relation::around;
}

void writeSignals(SearchCandidate& candidate, const ContextRankingSignals& signals) {
  auto& metadata = candidate.metadata();
  metadata["evidenceScore"] = MetadataValue::real(signals.evidence);
  metadata["semanticOCRScore"] = MetadataValue::real(signals.semanticOrOCR);
  metadata["timeProximityScore"] = MetadataValue::real(signals.timeProximity);
  metadata["usageAffinityScore"] = MetadataValue::real(signals.usageAffinity);
  metadata["lexicalScore"] = MetadataValue::real(signals.lexical);
  const double score = signals.score();
  metadata["contextScore"] = MetadataValue::real(score);
  candidate.setLocalScore(score);
}

// "OCR matched" and the first three keywords (as the intent writes them) found in the
// candidate's lower-cased captured text; none when none is.
std::optional<EvidenceExplanation> contentMatch(std::string_view loweredLocalText,
                                                const SearchIntent& intent) {
  std::vector<std::string> found;
  for (const std::string& keyword : intent.keywords) {
    if (found.size() == kShownKeywords) break;
    if (loweredLocalText.find(text::lowercased(keyword)) != std::string_view::npos) {
      found.push_back(keyword);
    }
  }
  if (found.empty()) return std::nullopt;
  return EvidenceExplanation{.kind = EvidenceExplanation::Kind::contentMatch,
                             .text = std::string(kOcrMatched) + text::joined(found, " "),
                             .source = EvidenceSource::fileSystem,
                             .strength = EvidenceStrength::fileSystemEvent,
                             .verified = true};
}

std::string loweredLocalText(const SearchCandidate& candidate) {
  const auto& metadata = candidate.metadata();
  const auto at = metadata.find("localSearchText");
  return at == metadata.end() ? std::string() : text::lowercased(at->second);
}

}  // namespace

ContextEvidencePass::ContextEvidencePass(Inputs inputs) : inputs_(std::move(inputs)) {}

std::optional<SearchCandidate> ContextEvidencePass::attach(const SearchCandidate& candidate) {
  const ContextualMivora& plan = inputs_.plan;
  const bool allowSemantic = visualBudget_ > 0;
  if (isVisual(candidate)) --visualBudget_;
  const std::string lowered = loweredLocalText(candidate);
  if (!ContextMatching::matchesTarget(candidate, plan.intent, allowSemantic, inputs_.similarity,
                                      lowered)) {
    return std::nullopt;
  }

  const MivoraActivity* proving = nullptr;
  if (seeksActivity(plan.relation)) {
    const std::optional<std::string> candidatePath =
        candidate.path() ? std::optional(candidate.path()->filePath()) : std::nullopt;
    for (const MivoraActivity& activity : inputs_.observations) {
      if (proves(activity, candidate, candidatePath)) {
        proving = &activity;
        break;
      }
    }
  }

  std::optional<std::string_view> wording;
  bool useFirst = false;
  const auto dated = [&] {
    return ContextMatching::timestampEvidence(candidate, inputs_.interval, plan.isDownload);
  };
  if (!seeksActivity(plan.relation)) {
    wording = dated();
    if (!wording) return std::nullopt;
  } else if (inputs_.clipboardIds.contains(candidate.id())) {
    wording = kClipboardCaptured;
    useFirst = inputs_.projectDocumentIds.contains(candidate.id());
  } else if (inputs_.projectDocumentIds.contains(candidate.id())) {
    wording = kProjectDocumentObserved;
    useFirst = true;
  } else if (!(proving && candidate.type() == SearchCandidateType::file)) {
    wording = dated();
    if (!wording) return std::nullopt;
  }

  const MivoraActivity* explaining = proving;
  if (!explaining && useFirst && !inputs_.observations.empty()) {
    explaining = &inputs_.observations.front();
  }
  const EvidenceExplanation primary =
      explaining ? ContextScoring::observedExplanation(*explaining)
                 : EvidenceExplanation{
                       .kind = EvidenceExplanation::Kind::timestampInference,
                       .text = wordCapitalized(wording.value_or("")) + std::string(kUnverified),
                       .source = EvidenceSource::fileSystem,
                       .strength = EvidenceStrength::inferredTimestamp,
                       .timestamp = ContextScoring::contextualDate(candidate),
                       .verified = false};

  SearchCandidate tagged = candidate;
  tagged.metadata()["contextEvidence"] = primary.text;
  tagged.metadata()["localContextOnly"] = std::string(MetadataValue::kTrue);
  writeSignals(tagged, ContextScoring::rankingSignals(tagged, plan.intent, inputs_.interval,
                                                      primary.strength, inputs_.similarity,
                                                      lowered));

  std::vector<EvidenceExplanation> explanations{primary};
  if (auto content = contentMatch(lowered, plan.intent)) explanations.push_back(std::move(*content));
  explanations_[candidate.id()] = std::move(explanations);
  return MatchReasons::adding(reasonTag, std::move(tagged));
}

}  // namespace mivora
