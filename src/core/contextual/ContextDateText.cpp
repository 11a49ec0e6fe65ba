#include "core/contextual/ContextDateText.h"

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>
#include <memory>

#include "core/runtime/IcuText.h"

namespace mivora::ContextDateText {
namespace {

enum class Style { clock, time, dateAndTime };

std::unique_ptr<icu::DateFormat> makeFormat(Style style) {
  switch (style) {
    case Style::clock: {
      UErrorCode status = U_ZERO_ERROR;
      auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString("h:mm a"),
                                                            icu::Locale::getDefault(), status);
      if (U_FAILURE(status)) return nullptr;
      return format;
    }
    case Style::time:
      return std::unique_ptr<icu::DateFormat>(
          icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu::Locale::getDefault()));
    case Style::dateAndTime:
      return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateTimeInstance(
          icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale::getDefault()));
  }
  return nullptr;
}

// One formatter of each style per thread (ICU's are not shared between threads), made again
// when the default locale or time zone changed since.
struct CachedFormat {
  std::unique_ptr<icu::DateFormat> format;
  std::string locale;
  icu::UnicodeString zone;
};

icu::DateFormat* formatFor(Style style) {
  thread_local CachedFormat cache[3];
  CachedFormat& cached = cache[static_cast<int>(style)];
  const std::string locale = icu::Locale::getDefault().getName();
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  icu::UnicodeString zoneId;
  zone->getID(zoneId);
  if (!cached.format || cached.locale != locale || cached.zone != zoneId) {
    cached.format = makeFormat(style);
    cached.locale = locale;
    cached.zone = zoneId;
  }
  return cached.format.get();
}

std::string formatted(Style style, Date date) {
  icu::DateFormat* format = formatFor(style);
  if (!format) return {};
  icu::UnicodeString out;
  format->format(std::chrono::duration<double, std::milli>(date.time_since_epoch()).count(), out);
  return text::toUtf8(out);
}

}  // namespace

std::string clockTime(Date date) { return formatted(Style::clock, date); }
std::string shortTime(Date date) { return formatted(Style::time, date); }
std::string mediumDateShortTime(Date date) { return formatted(Style::dateAndTime, date); }

}  // namespace mivora::ContextDateText
