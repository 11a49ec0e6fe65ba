#include "core/shell/presentation/MatchReasonPhrases.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/model/MetadataKey.h"
#include "core/model/MetadataValue.h"
#include "core/ranking/AnchorEvidence.h"
#include "core/ranking/MatchReasons.h"

namespace mivora::MatchReasons {
namespace {

// The phrase of "source" is this followed by the download source's name.
constexpr std::string_view kDownloadedFrom = "downloaded from ";

struct Reason {
  std::string_view tag;
  std::string_view phrase;  // the fixed phrase; some tags prefer a metadata text (phraseOf)
};

// Display priority, first shown first. Also the complete list of tags that have a phrase.
constexpr std::array<Reason, 17> kPriority = {{
    {ReasonTag::browserVisit, "recorded browser visit"},
    {ReasonTag::contextTime, "matches context time"},
    {AnchorEvidence::copiedNearSelection, "copied near a previous search selection"},
    {AnchorEvidence::modifiedNearSelection, "modified near a previous search selection"},
    {ReasonTag::pickedBefore, "you picked this before"},
    {ReasonTag::viza, "Orvanta AI\u2019s pick"},
    {ruv, "Orvanta AI\u2019s pick"},
    {ReasonTag::recentOpen, "opened recently"},
    {ReasonTag::newFile, "new file"},
    {ReasonTag::contents, "matches contents"},
    {ReasonTag::textInImage, "text found in image"},
    {ReasonTag::source, "matches download source"},
    {ReasonTag::similar, "similar meaning"},
    {ReasonTag::date, "matches date"},
    {ReasonTag::window, "window title"},
    {ReasonTag::clipboard, "clipboard text"},
    {ReasonTag::frequent, "opened often"},
}};

std::vector<std::string> storedTags(const SearchCandidate& candidate) {
  const auto why = candidate.metadataValue(std::string(MetadataKey::why));
  return MetadataValue::splitList(why.value_or(""), MetadataValue::kTagSeparator);
}

std::optional<std::string> metadataText(const SearchCandidate& candidate, std::string_view key) {
  return candidate.metadataValue(std::string(key));
}

// The first present of service, domain and origin application names the source, even when
// empty.
std::optional<std::string> downloadSource(const SearchCandidate& candidate) {
  if (auto service = metadataText(candidate, MetadataKey::service)) return service;
  if (auto domain = metadataText(candidate, MetadataKey::domain)) return domain;
  return candidate.originApp();
}

// Null when the reason says nothing true of the candidate: only a file is downloaded, so a tab,
// a window or a shell command found by its address or program gets no download phrase.
std::optional<std::string> phraseOf(const Reason& reason, const SearchCandidate& candidate) {
  if (reason.tag == ReasonTag::contextTime) {
    return metadataText(candidate, MetadataKey::contextEvidence)
        .value_or(std::string(reason.phrase));
  }
  if (reason.tag == ReasonTag::recentOpen) {
    return metadataText(candidate, MetadataKey::openedPhrase).value_or(std::string(reason.phrase));
  }
  if (reason.tag == ReasonTag::source) {
    if (candidate.type() != SearchCandidateType::file) return std::nullopt;
    const auto source = downloadSource(candidate);
    return source ? std::string(kDownloadedFrom) + *source : std::string(reason.phrase);
  }
  return std::string(reason.phrase);
}

}  // namespace

std::vector<std::string> phrases(const SearchCandidate& candidate, std::size_t limit) {
  std::vector<std::string> result;
  if (limit == 0) return result;
  const std::vector<std::string> tags = storedTags(candidate);
  for (const Reason& reason : kPriority) {
    if (std::ranges::find(tags, reason.tag) == tags.end()) continue;
    auto phrase = phraseOf(reason, candidate);
    if (!phrase || std::ranges::find(result, *phrase) != result.end()) continue;
    result.push_back(std::move(*phrase));
    if (result.size() == limit) break;
  }
  return result;
}

}  // namespace mivora::MatchReasons
