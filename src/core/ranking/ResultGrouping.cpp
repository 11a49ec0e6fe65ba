#include "core/ranking/ResultGrouping.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "core/model/FileCategory.h"
#include "core/model/MetadataKey.h"
#include "core/runtime/IcuText.h"
#include "core/runtime/Text.h"
#include "platform/FileTypeDescriptions.h"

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

std::string_view typeKindLabel(SearchCandidateType type) {
  switch (type) {
    case SearchCandidateType::application:
      return "Application";
    case SearchCandidateType::window:
      return "Window";
    case SearchCandidateType::clipboard:
      return "Clipboard";
    case SearchCandidateType::webPage:
      return "Website";
    case SearchCandidateType::calculation:
      return "Calculator";
    case SearchCandidateType::systemToggle:
      return "System";
    case SearchCandidateType::shortcut:
      return "Shortcut";
    case SearchCandidateType::calendarEvent:
      return "Event";
    case SearchCandidateType::terminalCommand:
      return "Command";
    case SearchCandidateType::file:
      break;
  }
  return {};
}

std::string uppercased(std::string_view utf8) {
  icu::UnicodeString text = text::toUnicode(utf8);
  text.toUpper(icu::Locale::getRoot());
  return text::toUtf8(text);
}

std::string withFirstCharacterUppercased(const std::string& label) {
  const icu::UnicodeString text = text::toUnicode(label);
  if (text.isEmpty()) return label;
  const int32_t firstLength = U16_LENGTH(text.char32At(0));
  icu::UnicodeString first(text, 0, firstLength);
  first.toUpper(icu::Locale::getRoot());
  return text::toUtf8(first + icu::UnicodeString(text, firstLength));
}

class KindLabelCache {
 public:
  std::optional<std::string> find(const std::string& extension) const {
    std::lock_guard lock(mutex_);
    const auto found = labels_.find(extension);
    if (found == labels_.end()) return std::nullopt;
    return found->second;
  }
  void store(const std::string& extension, const std::string& label) {
    std::lock_guard lock(mutex_);
    labels_[extension] = label;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    labels_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::string> labels_;  // guarded by mutex_
};

KindLabelCache& kindLabelCache() {
  static KindLabelCache cache;
  return cache;
}

std::string fileKindLabel(const SearchCandidate& candidate) {
  const std::string extension = lowerExtension(candidate);
  if (extension.empty()) return "Document";
  if (auto cached = kindLabelCache().find(extension)) return *cached;
  const std::string description = FileTypeDescriptions::shared()->description(extension).value_or(
      uppercased(extension) + " file");
  std::string label = withFirstCharacterUppercased(description);
  kindLabelCache().store(extension, label);
  return label;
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
  switch (candidate.type()) {
    case SearchCandidateType::file:
      return fileSectionTitle(candidate);
    case SearchCandidateType::application:
      return "Applications";
    case SearchCandidateType::window:
      return "Windows";
    case SearchCandidateType::clipboard:
      return "Clipboard";
    case SearchCandidateType::webPage:
      return "Websites";
    case SearchCandidateType::calculation:
      return "Calculator";
    case SearchCandidateType::systemToggle:
      return "System";
    case SearchCandidateType::shortcut:
      return "Shortcuts";
    case SearchCandidateType::calendarEvent:
      return "Calendar";
    case SearchCandidateType::terminalCommand:
      return "Terminal";
  }
  return "Files";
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

std::string kindLabel(const SearchCandidate& candidate) {
  if (candidate.type() != SearchCandidateType::file) {
    return std::string(typeKindLabel(candidate.type()));
  }
  if (isFolder(candidate)) return "Folder";
  return fileKindLabel(candidate);
}

void purgeKindLabels() { kindLabelCache().clear(); }

}  // namespace mivora::ResultGrouping
