#include "core/model/CloudDisclosure.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>
#include <memory>
#include <mutex>

#include "core/model/MetadataKey.h"
#include "core/model/UserSettings.h"
#include "core/runtime/IcuText.h"
#include "core/runtime/Text.h"
#include "platform/Paths.h"

namespace mivora::CloudDisclosure {
namespace {

using text::toUnicode;
using text::toUtf8;

constexpr std::size_t kScrubbedTitleLength = 60;  // window and clipboard titles
constexpr std::size_t kTitleLength = 120;
constexpr std::size_t kContextLength = 100;
constexpr std::size_t kOriginAppLength = 60;
constexpr std::size_t kDescriptionLength = 160;
constexpr std::size_t kDescribedFolders = 4;
constexpr std::size_t kBareLocationLength = 120;  // a location without any "/"
constexpr std::size_t kLocationLength = 160;
constexpr double kSecondsPerDay = 86400;
constexpr int kJsonIndent = 2;
constexpr std::string_view kEllipsis = "…";

constexpr std::string_view kEmailPattern = R"([A-Z0-9._%+\-]+@[A-Z0-9.\-]+\.[A-Z]{2,})";
constexpr std::string_view kTokenPattern = R"([A-Za-z0-9_\-+/=]{20,})";
constexpr std::string_view kNumberPattern = R"(\d[\d \-]{7,}\d)";
// A home path counts only as a whole folder: not inside a longer name on either side, so the
// home folder "/home/a" leaves "/home/ab" and "/data/home/a" alone.
constexpr std::string_view kNotAfterNameCharacter = R"((?<![\w.~\-]))";
constexpr std::string_view kNotBeforeNameCharacter = R"((?![\w.~\-]))";
constexpr std::string_view kHomeFolderPattern = R"(/(?:Users|home)/[^/\s]+)";

// A compiled pattern, or nothing when it cannot be compiled: the step that needs it is skipped.
std::unique_ptr<icu::RegexPattern> compile(std::string_view pattern, uint32_t flags = 0) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(toUnicode(pattern), flags, parseError, status));
  if (U_FAILURE(status)) return nullptr;
  return compiled;
}

const icu::RegexPattern* emailPattern() {
  static const auto pattern = compile(kEmailPattern, UREGEX_CASE_INSENSITIVE);
  return pattern.get();
}

const icu::RegexPattern* tokenPattern() {
  static const auto pattern = compile(kTokenPattern);
  return pattern.get();
}

const icu::RegexPattern* numberPattern() {
  static const auto pattern = compile(kNumberPattern);
  return pattern.get();
}

const icu::RegexPattern* homeFolderPattern() {
  static const auto pattern =
      compile(std::string(kNotAfterNameCharacter) + std::string(kHomeFolderPattern));
  return pattern.get();
}

// The replacement text is literal: it must hold no "$" or "\".
void replaceAll(const icu::RegexPattern* pattern, icu::UnicodeString& text,
                std::string_view replacement) {
  if (pattern == nullptr) return;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
  if (U_FAILURE(status)) return;
  icu::UnicodeString replaced = matcher->replaceAll(toUnicode(replacement), status);
  if (U_SUCCESS(status)) text = replaced;
}

bool mixesLettersAndDigits(const icu::UnicodeString& token) {
  bool letter = false;
  bool digit = false;
  for (int32_t i = 0; i < token.length(); ++i) {
    const char16_t unit = token.charAt(i);
    letter = letter || (unit < 0x80 && std::isalpha(unit));
    digit = digit || (unit < 0x80 && std::isdigit(unit));
  }
  return letter && digit;
}

// Long runs of token characters that mix letters and digits look like keys or session ids.
void redactMixedTokens(icu::UnicodeString& text) {
  const icu::RegexPattern* pattern = tokenPattern();
  if (pattern == nullptr) return;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
  std::vector<std::pair<int32_t, int32_t>> matches;
  while (U_SUCCESS(status) && matcher->find(status)) {
    const int32_t start = matcher->start(status);
    const int32_t end = matcher->end(status);
    matches.emplace_back(start, end - start);
  }
  if (U_FAILURE(status)) return;
  // From the last match to the first, so the ranges still to visit stay where they were.
  for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
    if (mixesLettersAndDigits(text.tempSubString(match->first, match->second))) {
      text.replace(match->first, match->second, toUnicode("[redacted]"));
    }
  }
}

std::string truncated(std::string text, std::size_t limit) {
  if (text::graphemeCount(text) <= limit) return text;
  return text::graphemePrefix(text, limit) + std::string(kEllipsis);
}

