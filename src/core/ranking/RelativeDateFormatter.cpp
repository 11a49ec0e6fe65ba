#include "core/ranking/RelativeDateFormatter.h"

#include <unicode/calendar.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>

#include <array>
#include <chrono>
#include <utility>

#include "core/runtime/IcuText.h"

namespace mivora {
namespace {

struct UnitField {
  UCalendarDateFields field;
  URelativeDateTimeUnit unit;
};

// Largest first: the first unit in which the dates differ names the distance.
constexpr std::array<UnitField, 7> kUnits = {{
    {UCAL_YEAR, UDAT_REL_UNIT_YEAR},
    {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
    {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK},
    {UCAL_DATE, UDAT_REL_UNIT_DAY},
    {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},
    {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
    {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
}};

UDate icuDate(Date date) {
  return std::chrono::duration<double, std::milli>(date.time_since_epoch()).count();
}

// For a user whose own locale or zone ICU cannot load.
constexpr const char* kFallbackLocale = "en";
constexpr const char* kFallbackTimeZone = "Etc/UTC";

std::mutex sharedMutex;
std::shared_ptr<RelativeDateFormatter>& installedFormatter() {  // guarded by sharedMutex
  static std::shared_ptr<RelativeDateFormatter> formatter;
  return formatter;
}

}  // namespace

RelativeDateFormatter::RelativeDateFormatter(
    std::unique_ptr<icu::RelativeDateTimeFormatter> formatter,
    std::unique_ptr<icu::Calendar> calendar)
    : formatter_(std::move(formatter)), calendar_(std::move(calendar)) {}

RelativeDateFormatter::~RelativeDateFormatter() = default;

std::shared_ptr<RelativeDateFormatter> RelativeDateFormatter::make(
    std::optional<std::string> localeId, std::optional<std::string> timeZoneId, Units units) {
  const icu::Locale locale =
      localeId ? icu::Locale::createFromName(localeId->c_str()) : icu::Locale::getDefault();
  std::unique_ptr<icu::TimeZone> zone;
  if (timeZoneId) {
    zone.reset(icu::TimeZone::createTimeZone(text::toUnicode(*timeZoneId)));
    if (*zone == icu::TimeZone::getUnknown()) return nullptr;
  } else {
    zone.reset(icu::TimeZone::createDefault());
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(
      icu::Calendar::createInstance(zone.release(), locale, status));
  if (U_FAILURE(status)) return nullptr;
  auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(
      locale, nullptr, units == Units::full ? UDAT_STYLE_LONG : UDAT_STYLE_SHORT,
      UDISPCTX_CAPITALIZATION_NONE, status);
  if (U_FAILURE(status)) return nullptr;
  return std::shared_ptr<RelativeDateFormatter>(
      new RelativeDateFormatter(std::move(formatter), std::move(calendar)));
}

std::shared_ptr<RelativeDateFormatter> RelativeDateFormatter::makeForUser(Units units) {
  auto formatter = make(std::nullopt, std::nullopt, units);
  if (!formatter) formatter = make(kFallbackLocale, kFallbackTimeZone, units);
  return formatter;
}

std::shared_ptr<RelativeDateFormatter> RelativeDateFormatter::shared() {
  std::lock_guard lock(sharedMutex);
  auto& formatter = installedFormatter();
  if (!formatter) formatter = makeForUser(Units::full);
  return formatter;
}

void RelativeDateFormatter::setShared(std::shared_ptr<RelativeDateFormatter> formatter) {
  std::lock_guard lock(sharedMutex);
  installedFormatter() = std::move(formatter);
}

std::string RelativeDateFormatter::localizedString(Date date, Date relativeTo) const {
  std::lock_guard lock(mutex_);
  return distanceWords(icuDate(date), icuDate(relativeTo));
}

std::string RelativeDateFormatter::localizedStringByCalendarDays(Date date,
                                                                 Date relativeTo) const {
  std::lock_guard lock(mutex_);
  const double dayOfDate = startOfDay(icuDate(date));
  const double dayOfReference = startOfDay(icuDate(relativeTo));
  if (dayOfDate == dayOfReference) return distanceWords(icuDate(date), icuDate(relativeTo));
  return distanceWords(dayOfDate, dayOfReference);
}

std::string RelativeDateFormatter::distanceWords(double date, double relativeTo) const {
  UErrorCode status = U_ZERO_ERROR;
  calendar_->setTime(relativeTo, status);
  UnitField chosen = kUnits.back();
  int32_t offset = 0;
  for (const UnitField& unit : kUnits) {
    offset = calendar_->fieldDifference(date, unit.field, status);
    if (U_FAILURE(status)) return {};
    if (offset != 0) {
      chosen = unit;
      break;
    }
  }
  icu::UnicodeString result;
  formatter_->format(static_cast<double>(offset), chosen.unit, result, status);
  return U_SUCCESS(status) ? text::toUtf8(result) : std::string();
}

// Midnight of the date's day in the zone, or the day's first instant when a clock change
// skips midnight.
double RelativeDateFormatter::startOfDay(double date) const {
  UErrorCode status = U_ZERO_ERROR;
  calendar_->setTime(date, status);
  calendar_->set(UCAL_HOUR_OF_DAY, 0);
  calendar_->set(UCAL_MINUTE, 0);
  calendar_->set(UCAL_SECOND, 0);
  calendar_->set(UCAL_MILLISECOND, 0);
  const UDate start = calendar_->getTime(status);
  return U_SUCCESS(status) ? start : date;
}

}  // namespace mivora
