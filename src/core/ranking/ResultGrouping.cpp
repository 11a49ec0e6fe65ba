#include "core/ranking/ResultGrouping.h"


#include <algorithm>
#include <array>
#include <utility>

#include "core/model/FileCategory.h"
#include "core/model/MetadataKey.h"
#include "core/model/ResultKinds.h"
#include "core/ranking/WebSearchFallback.h"
#include "core/runtime/Text.h"

namespace mivora::ResultGrouping {
namespace {

constexpr auto kCurrentEventGrace = std::chrono::seconds(3600);

struct CategorySection {
  FileCategory category;
  std::string_view title;
};

// The first category whose extensions hold a file's extension names its section.
constexpr std::array<CategorySection, 8> kCategorySections = {{
    {FileCategory::pdf, "Documents"},
    {FileCategory::document, "Documents"},
    {FileCategory::csv, "Documents"},
    {FileCategory::image, "Images"},
    {FileCategory::screenshot, "Images"},
    {FileCategory::video, "Movies"},
    {FileCategory::code, "Code"},
    {FileCategory::archive, "Archives"},
}};
constexpr std::array<std::string_view, 6> kMusicExtensions = {"mp3",  "wav", "m4a",
                                                              "flac", "aac", "aiff"};

bool isFolder(const SearchCandidate& candidate) {
  return candidate.metadataValue(std::string(MetadataKey::isDir)) == "true";
}

std::string lowerExtension(const SearchCandidate& candidate) {
  return candidate.path() ? text::lowercased(candidate.path()->pathExtension()) : std::string();
}

bool hasSection(const SearchCandidate& candidate) {
  return candidate.metadata().contains(std::string(MetadataKey::section));
}

SearchCandidate inSection(SearchCandidate candidate, const std::string& title) {
  candidate.metadata()[std::string(MetadataKey::section)] = title;
  return candidate;
}

std::string fileSectionTitle(const SearchCandidate& candidate) {
  if (isFolder(candidate)) return "Folders";
  const std::string extension = lowerExtension(candidate);
  for (const CategorySection& section : kCategorySections) {
    const auto list = extensions(section.category);
    if (std::find(list.begin(), list.end(), extension) != list.end()) {
      return std::string(section.title);
    }
  }
  if (std::find(kMusicExtensions.begin(), kMusicExtensions.end(), extension) !=
      kMusicExtensions.end()) {
    return "Music";
  }
  return "Files";
}

bool isDatedEvent(const SearchCandidate& candidate) {
  return candidate.type() == SearchCandidateType::calendarEvent &&
         candidate.modifiedAt().has_value();
}

}  // namespace

std::vector<SearchCandidate> group(std::vector<SearchCandidate> candidates, std::size_t perGroupCap,
                                   std::size_t maxTotal, Date now) {
  std::vector<SearchCandidate> ordered = chronologicalEvents(std::move(candidates), now);
  if (ordered.empty()) return ordered;
  // A later pass (a rerank) may have lifted it; the Top Hit is still a row of this computer.
  WebSearchFallback::keepLast(ordered);
  if (std::any_of(ordered.begin(), ordered.end(), hasSection)) return ordered;

  std::vector<std::pair<std::string, std::vector<const SearchCandidate*>>> sections;
  for (auto it = ordered.begin() + 1; it != ordered.end(); ++it) {
    const std::string title = sectionTitle(*it);
    auto section = std::find_if(sections.begin(), sections.end(),
                                [&title](const auto& entry) { return entry.first == title; });
    if (section == sections.end()) section = sections.insert(sections.end(), {title, {}});
    section->second.push_back(&*it);
  }

  const std::size_t cap = sections.size() <= 1 ? maxTotal : perGroupCap;
  std::vector<SearchCandidate> painted;
  painted.push_back(inSection(ordered.front(), std::string(topHit)));
  for (const auto& [title, members] : sections) {
    for (std::size_t i = 0; i < members.size() && i < cap; ++i) {
      painted.push_back(inSection(*members[i], title));
    }
  }
  if (painted.size() > maxTotal)
    painted.erase(painted.begin() + static_cast<std::ptrdiff_t>(maxTotal), painted.end());
  return painted;
}

std::string sectionTitle(const SearchCandidate& candidate) {
  const std::string_view title = ResultKinds::of(candidate.type()).sectionTitle;
  if (title.empty()) return fileSectionTitle(candidate);
  return std::string(title);
}

std::vector<SearchCandidate> chronologicalEvents(std::vector<SearchCandidate> candidates,
                                                 Date now) {
  std::vector<std::size_t> slots;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (isDatedEvent(candidates[i])) slots.push_back(i);
  }
  if (slots.size() < 2) return candidates;

  std::vector<SearchCandidate> events;
  events.reserve(slots.size());
  for (const std::size_t slot : slots) events.push_back(candidates[slot]);
  const Date threshold = now - kCurrentEventGrace;
  std::stable_sort(events.begin(), events.end(),
                   [threshold](const SearchCandidate& a, const SearchCandidate& b) {
                     const Date first = *a.modifiedAt();
                     const Date second = *b.modifiedAt();
                     const bool firstCurrent = first >= threshold;
                     const bool secondCurrent = second >= threshold;
                     if (firstCurrent != secondCurrent) return firstCurrent;
                     return firstCurrent ? first < second : first > second;
                   });
  for (std::size_t i = 0; i < slots.size(); ++i) candidates[slots[i]] = std::move(events[i]);
  return candidates;
}

}  // namespace mivora::ResultGrouping
