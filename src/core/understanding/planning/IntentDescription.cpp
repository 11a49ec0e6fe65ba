#include "core/understanding/planning/IntentDescription.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <array>
#include <chrono>
#include <vector>

#include "core/runtime/IcuText.h"
#include "core/runtime/Text.h"
#include "core/understanding/analysis/QueryText.h"

namespace mivora {
namespace {

constexpr std::string_view kSeparator = " \u00B7 ";
constexpr std::string_view kRangeDash = " \u2013 ";
constexpr std::string_view kDayPattern = "MMM d";

struct TimePhrase {
  std::string_view phrase;
  std::string_view label;
};

// Tried in this order, so the longer phrases win over the words they contain.
constexpr std::array<TimePhrase, 21> kTimePhrases = {{
    {"last night", "last night"},
    {"yesterday evening", "yesterday evening"},
    {"yesterday afternoon", "yesterday afternoon"},
    {"yesterday morning", "yesterday morning"},
    {"yesterday", "yesterday"},
    {"this morning", "this morning"},
    {"morning", "morning"},
    {"this afternoon", "this afternoon"},
    {"afternoon", "afternoon"},
    {"before lunch", "before lunch"},
    {"today", "today"},
    {"this week", "this week"},
    {"last week", "last week"},
    {"past week", "past week"},
    {"previous week", "last week"},
    {"last month", "last month"},
    {"past month", "past month"},
    {"this month", "this month"},
    {"last year", "last year"},
    {"past year", "past year"},
    {"this year", "this year"},
}};

constexpr std::array<std::string_view, 2> kYesterdayShorthands = {"yday", "yesterday"};

// Absent and empty texts alike say nothing.
bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }

std::optional<std::string> categoryPart(const SearchIntent& intent) {
  if (!intent.resourceType) return std::nullopt;
  switch (intent.resourceType->kind) {
    case ResourceType::Kind::file:
      if (const auto category = intent.resourceType->fileCategory) {
        return std::string(IntentDescription::label(*category));
      }
      return "Files";
    case ResourceType::Kind::application:
      return "App";
    case ResourceType::Kind::window:
      if (QueryText::containsAny(text::lowercased(intent.rawQuery), {"tab", "tabs"})) return "Tabs";
      return "Window";
    case ResourceType::Kind::clipboard:
      return "Clipboard";
  }
  return std::nullopt;
}

std::optional<std::string> applicationPart(const SearchIntent& intent) {
  if (!hasText(intent.sourceApplication)) return std::nullopt;
  const bool isFileSearch =
      intent.resourceType && intent.resourceType->kind == ResourceType::Kind::file;
  return isFileSearch ? "from " + *intent.sourceApplication : *intent.sourceApplication;
}

bool eitherContains(std::string_view first, std::string_view second) {
  return first.find(second) != std::string_view::npos ||
         second.find(first) != std::string_view::npos;
}

// No open-with part for windows, for hints that speak of tabs or windows, or for a hint that
// only repeats the application already named.
std::optional<std::string> openWithPart(const SearchIntent& intent) {
  if (!hasText(intent.openWithAppHint)) return std::nullopt;
  if (intent.resourceType && intent.resourceType->kind == ResourceType::Kind::window) {
    return std::nullopt;
  }
  const std::string hint = text::lowercased(*intent.openWithAppHint);
  if (QueryText::containsAny(hint, {"tab", "tabs", "window", "windows"})) return std::nullopt;
  if (hasText(intent.sourceApplication) &&
      eitherContains(text::lowercased(*intent.sourceApplication), hint)) {
    return std::nullopt;
  }
  return "open with " + *intent.openWithAppHint;
}

std::optional<std::string_view> phraseIn(std::string_view lowerQuery) {
  for (const TimePhrase& candidate : kTimePhrases) {
    if (lowerQuery.find(candidate.phrase) != std::string_view::npos) return candidate.label;
  }
  for (std::string_view shorthand : kYesterdayShorthands) {
    if (lowerQuery.find(shorthand) != std::string_view::npos) return "yesterday";
  }
  return std::nullopt;
}

// The day of the instant in the user's locale, time zone and calendar; empty if ICU fails.
std::string dayText(const icu::SimpleDateFormat& formatter, Date date) {
  const auto milliseconds =
      std::chrono::duration<double, std::milli>(date.time_since_epoch()).count();
  icu::UnicodeString formatted;
  formatter.format(static_cast<UDate>(milliseconds), formatted);
  return text::toUtf8(formatted);
}

std::string dayRange(const DateInterval& interval) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::SimpleDateFormat formatter(text::toUnicode(kDayPattern), icu::Locale::getDefault(),
                                        status);
  if (U_FAILURE(status)) return {};
  const std::string start = dayText(formatter, interval.start);
  const std::string end = dayText(formatter, interval.end);
  if (start == end) return start;
  return start + std::string(kRangeDash) + end;
}

}  // namespace

std::string_view IntentDescription::label(FileCategory category) {
  switch (category) {
    case FileCategory::pdf:
      return "PDFs";
    case FileCategory::image:
      return "Images";
    case FileCategory::screenshot:
      return "Screenshots";
    case FileCategory::video:
      return "Videos";
    case FileCategory::document:
      return "Documents";
    case FileCategory::code:
      return "Code files";
    case FileCategory::folder:
      return "Folders";
    case FileCategory::project:
      return "Projects";
    case FileCategory::archive:
      return "Archives";
    case FileCategory::csv:
      return "Spreadsheets";
  }
  return {};
}

std::optional<std::string> IntentDescription::text(const SearchIntent& intent) {
  std::vector<std::string> parts;
  if (auto part = categoryPart(intent)) parts.push_back(std::move(*part));
  if (auto part = applicationPart(intent)) parts.push_back(std::move(*part));
  if (hasText(intent.folderHint)) parts.push_back("in " + *intent.folderHint);
  if (intent.timeRange) {
    if (std::string time = timeLabel(*intent.timeRange, intent.rawQuery); !time.empty()) {
      parts.push_back(std::move(time));
    }
  }
  if (auto part = openWithPart(intent)) parts.push_back(std::move(*part));
  if (parts.empty()) return std::nullopt;

  std::string line = parts.front();
  for (std::size_t index = 1; index < parts.size(); ++index) {
    line.append(kSeparator).append(parts[index]);
  }
  return line;
}

std::string IntentDescription::timeLabel(const DateInterval& interval, std::string_view query) {
  if (const auto phrase = phraseIn(text::lowercased(query))) return std::string(*phrase);
  return dayRange(interval);
}

}  // namespace mivora
