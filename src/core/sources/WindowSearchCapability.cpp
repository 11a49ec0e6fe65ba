#include "core/sources/WindowSearchCapability.h"

#include <algorithm>
#include <future>
#include <set>
#include <tuple>
#include <utility>

#include "core/contextual/ContextDateText.h"
#include "core/model/MetadataKey.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Text.h"
#include "core/runtime/ThreadPool.h"
#include "core/understanding/analysis/QueryLexicon.h"

namespace mivora {
namespace {

// The abbreviated date and the short time of the user's locale ("Mar 3, 2025, 9:41 AM").
// The lower-cased keywords of at least two characters that are not message words.
std::vector<std::string> searchTerms(const std::vector<std::string>& keywords) {
  const auto& messageWords = QueryLexicon::shared().messageWords;
  std::vector<std::string> terms;
  for (const std::string& keyword : keywords) {
    std::string term = text::lowercased(keyword);
    if (text::graphemeCount(term) < 2 || messageWords.contains(term)) continue;
    terms.push_back(std::move(term));
  }
  return terms;
}

// Whether at least `required` of the terms begin one of the frame's words.
bool holdsEnoughTerms(const ActivityFrame& frame, const std::vector<std::string>& terms,
                      std::size_t required) {
  const std::string content =
      frame.title.value_or("") + " " + frame.text + " " + frame.url.value_or("");
  const auto words = text::words(content, text::WordCase::lowered);
  const auto matched = std::ranges::count_if(terms, [&words](const std::string& term) {
    return std::ranges::any_of(words,
                               [&term](const std::string& word) { return word.starts_with(term); });
  });
  return static_cast<std::size_t>(matched) >= required;
}

// Keeps the first (newest) frame of each application, title and address.
std::vector<ActivityFrame> withoutRepeats(std::vector<ActivityFrame> frames) {
  std::set<std::tuple<std::string, std::string, std::string>> seen;
  std::erase_if(frames, [&seen](const ActivityFrame& frame) {
    return !seen.emplace(frame.app, frame.title.value_or(""), frame.url.value_or("")).second;
  });
  return frames;
}

}  // namespace

std::string WindowSearchCapability::seenAtInUserLocale(Date date) {
  return ContextDateText::mediumDateShortTime(date);
}

WindowSearchCapability::WindowSearchCapability(Services services)
    : services_(std::move(services)) {}

std::vector<SearchCandidate> WindowSearchCapability::answer(
    const CapabilityRequest& request) const {
  const SearchIntent& intent = request.intent;
  if (!services_.settings->windowsEnabled()) return {};
  const auto provider = services_.provider();
  // Switching goes to a live window; a moment seen earlier is nothing to switch to.
  if (intent.action == SearchAction::switchFocus) return *provider->fetchCandidates(intent);
  auto windows = std::make_shared<std::promise<WindowCandidateProvider::CandidateList>>();
  auto live = windows->get_future();
  ThreadPool::shared().submit([windows, provider, intent] {
    windows->set_value(provider->fetchCandidates(intent));
  });
  std::vector<SearchCandidate> evidence =
      visualEvidenceCandidates(intent, request.context.referenceDate);
  std::vector<SearchCandidate> candidates = *live.get();
  candidates.insert(candidates.end(), std::make_move_iterator(evidence.begin()),
                    std::make_move_iterator(evidence.end()));
  return candidates;
}

std::vector<SearchCandidate> WindowSearchCapability::visualEvidenceCandidates(
    const SearchIntent& intent, Date now) const {
  const auto& settings = services_.settings;
  if (!settings->visualMivoraEnabled() || !settings->activityContextEnabled()) return {};
  const std::vector<std::string> terms = searchTerms(intent.keywords);
  if (terms.empty()) return {};
  const auto timeline = services_.timeline();
  if (!timeline) return {};
  std::vector<SearchCandidate> candidates;
  for (const ActivityFrame& frame :
       withoutRepeats(matchingFrames(*timeline, terms, {now - kEvidenceWindow, now}))) {
    candidates.push_back(evidenceCandidate(frame));
  }
  return candidates;
}

std::vector<ActivityFrame> WindowSearchCapability::matchingFrames(
    ActivityStore& timeline, const std::vector<std::string>& terms,
    const DateInterval& range) const {
  auto frames = timeline.frames(range, terms, /*matchingAny=*/false, {}, kEvidenceLimit);
  if (!frames.empty() || terms.size() <= 2) return frames;
  const std::size_t required = (terms.size() * 2 + 2) / 3;  // two thirds, rounded up
  frames = timeline.frames(range, terms, /*matchingAny=*/true, {}, kRelaxedLimit);
  std::erase_if(frames, [&](const ActivityFrame& frame) {
    return !holdsEnoughTerms(frame, terms, required);
  });
  if (frames.size() > static_cast<std::size_t>(kEvidenceLimit)) frames.resize(kEvidenceLimit);
  return frames;
}

SearchCandidate WindowSearchCapability::evidenceCandidate(const ActivityFrame& frame) const {
  SearchCandidate::Fields fields;
  fields.id = std::string(kFrameIdPrefix) + std::to_string(frame.id);
  fields.type = SearchCandidateType::window;
  fields.title = frame.title && !frame.title->empty() ? *frame.title
                                                      : std::string(kUntitledPrefix) + frame.app;
  fields.subtitle = "Seen in " + frame.app + " · " + services_.formatSeenAt(frame.time);
  fields.lastOpenedAt = frame.time;
  fields.localScore = kEvidenceScore;
  fields.metadata[std::string(MetadataKey::visualEvidence)] = "true";
  fields.metadata[std::string(MetadataKey::localSearchText)] = frame.text;
  fields.metadata[std::string(MetadataKey::preview)] = frame.text;
  fields.metadata[std::string(MetadataKey::localContextOnly)] = "true";
  fields.windowTitle = frame.title;
  fields.originApp = frame.app;
  fields.sourceUrl = frame.url;
  return SearchCandidate(std::move(fields));
}

}  // namespace mivora
