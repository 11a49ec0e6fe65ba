#include "core/sources/Calculator.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "core/runtime/IcuText.h"
#include "core/runtime/Text.h"

namespace mivora {
namespace {

// Words that say "compute this" in front of an expression; the first that matches goes.
constexpr std::array<std::string_view, 4> kPrefixes = {"calculate ", "calc ", "= ", "="};

// A question put in words ("what's 12 times 9?"): its opening and its question mark go.
constexpr std::array<std::string_view, 3> kQuestionOpenings = {"what is ", "what's ",
                                                               "what\u2019s "};

struct Rewrite {
  std::string_view from;
  std::string_view to;
};

// Applied in this order, so "20 percent of 50" becomes "20% of 50" and then "20%*50". The
// operators said in words stand between spaces, so words that merely hold them stay as they are.
constexpr std::array<Rewrite, 15> kRewrites = {{
    {" percent of ", "% of "},
    {"% of ", "%*"},
    {"percent", "%"},
    {",", ""},
    {"×", "*"},
    {"÷", "/"},
    {" multiplied by ", "*"},
    {" times ", "*"},
    {" divided by ", "/"},
    {" over ", "/"},
    {" plus ", "+"},
    {" minus ", "-"},
    {" to the power of ", "^"},
    {" squared", "^2"},
    {" cubed", "^3"},
}};

// Without one of these (or a leading "sqrt") a text with digits is a search, not a sum.
constexpr std::string_view kOperatorCharacters = "+-*/^%x(";

constexpr double kPercent = 100;
constexpr int kMaxFractionDigits = 6;
// Whole numbers below this print as plain digits; above it a double no longer holds every
// whole number exactly, and the number formatter writes them.
constexpr double kPlainWholeNumberLimit = 1e15;

// Only ASCII letters are lowered: every character an expression may hold is ASCII, and a text
// with any other letter has no answer either way.
std::string asciiLowercased(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

void dropPrefix(std::string& text) {
  for (std::string_view prefix : kPrefixes) {
    if (text.starts_with(prefix)) {
      text.erase(0, prefix.size());
      return;
    }
  }
  for (std::string_view opening : kQuestionOpenings) {
    if (text.starts_with(opening)) {
      text.erase(0, opening.size());
      while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
      if (text.ends_with('?')) text.pop_back();
      return;
    }
  }
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The gate before parsing: a digit, and an operator or a leading "sqrt". The text is ASCII
// here, so its digits are all its number characters.
bool looksLikeCalculation(std::string_view text) {
  const bool hasDigit = std::ranges::any_of(text, isDigit);
  const bool hasOperator = text.find_first_of(kOperatorCharacters) != std::string_view::npos;
  return hasDigit && (hasOperator || text.starts_with("sqrt"));
}

std::string withoutSpaces(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (c != ' ') compact.push_back(c);
  }
  return compact;
}

// The recursive descent over the compact ASCII expression. Each step consumes characters and
// yields a number, or fails; one failure fails the whole expression.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // The value of the whole text; nothing when it is no expression or characters remain.
  std::optional<double> parseAll() {
    const std::optional<double> value = parseExpression();
    if (!value || index_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  // One level deeper for the life of the object: a group, a negation or an exponent.
  class Nesting {
   public:
    explicit Nesting(int& depth) : depth_(depth) { ++depth_; }
    ~Nesting() { --depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    bool tooDeep() const { return depth_ > Calculator::kMaxNesting; }

   private:
    int& depth_;
  };

  std::optional<double> parseExpression() {
    std::optional<double> value = parseTerm();
    while (value) {
      if (consume('+')) {
        const std::optional<double> term = parseTerm();
        value = term ? std::optional(*value + *term) : std::nullopt;
      } else if (consume('-')) {
        const std::optional<double> term = parseTerm();
        value = term ? std::optional(*value - *term) : std::nullopt;
      } else {
        break;
      }
    }
    return value;
  }

  std::optional<double> parseTerm() {
    std::optional<double> value = parseUnary();
    while (value) {
      if (consume('*') || consume('x')) {
        const std::optional<double> factor = parseUnary();
        value = factor ? std::optional(*value * *factor) : std::nullopt;
      } else if (consume('/')) {
        const std::optional<double> divisor = parseUnary();
        value = divisor && *divisor != 0 ? std::optional(*value / *divisor) : std::nullopt;
      } else {
        break;
      }
    }
    return value;
  }

  std::optional<double> parseUnary() {
    if (consume('-')) {
      const Nesting nesting(depth_);
      if (nesting.tooDeep()) return std::nullopt;
      const std::optional<double> operand = parseUnary();
      return operand ? std::optional(-*operand) : std::nullopt;
    }
    const std::optional<double> base = parsePrimary();
    if (!base || !consume('^')) return base;
    const Nesting nesting(depth_);
    if (nesting.tooDeep()) return std::nullopt;
    const std::optional<double> exponent = parseUnary();
    return exponent ? std::optional(std::pow(*base, *exponent)) : std::nullopt;
  }

  std::optional<double> parsePrimary() {
    std::optional<double> value;
    if (consume('(')) {
      value = parseGroup();
    } else if (consume("sqrt(")) {
      value = parseGroup();
      value = value && *value >= 0 ? std::optional(std::sqrt(*value)) : std::nullopt;
    } else {
      value = parseNumber();
    }
    return value ? std::optional(applyPercent(*value)) : std::nullopt;
  }

  // The expression after an opening parenthesis, and its closing one.
  std::optional<double> parseGroup() {
    const Nesting nesting(depth_);
    if (nesting.tooDeep()) return std::nullopt;
    const std::optional<double> value = parseExpression();
    return value && consume(')') ? value : std::nullopt;
  }

  // The longest run of digits and points, read whole as a C-locale decimal: "." alone, two
  // points and a number too large for a double fail; "5." and ".5" read.
  std::optional<double> parseNumber() {
    const std::size_t start = index_;
    while (index_ < text_.size() && (isDigit(text_[index_]) || text_[index_] == '.')) ++index_;
    const char* first = text_.data() + start;
    const char* last = text_.data() + index_;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (first == last || error != std::errc() || end != last) return std::nullopt;
    return value;
  }

  double applyPercent(double value) { return consume('%') ? value / kPercent : value; }

  bool consume(char expected) {
    if (index_ >= text_.size() || text_[index_] != expected) return false;
    ++index_;
    return true;
  }

  bool consume(std::string_view expected) {
    if (!text_.substr(index_).starts_with(expected)) return false;
    index_ += expected.size();
    return true;
  }

  std::string_view text_;
  std::size_t index_ = 0;
  int depth_ = 0;
};

// ICU's formatter costs far more to make than to use and does not change once made: each
// thread keeps the one of the locale it last formatted in and makes another when the user's
// locale changes.
const icu::number::LocalizedNumberFormatter& decimalFormatter() {
  struct Cached {
    std::string localeName;
    std::optional<icu::number::LocalizedNumberFormatter> formatter;
  };
  thread_local Cached cached;
  const icu::Locale& locale = icu::Locale::getDefault();
  if (!cached.formatter || cached.localeName != locale.getName()) {
    cached.formatter = icu::number::NumberFormatter::withLocale(locale)
                           .precision(icu::number::Precision::maxFraction(kMaxFractionDigits))
                           .grouping(UNUM_GROUPING_OFF);
    cached.localeName = locale.getName();
  }
  return *cached.formatter;
}

std::string plainText(double value) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

}  // namespace

std::optional<Calculator::Evaluation> Calculator::evaluate(std::string_view query) {
  if (query.size() > kMaxQueryBytes) return std::nullopt;
  const std::string_view typed = text::trimmedSpacesAndTabs(query);
  std::string rewritten = asciiLowercased(typed);
  dropPrefix(rewritten);
  for (const Rewrite& rewrite : kRewrites) replaceAll(rewritten, rewrite.from, rewrite.to);
  // Any character left outside ASCII (another script's digit, a letter, a line break) is
  // nothing the grammar reads, so such a text has no answer whatever its gate says.
  const std::string_view expression = text::trimmedSpacesAndTabs(rewritten);
  if (!text::isAscii(expression) || !looksLikeCalculation(expression)) return std::nullopt;
  const std::optional<double> value = Parser(withoutSpaces(expression)).parseAll();
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return Evaluation{.expression = std::string(typed), .value = *value};
}

std::string Calculator::format(double value) {
  const double whole = std::round(value);  // halves away from zero
  if (whole == value && std::abs(value) < kPlainWholeNumberLimit) {
    return std::to_string(static_cast<std::int64_t>(whole));  // -0 becomes 0
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::number::FormattedNumber formatted = decimalFormatter().formatDouble(value, status);
  const icu::UnicodeString& display = formatted.toTempString(status);
  if (U_FAILURE(status) || display.isEmpty()) return plainText(value);
  return text::toUtf8(display);
}

}  // namespace mivora
