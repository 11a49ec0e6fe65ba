#include "core/contextual/ContextMatching.h"

#include <algorithm>
#include <unordered_set>

#include "core/contextual/ContextDateText.h"
#include "core/model/FileCategory.h"
#include "core/model/MetadataValue.h"
#include "core/model/ResourceType.h"
#include "core/runtime/Text.h"

namespace mivora::ContextMatching {
namespace {

constexpr std::string_view kEnDash = "\u2013";
constexpr std::chrono::seconds kOneClockTime{60};

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool isAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string_view metadataText(const SearchCandidate& candidate, const std::string& key) {
  const auto& metadata = candidate.metadata();
  const auto at = metadata.find(key);
  return at == metadata.end() ? std::string_view() : std::string_view(at->second);
}

bool isVisual(const SearchCandidate& candidate) {
  return metadataText(candidate, "visualEvidence") == MetadataValue::kTrue;
}

// The lower-cased words of a text (runs of letters and decimal digits), sorted and distinct.
std::vector<std::string> sortedWords(std::string_view text) {
  auto words = text::words(text, text::WordCase::lowered, {.anyNumber = false});
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

// Whether some word of the sorted list begins with the term.
bool beginsAWord(const std::vector<std::string>& sorted, std::string_view term) {
  const auto at = std::lower_bound(sorted.begin(), sorted.end(), term);
  return at != sorted.end() && std::string_view(*at).starts_with(term);
}

// The kind check of `matchesTarget`: whether the candidate is of the resource type asked for.
bool isOfResourceType(const SearchCandidate& candidate, const ResourceType& resource) {
  const bool isFile = resource.kind == ResourceType::Kind::file;
  if (candidate.type() != resource.candidateType() && !(isFile && isVisual(candidate))) {
    return false;
  }
  if (!isFile || !resource.fileCategory) return true;
  const FileCategory category = *resource.fileCategory;
  if (category == FileCategory::folder || category == FileCategory::project) {
    return metadataText(candidate, "isDir") == MetadataValue::kTrue;
  }
  const std::string extension =
      text::lowercased(candidate.path() ? candidate.path()->pathExtension() : std::string());
  const auto allowed = extensions(category);
  return std::find(allowed.begin(), allowed.end(), extension) != allowed.end();
}

std::string_view optionalText(const std::optional<std::string>& value) {
  return value ? std::string_view(*value) : std::string_view();
}

// Title, URL, application, clipboard text and captured text (already cut and lower-cased),
// each cut to `fieldLimit` characters, lower-cased and joined with spaces.
std::string loweredHaystack(const SearchCandidate& candidate, std::string_view loweredLocalText) {
  const std::string_view fields[] = {candidate.title(), optionalText(candidate.sourceUrl()),
                                     optionalText(candidate.originApp()),
                                     optionalText(candidate.clipboardContent())};
  std::string joined;
  for (std::string_view field : fields) {
    joined += text::lowercased(codePointPrefix(field, fieldLimit));
    joined += ' ';
  }
  joined += loweredLocalText;
  return joined;
}

// `frameTermHits` for plain ASCII texts and terms, without collecting the words: at each word
// start, the terms that the word begins with.
std::size_t asciiTermHits(std::span<const std::string_view> fields,
                          std::span<const std::string> loweredTerms) {
  std::vector<bool> hit(loweredTerms.size(), false);
  bool anyWord = false;
  for (std::string_view field : fields) {
    for (std::size_t i = 0; i < field.size(); ++i) {
      if (!isAsciiLetterOrDigit(field[i]) || (i > 0 && isAsciiLetterOrDigit(field[i - 1]))) {
        continue;
      }
      anyWord = true;
      for (std::size_t t = 0; t < loweredTerms.size(); ++t) {
        const std::string& term = loweredTerms[t];
        if (hit[t] || term.empty() || term.size() > field.size() - i) continue;
        std::size_t j = 0;
        while (j < term.size() && isAsciiLetterOrDigit(field[i + j]) &&
               asciiLower(field[i + j]) == term[j]) {
          ++j;
        }
        hit[t] = j == term.size();
      }
    }
  }
  std::size_t hits = 0;
  for (std::size_t t = 0; t < loweredTerms.size(); ++t) {
    // Every word begins with the empty term.
    if (hit[t] || (loweredTerms[t].empty() && anyWord)) ++hits;
  }
  return hits;
}

bool semanticallyMatches(const SearchCandidate& candidate, const SearchIntent& intent,
                         const SemanticSimilarity& similarity) {
  std::vector<std::string> words;
  std::string_view rest = metadataText(candidate, "localSearchText");
  while (!rest.empty() && words.size() < semanticWordLimit) {
    const auto space = rest.find(' ');
    const std::string_view word = rest.substr(0, space);
    if (!word.empty()) words.emplace_back(word);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  }
  if (words.empty()) return false;
  return similarity(text::joined(intent.keywords, " "), text::joined(words, " ")) >=
         semanticThreshold;
}

}  // namespace

std::string_view codePointPrefix(std::string_view utf8, std::size_t count) {
  if (utf8.size() <= count) return utf8;
  std::size_t seen = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // Every byte that is not a continuation byte starts a code point.
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && seen++ == count) {
      return utf8.substr(0, i);
    }
  }
  return utf8;
}

std::string span(Date start, Date end) {
  const auto apart = start < end ? end - start : start - end;
  if (apart < kOneClockTime) return ContextDateText::clockTime(start);
  return ContextDateText::clockTime(start) + std::string(kEnDash) +
         ContextDateText::clockTime(end);
}

