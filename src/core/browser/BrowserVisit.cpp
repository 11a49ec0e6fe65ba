#include "core/browser/BrowserVisit.h"

#include <unicode/datefmt.h>

#include <charconv>
#include <memory>

#include "core/model/MetadataKey.h"
#include "core/runtime/IcuText.h"

namespace mivora {
namespace {

constexpr double kVisitLocalScore = 0.8;

// The date in the user's locale: abbreviated date, short time ("Nov 14, 2023, 10:13 PM").
std::string visitedText(Date date) {
  const std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale::getDefault()));
  if (!format) return {};
  icu::UnicodeString text;
  format->format(secondsSince1970(date) * 1000, text);
  return text::toUtf8(text);
}

// Whole seconds and their fraction converted apart, so the nearest double is found: converting
// the nanosecond count at once would lose the fraction's last digits.
double exactSecondsSince1970(Date date) {
  const auto sinceEpoch = date.time_since_epoch();
  const auto whole = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  return static_cast<double>(whole.count()) +
         std::chrono::duration<double>(sinceEpoch - whole).count();
}

}  // namespace

std::string BrowserVisit::sourceLabel() const {
  return profile ? browser + " · " + *profile : browser;
}

std::string BrowserVisit::timeKey() const {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, exactSecondsSince1970(date),
                                     std::chars_format::fixed);
  std::string key(buffer, written.ptr);
  if (key.find_first_of(".eE") == std::string::npos) key += ".0";
  return key;
}

SearchCandidate BrowserVisit::candidate() const {
  SearchCandidate::Fields fields;
  fields.id = "visit::" + browser + "::" + profile.value_or("") + "::" + timeKey() + "::" + url;
  fields.type = SearchCandidateType::webPage;
  fields.title = title.empty() ? url : title;
  fields.subtitle = sourceLabel() + " · visited " + visitedText(date);
  fields.lastOpenedAt = date;
  fields.localScore = kVisitLocalScore;
  fields.metadata = {{std::string(MetadataKey::why), std::string(ReasonTag::browserVisit)},
                     {std::string(MetadataKey::localContextOnly), "true"},
                     {std::string(MetadataKey::browserProfile), profile.value_or("")}};
  fields.sourceUrl = url;
  return SearchCandidate(std::move(fields));
}

}  // namespace mivora