// Escapes every ASCII character that is not a letter or digit, so the text matches literally.
std::string literalPattern(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size() * 2);
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && !std::isalnum(byte)) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string collapseOwnHome(std::string_view text, std::string_view homePath) {
  std::string home(homePath);
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (home.empty() || home == "/") return std::string(text);
  const auto pattern = compile(std::string(kNotAfterNameCharacter) + literalPattern(home) +
                               std::string(kNotBeforeNameCharacter));
  icu::UnicodeString unicode = toUnicode(text);
  replaceAll(pattern.get(), unicode, "~");
  return toUtf8(unicode);
}

std::string collapseHomeFolders(const std::string& text) {
  icu::UnicodeString unicode = toUnicode(text);
  replaceAll(homeFolderPattern(), unicode, "~");
  return toUtf8(unicode);
}

std::vector<std::string_view> nonEmptyPieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t slash = std::min(text.find('/', start), text.size());
    if (slash > start) pieces.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
  return pieces;
}

bool isUrlText(std::string_view text) {
  return std::ranges::none_of(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F ||
           std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos;
  });
}

bool isPresentAndNotEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

void addLocationFacts(const SearchCandidate& candidate, const Options& options,
                      Description& facts) {
  const bool isFile = candidate.type() == SearchCandidateType::file;
  if (isFile && isPresentAndNotEmpty(candidate.subtitle())) {
    facts["path"] = location(*candidate.subtitle(), options, kDescribedFolders);
    return;
  }
  std::optional<std::string> place = candidate.metadataValue(std::string(MetadataKey::folder));
  if (!place) place = candidate.subtitle();
  if (place && candidate.type() != SearchCandidateType::clipboard) {
    facts["context"] = scrub(location(*place, options, kDescribedFolders), kContextLength);
  }
}

void addSourceFacts(const SearchCandidate& candidate, Description& facts) {
  if (candidate.originApp()) {
    facts["downloaded_by"] = text::graphemePrefix(*candidate.originApp(), kOriginAppLength);
  }
  if (auto site = host(candidate.sourceUrl())) facts["source_site"] = std::move(*site);
  const auto description = candidate.metadataValue(std::string(MetadataKey::description));
  if (isPresentAndNotEmpty(description)) {
    facts["description"] = scrub(*description, kDescriptionLength);
  }
}

// --- The last-request record ---

struct Record {
  LastRequest request;
  RequestSummary summary;
};

std::mutex& recordMutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<Record>& record() {
  static std::optional<Record> instance;  // guarded by recordMutex()
  return instance;
}

std::optional<std::string> textField(const nlohmann::json& object, const char* key) {
  const auto entry = object.find(key);
  if (entry == object.end() || !entry->is_string()) return std::nullopt;
  return entry->get<std::string>();
}

std::string withoutDatePrefixes(std::string text) {
  static constexpr std::string_view kDateLabel = "Date: ";
  for (auto at = text.find(kDateLabel); at != std::string::npos; at = text.find(kDateLabel, at)) {
    text.erase(at, kDateLabel.size());
  }
  return text;
}

RequestSummary::Item summaryItem(const nlohmann::json& candidate) {
  std::optional<std::string> place = textField(candidate, "path");
  if (!place) place = textField(candidate, "context");
  std::optional<std::string> age = textField(candidate, "modified");
  if (age) age = withoutDatePrefixes(std::move(*age));
  return {.kind = textField(candidate, "type").value_or("item"),
          .name = textField(candidate, "name").value_or(""),
          .place = std::move(place),
          .age = std::move(age)};
}

// One item per described candidate; none unless "candidates" is a list of objects throughout.
std::vector<RequestSummary::Item> summaryItems(const nlohmann::json& state) {
  const auto candidates = state.find("candidates");
  if (candidates == state.end() || !candidates->is_array()) return {};
  if (!std::ranges::all_of(*candidates,
                           [](const nlohmann::json& entry) { return entry.is_object(); })) {
    return {};
  }
  std::vector<RequestSummary::Item> items;
  items.reserve(candidates->size());
  for (const nlohmann::json& candidate : *candidates) items.push_back(summaryItem(candidate));
  return items;
}

}  // namespace

Options Options::fromSettings(const UserSettings& settings) {
  return Options{.namesOnly = settings.cloudNamesOnly(),
                 .neverSendClipboard = settings.neverSendClipboardMetadata(),
                 .neverSendWindowTitles = settings.neverSendWindowTitles(),
                 .policy = IndexPolicy::fromSettings(settings),
                 .homePath = IndexPolicy::normalize(paths::home().string())};
}

