#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <array>
#include <chrono>
#include <memory>

#include "core/model/mail/MailText.h"
#include "core/runtime/ClockRange.h"
#include "core/runtime/IcuText.h"

namespace mivora::MailText {
namespace {

// The forms of RFC 5322 dates met in practice, tried in this order.
constexpr std::array<const char*, 5> kDatePatterns = {
    "EEE, d MMM yyyy HH:mm:ss Z",
    "d MMM yyyy HH:mm:ss Z",
    "EEE, d MMM yyyy HH:mm Z",
    "EEE, dd MMM yyyy HH:mm:ss zzz",
    "EEE d MMM yyyy HH:mm:ss Z",
};
constexpr std::string_view kBlanks = " \t\r\n\v\f";

using Formatters = std::array<std::unique_ptr<icu::SimpleDateFormat>, kDatePatterns.size()>;

// ICU formatters may not parse from two threads at once, so every thread makes its own, once.
const Formatters& threadFormatters() {
  thread_local const Formatters formatters = [] {
    Formatters made;
    const icu::Locale posix("en_US_POSIX");
    for (std::size_t i = 0; i < kDatePatterns.size(); ++i) {
      UErrorCode status = U_ZERO_ERROR;
      auto format = std::make_unique<icu::SimpleDateFormat>(
          icu::UnicodeString::fromUTF8(kDatePatterns[i]), posix, status);
      if (U_FAILURE(status)) continue;
      format->setLenient(false);
      made[i] = std::move(format);
    }
    return made;
  }();
  return formatters;
}

std::string_view trimmedBlanks(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

// Without a final comment such as "(UTC)" or "(Pacific Standard Time)".
std::string_view withoutTrailingComment(std::string_view text) {
  const std::string_view trimmed = trimmedBlanks(text);
  if (trimmed.empty() || trimmed.back() != ')') return text;
  const std::string_view inner = trimmed.substr(0, trimmed.size() - 1);
  const std::size_t open = inner.rfind('(');
  if (open == std::string_view::npos || inner.find(')', open) != std::string_view::npos) {
    return text;
  }
  return inner.substr(0, open);
}

}  // namespace

std::optional<Date> parseDate(std::string_view raw) {
  const std::string_view value = trimmedBlanks(withoutTrailingComment(raw));
  if (value.empty()) return std::nullopt;
  const icu::UnicodeString text = text::toUnicode(value);
  for (const auto& format : threadFormatters()) {
    if (!format) continue;
    icu::ParsePosition position(0);
    const UDate parsed = format->parse(text, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != text.length()) continue;
    // A year the clock cannot hold (before 1677, after 2262) is no readable date.
    if (!clockHolds(parsed / 1000)) return std::nullopt;
    return Date(std::chrono::duration_cast<Date::duration>(
        std::chrono::duration<double, std::milli>(parsed)));
  }
  return std::nullopt;
}

}  // namespace mivora::MailText
