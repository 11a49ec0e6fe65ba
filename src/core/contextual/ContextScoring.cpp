#include "core/contextual/ContextScoring.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/contextual/ContextDateText.h"
#include "core/contextual/ContextMatching.h"
#include "core/model/MetadataValue.h"
#include "core/runtime/Text.h"

namespace mivora::ContextScoring {
namespace {

struct ActivityWording {
  std::string label;
  EvidenceSource source;
  EvidenceStrength strength;
};

ActivityWording wording(const MivoraActivity& activity) {
  using Kind = MivoraActivity::Kind;
  switch (activity.kind.value_or(Kind::observed)) {
    case Kind::viewed:
      return {"Viewed in Preview", EvidenceSource::preview, EvidenceStrength::previewed};
    case Kind::opened:
      return {"Opened in Orvanta", EvidenceSource::mivoraAction,
              EvidenceStrength::explicitMivoraOpen};
    case Kind::edited:
      return {"Edited", EvidenceSource::fileSystem, EvidenceStrength::fileSystemEvent};
    case Kind::created:
      return {"Created", EvidenceSource::fileSystem, EvidenceStrength::fileSystemEvent};
    case Kind::copied:
      return {"Copied", EvidenceSource::clipboard, EvidenceStrength::clipboardCapture};
    case Kind::visited:
      return {"Visited", EvidenceSource::browserHistory, EvidenceStrength::browserVisit};
    case Kind::downloaded:
      return {"Downloaded", EvidenceSource::fileSystem, EvidenceStrength::fileSystemEvent};
    case Kind::observed:
    case Kind::workedOn:
      break;
  }
  return {"Foreground in " + activity.app, EvidenceSource::activity,
          EvidenceStrength::foregroundDocument};
}

double metadataNumber(const SearchCandidate& candidate, const std::string& key) {
  const auto& metadata = candidate.metadata();
  const auto at = metadata.find(key);
  if (at == metadata.end()) return 0;
  return MetadataValue::parseReal(at->second).value_or(0);
}

// The share of the (lower-case) terms found in the lower-cased text.
double shareOf(const std::vector<std::string>& terms, std::string_view loweredText) {
  const auto found = std::count_if(terms.begin(), terms.end(), [&](const std::string& term) {
    return loweredText.find(term) != std::string_view::npos;
  });
  return static_cast<double>(found) / static_cast<double>(terms.size());
}

// The similarity of the terms to the first words of the lower-cased text, or nothing when the
// text has no words.
std::optional<double> semanticShare(const std::vector<std::string>& terms,
                                    std::string_view loweredText,
                                    const SemanticSimilarity& similarity) {
  std::vector<std::string> words;
  std::string_view rest = loweredText;
  while (!rest.empty() && words.size() < ContextMatching::semanticWordLimit) {
    const auto space = rest.find(' ');
    if (space != 0) words.emplace_back(rest.substr(0, space));
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  }
  if (words.empty()) return std::nullopt;
  return similarity(text::joined(terms, " "), text::joined(words, " "));
}

std::string_view metadataText(const SearchCandidate& candidate, const std::string& key) {
  const auto& metadata = candidate.metadata();
  const auto at = metadata.find(key);
  return at == metadata.end() ? std::string_view() : std::string_view(at->second);
}

double timeProximity(const SearchCandidate& candidate, DateInterval range) {
  const auto date = contextualDate(candidate);
  if (!date) return 0;
  using Seconds = std::chrono::duration<double>;
  const double duration = Seconds(range.end - range.start).count();
  const double middle = Seconds(range.start.time_since_epoch()).count() + duration / 2;
  const double distance = std::abs(middle - Seconds(date->time_since_epoch()).count());
  return std::max(0.0, 1 - distance / std::max(duration / 2, 1.0));
}

}  // namespace

ContextRankingSignals rankingSignals(const SearchCandidate& candidate, const SearchIntent& intent,
                                     DateInterval range, EvidenceStrength strength,
                                     const SemanticSimilarity& similarity) {
  return rankingSignals(candidate, intent, range, strength, similarity,
                        text::lowercased(metadataText(candidate, "localSearchText")));
}

ContextRankingSignals rankingSignals(const SearchCandidate& candidate, const SearchIntent& intent,
                                     DateInterval range, EvidenceStrength strength,
                                     const SemanticSimilarity& similarity,
                                     std::string_view loweredLocalText) {
  std::vector<std::string> terms;
  for (const std::string& keyword : intent.keywords) {
    if (!keyword.empty()) terms.push_back(text::lowercased(keyword));
  }
  ContextRankingSignals signals;

  const std::string named = text::lowercased(
      candidate.title() + " " + (candidate.path() ? candidate.path()->lastPathComponent() : "") +
      " " + candidate.sourceUrl().value_or(""));
  signals.lexical = terms.empty() ? 0.8 : shareOf(terms, named);

  double share = !terms.empty() && !loweredLocalText.empty() ? shareOf(terms, loweredLocalText) : 0;
  const bool isVisual = metadataText(candidate, "visualEvidence") == MetadataValue::kTrue;
  if (isVisual && share < 1 && !terms.empty() && similarity) {
    const auto semantic = semanticShare(terms, loweredLocalText, similarity);
    if (semantic && *semantic >= ContextMatching::semanticThreshold) {
      share = std::max(share, *semantic);
    }
  }
  signals.semanticOrOCR = std::max(share, metadataNumber(candidate, "contentMatchScore"));
  signals.timeProximity = timeProximity(candidate, range);
  signals.usageAffinity = std::clamp(metadataNumber(candidate, "usageAffinity"), 0.0, 1.0);
  signals.evidence = weight(strength) / 100.0;
  return signals;
}

std::optional<Date> contextualDate(const SearchCandidate& candidate) {
  if (candidate.lastOpenedAt()) return candidate.lastOpenedAt();
  if (candidate.modifiedAt()) return candidate.modifiedAt();
  return candidate.createdAt();
}

EvidenceExplanation observedExplanation(const MivoraActivity& activity) {
  ActivityWording said = wording(activity);
  return {.kind = EvidenceExplanation::Kind::observed,
          .text = said.label + " at " + ContextDateText::shortTime(activity.date),
          .source = said.source,
          .strength = said.strength,
          .timestamp = activity.date,
          .verified = true};
}

bool byContextScore(const SearchCandidate& first, const SearchCandidate& second) {
  return metadataNumber(first, "contextScore") > metadataNumber(second, "contextScore");
}

}  // namespace mivora::ContextScoring