bool isAllowed(const SearchCandidate& candidate, const Options& options) {
  if (candidate.type() == SearchCandidateType::webPage) return false;
  if (candidate.metadataValue(std::string(MetadataKey::localContextOnly)) == "true") return false;
  switch (candidate.type()) {
    case SearchCandidateType::window:
      return !options.neverSendWindowTitles;
    case SearchCandidateType::clipboard:
      return !options.neverSendClipboard;
    case SearchCandidateType::file:
      break;
    default:
      return true;
  }
  if (!candidate.path()) return !options.policy.hidesContent(candidate.title());
  if (options.policy.excludesAnyFormOf(candidate.path()->filePath())) return false;
  return !options.policy.hidesContent(candidate.path()->lastPathComponent());
}

Description describe(const SearchCandidate& candidate, Date referenceDate, const Options& options,
                     const RecencyText& recency) {
  Description facts;
  facts["type"] = std::string(toString(candidate.type()));
  const bool titleMayHoldContent = candidate.type() == SearchCandidateType::window ||
                                   candidate.type() == SearchCandidateType::clipboard;
  facts["name"] = titleMayHoldContent ? scrub(candidate.title(), kScrubbedTitleLength)
                                      : text::graphemePrefix(candidate.title(), kTitleLength);
  if (!options.namesOnly) {
    addLocationFacts(candidate, options, facts);
    addSourceFacts(candidate, facts);
  }
  const std::optional<Date> dated =
      candidate.modifiedAt() ? candidate.modifiedAt() : candidate.createdAt();
  if (dated) {
    const double seconds = std::chrono::duration<double>(referenceDate - *dated).count();
    facts["modified"] = recency(std::max(0.0, seconds) / kSecondsPerDay);
  }
  return facts;
}

std::string scrub(std::string_view text, std::size_t limit) {
  icu::UnicodeString unicode = toUnicode(text);
  replaceAll(emailPattern(), unicode, "[email]");
  redactMixedTokens(unicode);
  replaceAll(numberPattern(), unicode, "[number]");
  return truncated(toUtf8(unicode), limit);
}

std::string location(std::string_view path, const Options& options, std::size_t keepingFolders) {
  const std::string text = collapseHomeFolders(collapseOwnHome(path, options.homePath));
  if (text.find('/') == std::string::npos) return truncated(text, kBareLocationLength);

  std::vector<std::string_view> pieces = nonEmptyPieces(text);
  std::string prefix = text.starts_with('/') ? "/" : "";
  if (!pieces.empty() && pieces.front() == "~") {
    pieces.erase(pieces.begin());
    prefix = "~/";
  }
  if (pieces.size() > keepingFolders) {
    pieces.erase(pieces.begin(), pieces.end() - static_cast<std::ptrdiff_t>(keepingFolders));
    prefix += "…/";
  }
  std::string result = prefix;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) result += '/';
    result.append(pieces[i]);
  }
  return truncated(std::move(result), kLocationLength);
}

std::optional<std::string> host(const std::optional<std::string>& address) {
  if (!isPresentAndNotEmpty(address)) return std::nullopt;
  std::string text = *address;
  if (text.find("://") == std::string::npos) text.insert(0, "https://");
  if (!isUrlText(text)) return std::nullopt;
  const std::optional<Url> url = Url::parse(text);
  if (!url) return std::nullopt;
  std::string name = url->host();
  if (name.empty()) return std::nullopt;
  return name;
}

void recordLastRequest(const nlohmann::json& state, Date now) {
  if (!state.is_object()) return;
  std::string text;
  try {
    text = state.dump(kJsonIndent);  // object keys are kept sorted
  } catch (const nlohmann::json::exception&) {
    return;  // text that is not UTF-8 cannot be serialised
  }
  RequestSummary summary{.date = now,
                         .query = textField(state, "query").value_or(""),
                         .items = summaryItems(state),
                         .frontmostApp = textField(state, "frontmost_app")};
  Record fresh{.request = {.date = now, .text = std::move(text)}, .summary = std::move(summary)};
  std::lock_guard lock(recordMutex());
  record() = std::move(fresh);
}

std::optional<LastRequest> lastRequest() {
  std::lock_guard lock(recordMutex());
  if (!record()) return std::nullopt;
  return record()->request;
}

std::optional<RequestSummary> lastSummary() {
  std::lock_guard lock(recordMutex());
  if (!record()) return std::nullopt;
  return record()->summary;
}

void clearLastRequest() {
  std::lock_guard lock(recordMutex());
  record().reset();
}

}  // namespace mivora::CloudDisclosure