std::vector<ActivitySegment> latestCluster(std::span<const ActivitySegment> segments) {
  std::vector<ActivitySegment> cluster;
  for (const ActivitySegment& segment : segments) {
    if (!cluster.empty() && cluster.back().start - segment.end > clusterGap) break;
    cluster.push_back(segment);
  }
  return cluster;
}

std::size_t frameTermHits(const ActivityFrame& frame, std::span<const std::string> loweredTerms) {
  const std::string_view title = optionalText(frame.title);
  const std::string_view url = optionalText(frame.url);
  const std::string_view fields[] = {title, url, frame.text};
  const bool ascii =
      text::isAscii(title) && text::isAscii(url) && text::isAscii(frame.text) &&
      std::all_of(loweredTerms.begin(), loweredTerms.end(),
                  [](const std::string& term) { return text::isAscii(term); });
  if (ascii) return asciiTermHits(fields, loweredTerms);
  const std::vector<std::string> words =
      sortedWords(std::string(title) + " " + std::string(url) + " " + frame.text);
  return std::count_if(loweredTerms.begin(), loweredTerms.end(),
                       [&](const std::string& term) { return beginsAWord(words, term); });
}

std::vector<ActivityFrame> closest(std::span<const ActivityFrame> frames,
                                   std::span<const std::string> terms, std::size_t limit) {
  std::vector<std::string> lowered;
  lowered.reserve(terms.size());
  for (const std::string& term : terms) lowered.push_back(text::lowercased(term));
  std::vector<std::size_t> hits;
  hits.reserve(frames.size());
  for (const ActivityFrame& frame : frames) hits.push_back(frameTermHits(frame, lowered));
  const std::size_t best = hits.empty() ? 0 : *std::max_element(hits.begin(), hits.end());
  if (best == 0) return {};

  std::vector<ActivityFrame> kept;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (hits[i] == best) kept.push_back(frames[i]);
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const ActivityFrame& a, const ActivityFrame& b) { return a.time > b.time; });
  std::vector<ActivityFrame> pages;
  std::unordered_set<std::string> seen;
  for (ActivityFrame& frame : kept) {
    if (pages.size() == limit) break;
    if (seen.insert(frame.url.value_or(frame.title.value_or(""))).second) {
      pages.push_back(std::move(frame));
    }
  }
  return pages;
}

std::vector<SearchCandidate> merge(std::vector<SearchCandidate> candidates,
                                   std::vector<SearchCandidate> baseline) {
  std::vector<SearchCandidate> merged;
  merged.reserve(candidates.size() + baseline.size());
  std::unordered_set<std::string> seen;
  for (auto* list : {&candidates, &baseline}) {
    for (SearchCandidate& candidate : *list) {
      if (seen.insert(candidate.id()).second) merged.push_back(std::move(candidate));
    }
  }
  return merged;
}

bool matchesTarget(const SearchCandidate& candidate, const SearchIntent& intent,
                   bool allowSemanticFallback, const SemanticSimilarity& similarity) {
  return matchesTarget(candidate, intent, allowSemanticFallback, similarity,
                       text::lowercased(metadataText(candidate, "localSearchText")));
}

bool matchesTarget(const SearchCandidate& candidate, const SearchIntent& intent,
                   bool allowSemanticFallback, const SemanticSimilarity& similarity,
                   std::string_view loweredLocalText) {
  if (intent.resourceType && !isOfResourceType(candidate, *intent.resourceType)) return false;
  const std::string_view local = codePointPrefix(loweredLocalText, fieldLimit);
  std::optional<std::string> haystack;  // made only when a keyword is not in the captured text
  const bool holdsAll =
      std::all_of(intent.keywords.begin(), intent.keywords.end(), [&](const std::string& keyword) {
        if (keyword.empty()) return false;
        const std::string lowered = text::lowercased(keyword);
        if (local.find(lowered) != std::string_view::npos) return true;
        if (!haystack) haystack = loweredHaystack(candidate, local);
        return haystack->find(lowered) != std::string::npos;
      });
  if (holdsAll) return true;
  if (!allowSemanticFallback || !isVisual(candidate) || intent.keywords.empty() || !similarity) {
    return false;
  }
  return semanticallyMatches(candidate, intent, similarity);
}

std::optional<std::string_view> timestampEvidence(const SearchCandidate& candidate,
                                                  DateInterval range, bool download) {
  std::optional<Date> date;
  std::string_view label;
  switch (candidate.type()) {
    case SearchCandidateType::webPage:
      date = candidate.lastOpenedAt();
      label = visited;
      break;
    case SearchCandidateType::clipboard:
      date = candidate.createdAt();
      label = copied;
      break;
    case SearchCandidateType::file:
      if (download) {
        date = MetadataValue::parseTime(metadataText(candidate, "addedAt"));
        label = addedToFolder;
      } else {
        date = candidate.modifiedAt();
        label = modified;
      }
      break;
    default:
      return std::nullopt;
  }
  if (!date || *date < range.start || *date >= range.end) return std::nullopt;
  return label;
}

std::vector<std::string> orderedTerms(const std::set<std::string>& terms) {
  std::vector<std::string> ordered;
  ordered.reserve(terms.size());
  for (const std::string& term : terms) ordered.push_back(text::nfc(term));
  // UTF-8 byte order is code-point order.
  std::sort(ordered.begin(), ordered.end());
  return ordered;
}

}  // namespace mivora::ContextMatching
