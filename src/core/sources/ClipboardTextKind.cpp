#include "core/sources/ClipboardTextKind.h"

#include <array>
#include <regex>
#include <string>
#include <vector>

#include "core/runtime/Text.h"

namespace mivora::ClipboardTextKind {
namespace {

// Longer copies are read only this far: a kind shows in its opening.
constexpr std::size_t kReadBytes = 2048;
// A line of more than this is no path, number or telephone number.
constexpr std::size_t kShortLine = 200;

constexpr std::string_view kLinkWords = "link url web address website";
constexpr std::string_view kEmailWords = "email address";
constexpr std::string_view kPhoneWords = "phone number telephone";
constexpr std::string_view kPostalWords = "postal address street";
constexpr std::string_view kPathWords = "path folder file";
constexpr std::string_view kNumberWords = "number";
constexpr std::string_view kCodeWords = "code command snippet";

constexpr auto kSyntax = std::regex::ECMAScript | std::regex::optimize;
constexpr auto kCaseless = kSyntax | std::regex::icase;

bool holds(std::string_view text, const std::regex& pattern) {
  return std::regex_search(text.begin(), text.end(), pattern);
}

bool isWhole(std::string_view text, const std::regex& pattern) {
  return std::regex_match(text.begin(), text.end(), pattern);
}

bool holdsLink(std::string_view text) {
  static const std::regex link(R"((^|\s)(https?://|ftp://|www\.)[^\s/$.?#][^\s]*)", kCaseless);
  return holds(text, link);
}

bool holdsEmailAddress(std::string_view text) {
  static const std::regex email(R"([A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,})",
                                kSyntax);
  return holds(text, email);
}

std::size_t digitCount(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += c >= '0' && c <= '9' ? 1 : 0;
  return count;
}

// "+49 30 1234 5678", "(555) 123-4567", "030/123456": digits with the marks dialling allows,
// seven to fifteen digits, and not a date.
bool isPhoneNumber(std::string_view line) {
  static const std::regex phone(R"(\+?[0-9(][0-9 ()./-]*[0-9])", kSyntax);
  static const std::regex date(R"(\d{1,4}[-./]\d{1,2}[-./]\d{1,4})", kSyntax);
  static const std::regex decimal(R"([0-9]+[.,][0-9]+)", kSyntax);
  const std::size_t digits = digitCount(line);
  return digits >= 7 && digits <= 15 && isWhole(line, phone) && !isWhole(line, date) &&
         !isWhole(line, decimal);
}

// "1874.25", "-3", "1,250,000", "€12.50", "45 %".
bool isNumber(std::string_view line) {
  static const std::regex number(R"([-+]?(\$|€|£|¥)?\s?[0-9]+([ ,.'][0-9]{3})*([.,][0-9]+)?\s?%?)",
                                 kSyntax);
  return isWhole(line, number);
}

bool isPath(std::string_view line) {
  static const std::regex path(R"((file://|~/|\./|\.\./|/)[^\s<>|]*(\s[^\s<>|/]+)*(/[^\s<>|]*)*)",
                               kSyntax);
  return line.size() > 1 && isWhole(line, path);
}

// A house number and a street word ("221B Baker Street", "12 Elm Ave"), or a street word and
// a house number ("Hauptstraße 5").
bool holdsPostalAddress(std::string_view text) {
  static const std::regex numberFirst(
      R"(\b\d+[a-z]?\s+([a-z'.-]+\s+){0,4}(street|st|avenue|ave|road|rd|lane|ln|boulevard|blvd|drive|dr|way|court|ct|place|pl|square|sq|terrace|close|crescent|highway|hwy|parkway|pkwy)\b)",
      kCaseless);
  static const std::regex streetFirst(
      R"(([a-zäöüß-]+(straße|strasse|str\.|weg|allee|platz|gasse)|rue|via|calle)\s+\d+)",
      kCaseless);
  return holds(text, numberFirst) || holds(text, streetFirst);
}

// A shell command ("git log …", "$ make"), or code by its marks ("#include", "def f(",
// "x => y", a line ending in ";" or "{").
bool holdsCode(std::string_view text) {
  static const std::regex command(
      R"(^\s*(\$\s+|sudo|git|cd|ls|docker|podman|npm|npx|yarn|pip|pip3|python3?|make|cmake|curl|wget|ssh|scp|rsync|apt|apt-get|dnf|cargo|go|kubectl|grep|find|tar|cp|mv|rm|mkdir|chmod|chown|echo|export|systemctl|journalctl|ffmpeg|node)\s+\S)",
      kSyntax);
  static const std::regex code(
      R"((^|\n)\s*(#include|import |from \S+ import|def |class \S+[:({]|function |const |let |var |return |public |private |fn |package )|=>|::|&&|\|\||[;{]\s*($|\n)|\)\s*\{)",
      kSyntax);
  return holds(text, command) || holds(text, code);
}

}  // namespace

std::string words(std::string_view content) {
  const std::string text = text::trimmedWhitespace(content.substr(0, kReadBytes));
  const bool oneShortLine = text.size() <= kShortLine && text.find('\n') == std::string_view::npos;
  std::vector<std::string_view> kinds;
  if (holdsLink(text)) kinds.push_back(kLinkWords);
  if (holdsEmailAddress(text)) kinds.push_back(kEmailWords);
  if (oneShortLine && isPhoneNumber(text)) {
    kinds.push_back(kPhoneWords);
  } else if (oneShortLine && isNumber(text)) {
    kinds.push_back(kNumberWords);
  }
  if (oneShortLine && kinds.empty() && isPath(text)) kinds.push_back(kPathWords);
  if (holdsPostalAddress(text)) kinds.push_back(kPostalWords);
  if (kinds.empty() && holdsCode(text)) kinds.push_back(kCodeWords);
  std::string joined;
  for (const std::string_view kind : kinds) {
    if (!joined.empty()) joined += ' ';
    joined += kind;
  }
  return joined;
}

}  // namespace mivora::ClipboardTextKind
