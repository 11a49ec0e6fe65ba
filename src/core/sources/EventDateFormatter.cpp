#include "core/sources/EventDateFormatter.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>

#include "core/runtime/IcuText.h"

namespace mivora {
namespace {

constexpr const char* kDaySkeleton = "EEEMMMd";
constexpr const char* kFallbackLocale = "en";
constexpr const char* kFallbackTimeZone = "Etc/UTC";

UDate icuDate(Date date) {
  return std::chrono::duration<double, std::milli>(date.time_since_epoch()).count();
}

std::string formatted(const icu::DateFormat& format, Date date) {
  icu::UnicodeString text;
  format.format(icuDate(date), text);
  return text::toUtf8(text);
}

}  // namespace

EventDateFormatter::EventDateFormatter(std::unique_ptr<icu::DateFormat> day,
                                       std::unique_ptr<icu::DateFormat> time)
    : day_(std::move(day)), time_(std::move(time)) {}

EventDateFormatter::~EventDateFormatter() = default;

std::shared_ptr<EventDateFormatter> EventDateFormatter::make(std::optional<std::string> localeId,
                                                             std::optional<std::string> timeZoneId) {
  const icu::Locale locale =
      localeId ? icu::Locale::createFromName(localeId->c_str()) : icu::Locale::getDefault();
  std::unique_ptr<icu::TimeZone> zone(
      timeZoneId ? icu::TimeZone::createTimeZone(text::toUnicode(*timeZoneId))
                 : icu::TimeZone::createDefault());
  if (*zone == icu::TimeZone::getUnknown()) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> patterns(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return nullptr;
  const icu::UnicodeString pattern = patterns->getBestPattern(kDaySkeleton, status);
  auto day = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  if (U_FAILURE(status)) return nullptr;
  std::unique_ptr<icu::DateFormat> time(
      icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
  if (!time) return nullptr;
  day->setTimeZone(*zone);
  time->setTimeZone(*zone);
  return std::shared_ptr<EventDateFormatter>(new EventDateFormatter(std::move(day), std::move(time)));
}

std::shared_ptr<EventDateFormatter> EventDateFormatter::forUser() {
  static const std::shared_ptr<EventDateFormatter> formatter = [] {
    auto own = make();
    return own ? own : make(kFallbackLocale, kFallbackTimeZone);
  }();
  return formatter;
}

std::string EventDateFormatter::day(Date date) const {
  std::lock_guard lock(mutex_);
  return formatted(*day_, date);
}

std::string EventDateFormatter::time(Date date) const {
  std::lock_guard lock(mutex_);
  return formatted(*time_, date);
}

}  // namespace mivora
