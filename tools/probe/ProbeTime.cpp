#include "probe/ProbeTime.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>
#include <regex>
#include <stdexcept>

#include "core/runtime/IcuText.h"
#include "probe/Commands.h"

namespace mivora::probe {
namespace {

constexpr int kNanosecondDigits = 9;

int digits(const std::ssub_match& match) { return std::stoi(match.str()); }

std::chrono::nanoseconds fraction(const std::ssub_match& match) {
  if (!match.matched) return {};
  std::string nanos = match.str();
  nanos.resize(kNanosecondDigits, '0');
  return std::chrono::nanoseconds(std::stoll(nanos));
}

// Seconds east of UTC, from "Z", "+02", "+0200" or "+02:00".
std::chrono::seconds utcOffset(const std::string& text) {
  if (text == "Z") return {};
  const int sign = text[0] == '-' ? -1 : 1;
  const int hours = std::stoi(text.substr(1, 2));
  const std::string minutes = text.size() > 3 ? text.substr(text.size() - 2) : "00";
  return std::chrono::seconds(sign * (hours * 3600 + std::stoi(minutes) * 60));
}

}  // namespace

Date parseInstant(const std::string& text, const Calendar& calendar) {
  static const std::regex kIso(
      R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?(Z|[+-]\d{2}(?::?\d{2})?)?$)");
  const auto invalid = [&] {
    return UsageError("--now is not an ISO-8601 date and time: " + text);
  };
  std::smatch match;
  if (!std::regex_match(text, match, kIso)) throw invalid();
  const std::chrono::year_month_day day{std::chrono::year(digits(match[1])),
                                        std::chrono::month(static_cast<unsigned>(digits(match[2]))),
                                        std::chrono::day(static_cast<unsigned>(digits(match[3])))};
  const int hour = digits(match[4]);
  const int minute = digits(match[5]);
  const int second = match[6].matched ? digits(match[6]) : 0;
  if (!day.ok() || hour > 23 || minute > 59 || second > 59) throw invalid();
  const auto timeOfDay = std::chrono::hours(hour) + std::chrono::minutes(minute) +
                         std::chrono::seconds(second) + fraction(match[7]);
  if (match[8].matched) {
    const auto utc = std::chrono::sys_days(day) + timeOfDay - utcOffset(match[8].str());
    return std::chrono::time_point_cast<Date::duration>(utc);
  }
  const auto midnight =
      calendar.date(static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                    static_cast<unsigned>(day.day()));
  const auto wall = midnight ? calendar.settingTime(*midnight, hour, minute) : std::nullopt;
  if (!wall) throw invalid();
  return *wall + std::chrono::seconds(second) + fraction(match[7]);
}

namespace {

std::unique_ptr<icu::SimpleDateFormat> formatIn(const char* pattern, const std::string& zoneId) {
  UErrorCode status = U_ZERO_ERROR;
  auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern),
                                                        icu::Locale("en_US_POSIX"), status);
  if (U_FAILURE(status)) throw std::runtime_error("cannot format an instant");
  format->adoptTimeZone(icu::TimeZone::createTimeZone(text::toUnicode(zoneId)));
  return format;
}

}  // namespace

struct InstantFormatter::Formats {
  std::unique_ptr<icu::SimpleDateFormat> wholeSecond;
  std::unique_ptr<icu::SimpleDateFormat> withMilliseconds;
};

InstantFormatter::InstantFormatter(const std::string& zoneId)
    : formats_(std::make_unique<Formats>(
          Formats{formatIn("yyyy-MM-dd'T'HH:mm:ssxxx", zoneId),
                  formatIn("yyyy-MM-dd'T'HH:mm:ss.SSSxxx", zoneId)})) {}

InstantFormatter::~InstantFormatter() = default;

std::string InstantFormatter::format(Date instant) const {
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(instant.time_since_epoch()).count();
  const auto& format = ms % 1000 == 0 ? formats_->wholeSecond : formats_->withMilliseconds;
  icu::UnicodeString out;
  format->format(static_cast<UDate>(ms), out);
  return text::toUtf8(out);
}

std::string formatInstant(Date instant, const std::string& zoneId) {
  return InstantFormatter(zoneId).format(instant);
}

}  // namespace mivora::probe
