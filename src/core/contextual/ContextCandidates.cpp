#include "core/contextual/ContextCandidates.h"

#include <cmath>
#include <string>
#include <string_view>

#include "core/contextual/ContextDateText.h"
#include "core/contextual/ContextMatching.h"
#include "core/model/MetadataKey.h"
#include "core/model/MetadataValue.h"
#include "core/model/Url.h"
#include "core/model/UrlHost.h"

namespace mivora::ContextualSearch {
namespace {

constexpr std::string_view kFramePrefix = "frame::";
constexpr std::string_view kTabPrefix = "tabsnap::";
constexpr std::string_view kSegmentPrefix = "activity-segment::";
constexpr std::string_view kTrue = "true";
constexpr std::chrono::seconds kSubstantialLength{1};
constexpr std::int64_t kSubstantialFrames = 2;

// The first lines of the summary that hold something, joined with line breaks.
std::string summaryPreview(std::string_view summary) {
  std::string preview;
  std::size_t lines = 0;
  while (!summary.empty() && lines < kSegmentPreviewLines) {
    const std::size_t breakAt = summary.find('\n');
    const std::string_view line = summary.substr(0, breakAt);
    summary.remove_prefix(breakAt == std::string_view::npos ? summary.size() : breakAt + 1);
    if (line.empty()) continue;
    if (lines++ > 0) preview += '\n';
    preview += line;
  }
  return preview;
}

void put(CandidateMetadata& metadata, std::string_view key, std::string value) {
  metadata.insert_or_assign(std::string(key), std::move(value));
}

}  // namespace

SearchCandidate pageCandidate(const ActivityFrame& frame) {
  const std::string host = frame.host().value_or(frame.app);
  CandidateMetadata metadata;
  put(metadata, MetadataKey::visualEvidence, std::string(kTrue));
  put(metadata, MetadataKey::localSearchText, frame.text);
  put(metadata, MetadataKey::preview, frame.text);
  put(metadata, MetadataKey::contextEvidence, "seen on screen");
  put(metadata, MetadataKey::localContextOnly, std::string(kTrue));
  put(metadata, MetadataKey::domain, host);
  return SearchCandidate({
      .id = std::string(kFramePrefix) + std::to_string(frame.id),
      .type = SearchCandidateType::webPage,
      .title = frame.title && !frame.title->empty() ? *frame.title : host,
      .subtitle = host + " \u00b7 seen " + ContextDateText::mediumDateShortTime(frame.time),
      .lastOpenedAt = frame.time,
      .localScore = kPageScore,
      .metadata = std::move(metadata),
      .originApp = frame.app,
      .sourceUrl = frame.url,
  });
}

SearchCandidate tabCandidate(const TabRecord& tab) {
  const std::optional<std::string> urlHostName = urlHost(tab.url);
  const std::string host = urlHostName && !urlHostName->empty() ? *urlHostName : tab.browser;
  CandidateMetadata metadata;
  put(metadata, MetadataKey::contextEvidence, "tab open at the time");
  put(metadata, MetadataKey::localContextOnly, std::string(kTrue));
  put(metadata, MetadataKey::domain, host);
  return SearchCandidate({
      .id = std::string(kTabPrefix) + tab.url,
      .type = SearchCandidateType::webPage,
      .title = tab.title.empty() ? host : tab.title,
      .subtitle = tab.browser + " tab \u00b7 " + host + " \u00b7 open " + ContextDateText::shortTime(tab.time),
      .lastOpenedAt = tab.time,
      .localScore = kTabScore,
      .metadata = std::move(metadata),
      .originApp = tab.browser,
      .sourceUrl = tab.url,
  });
}

SearchCandidate segmentCandidate(const ActivitySegment& segment) {
  CandidateMetadata metadata;
  put(metadata, MetadataKey::activitySession, std::string(kTrue));
  put(metadata, MetadataKey::sessionDuration,
      MetadataValue::realWithPoint(
          std::chrono::duration<double>(segment.end - segment.start).count()));
  put(metadata, MetadataKey::contextEvidence, "recorded session");
  put(metadata, MetadataKey::localContextOnly, std::string(kTrue));
  put(metadata, MetadataKey::preview, summaryPreview(segment.summary));
  if (!segment.summary.empty()) {
    put(metadata, MetadataKey::visualEvidence, std::string(kTrue));
    put(metadata, MetadataKey::localSearchText, segment.summary);
  }
  if (segment.projectRoot) put(metadata, MetadataKey::projectRoot, *segment.projectRoot);
  return SearchCandidate({
      .id = std::string(kSegmentPrefix) + std::to_string(segment.id),
      .type = SearchCandidateType::window,
      .title = segment.place(),
      .subtitle = ContextMatching::span(segment.start, segment.end) + " \u00b7 " + segment.app,
      .path = segment.projectRoot ? std::optional(Url::fromFilePath(*segment.projectRoot))
                                  : std::nullopt,
      .lastOpenedAt = segment.end,
      .localScore = kSegmentScore,
      .metadata = std::move(metadata),
      .windowTitle = segment.title,
      .originApp = segment.app,
  });
}

std::optional<SearchCandidate> activityFrameCandidate(const MivoraActivity& activity) {
  if (activity.resourceType != SearchCandidateType::window || !activity.resourceID ||
      !activity.resourceID->starts_with(kFramePrefix) || !activity.text || activity.text->empty()) {
    return std::nullopt;
  }
  CandidateMetadata metadata;
  put(metadata, MetadataKey::visualEvidence, std::string(kTrue));
  put(metadata, MetadataKey::localSearchText, *activity.text);
  put(metadata, MetadataKey::preview, *activity.text);
  put(metadata, MetadataKey::localContextOnly, std::string(kTrue));
  return SearchCandidate({
      .id = *activity.resourceID,
      .type = SearchCandidateType::window,
      .title = activity.title && !activity.title->empty() ? *activity.title
                                                          : "Visible content in " + activity.app,
      .subtitle =
          "Seen in " + activity.app + " \u00b7 " + ContextDateText::mediumDateShortTime(activity.date),
      .lastOpenedAt = activity.date,
      .localScore = kVisibleContentScore,
      .metadata = std::move(metadata),
      .originApp = activity.app,
      .sourceUrl = activity.url,
  });
}

bool isSubstantialSegment(const ActivitySegment& segment) {
  return segment.end - segment.start >= kSubstantialLength || segment.frames >= kSubstantialFrames;
}

}  // namespace mivora::ContextualSearch
