#include "core/model/CredentialText.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "core/model/TokenShapes.h"

namespace mivora::CredentialText {
namespace {

// How far the scan looks around one candidate: the name before a separator, a quoted value,
// and the words of a key block's label.
constexpr std::size_t kLongestKeyName = 64;
constexpr std::size_t kLongestQuotedValue = 256;
constexpr std::size_t kLongestKeyLabel = 48;

// The ends of setting names whose value is a secret, with '_', '-' and '.' left out
// ("DB_PASSWORD", "client-secret", "aws_secret_access_key", "apiKey").
constexpr std::array<std::string_view, 10> kSecretNameEndings = {
    "password",  "passwd", "passphrase", "secret",      "secretkey",
    "accesskey", "apikey", "accesstoken", "authtoken", "apitoken"};

// Values that stand for no secret: unset, a boolean switch, a declared type, or a template
// to fill in.
constexpr std::array<std::string_view, 11> kNonSecretValues = {
    "null", "none", "nil", "true", "false", "yes", "no", "string", "str", "text", "bytes"};
constexpr std::string_view kPlaceholderStarts = "<$%{*[";
// What ends a sentence: a value of several words ending so is a label ("Forgot it?").
constexpr std::string_view kSentenceEnds = ".?!:";
// What may follow a quoted value on its line: a separator of the next entry or a closing
// bracket ("label=\"password:\", x" is no setting).
constexpr std::string_view kAfterQuotedValue = ",;})]";

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool isNameCharacter(char c) { return isAlnum(c) || c == '_' || c == '-' || c == '.'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
bool isQuote(char c) { return c == '"' || c == '\''; }

bool isIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || c == '_' || c == '$'; }

// The letters and digits of a name or value, lower case, without separators.
std::string compacted(std::string_view text) {
  std::string letters;
  for (const char c : text) {
    if (isAlnum(asciiLower(c))) letters += asciiLower(c);
  }
  return letters;
}

// Whether a secret-naming setting ends right before `at` (quotes and blanks skipped).
bool secretNameEndsBefore(std::string_view text, std::size_t at) {
  while (at > 0 && isBlank(text[at - 1])) --at;
  if (at > 0 && isQuote(text[at - 1])) --at;
  const std::size_t end = at;
  const std::size_t stop = at > kLongestKeyName ? at - kLongestKeyName : 0;
  while (at > stop && isNameCharacter(text[at - 1])) --at;
  if (at > 0 && isNameCharacter(text[at - 1])) return false;  // longer than any setting name
  return namesSecret(text.substr(at, end - at));
}

// A name of code: identifier characters, not starting with a digit.
bool isIdentifier(std::string_view piece) {
  return !piece.empty() && isIdentifierStart(piece.front()) &&
         std::ranges::all_of(piece, [](char c) { return isAlnum(c) || c == '_' || c == '$'; });
}

// A dotted name ("args.password", "self.config.secret"): identifiers joined by dots.
bool isDottedName(std::string_view value) {
  std::size_t pieces = 0;
  for (std::size_t at = 0; at <= value.size(); ++pieces) {
    const std::size_t dot = std::min(value.find('.', at), value.size());
    if (!isIdentifier(value.substr(at, dot - at))) return false;
    at = dot + 1;
  }
  return pieces > 1;
}

// A variable named after the setting, in words of letters joined by '_' ("new_password",
// "hashed_api_key").
bool isSettingVariable(std::string_view value) {
  if (value.find('_') == std::string_view::npos ||
      !std::ranges::all_of(value, [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; })) {
    return false;
  }
  const std::string letters = compacted(value);
  return std::ranges::any_of(kSecretNameEndings, [&letters](std::string_view name) {
    return letters.find(name) != std::string::npos;
  });
}

// A value that reads another one: a dotted name, a variable named after the setting, or a
// name called or looked into ("getpassword()", "os.environ[\"password\"]", "input()").
bool isReference(std::string_view value) {
  const std::size_t open = value.find_first_of("([");
  if (open == std::string_view::npos) return isDottedName(value) || isSettingVariable(value);
  const std::string_view name = value.substr(0, open);
  return isIdentifier(name) || isDottedName(name);
}

// Several words that name a setting or end a sentence: a label or prose, as the translations
// of a login form ("password": "Forgot your password?"); other words are a passphrase.
bool isProse(std::string_view value) {
  if (value.find_first_of(" \t") == std::string_view::npos) return false;
  const bool namesSetting = std::ranges::any_of(kSecretNameEndings, [value](std::string_view name) {
    return value.find(name) != std::string_view::npos;
  });
  return namesSetting || kSentenceEnds.find(value.back()) != std::string_view::npos;
}

// A value that is the setting's own name again, as a label ("password": "Password:").
bool isSettingName(std::string_view value) {
  const std::string letters = compacted(value);
  return std::ranges::find(kSecretNameEndings, letters) != kSecretNameEndings.end();
}

// A value of a secret setting is a secret unless it is plainly no value (empty, unset, a
// switch or a type), a placeholder, a reference to another value, prose or a label.
bool isRealValue(std::string_view value) {
  return !value.empty() && !isPlaceholder(value) &&
         std::ranges::find(kNonSecretValues, value) == kNonSecretValues.end() &&
         !isReference(value) && !isProse(value) && !isSettingName(value);
}

// A bare value in source code may end a statement ("password = pwd;"); a closing comma or
// brace of JSON is left out.
bool isRealBareValue(std::string_view value) {
  if (value.ends_with(';')) return false;
  while (value.ends_with(',') || value.ends_with('}')) value.remove_suffix(1);
  return isRealValue(value);
}

// Whether nothing but blanks or a comment follows on the line from `at`.
bool lineEndsAt(std::string_view text, std::size_t at) {
  while (at < text.size() && isBlank(text[at])) ++at;
  if (at == text.size() || isLineEnd(text[at]) || text[at] == '#') return true;
  return text.substr(at).starts_with("//");
}

// Where the value after the separator at `at` lies: a non-empty quoted text (inside its
// quotes), or a single word that ends its line ("password: must be 8 characters long" is
// prose, not a setting). Nothing when no real value follows.
std::optional<SecretSpan> valueAfter(std::string_view text, std::size_t at) {
  ++at;
  while (at < text.size() && isBlank(text[at])) ++at;
  if (at == text.size()) return std::nullopt;
  if (isQuote(text[at])) {
    const char quote = text[at];
    const std::size_t start = at + 1;
    const std::size_t limit = std::min(text.size(), start + kLongestQuotedValue);
    for (std::size_t end = start; end < limit && !isLineEnd(text[end]); ++end) {
      if (text[end] != quote) continue;
      std::size_t after = end + 1;
      while (after < text.size() && isBlank(text[after])) ++after;
      const bool ends = lineEndsAt(text, after) ||
                        kAfterQuotedValue.find(text[after]) != std::string_view::npos;
      if (!ends || !isRealValue(text.substr(start, end - start))) return std::nullopt;
      return SecretSpan{start, end};
    }
    return std::nullopt;
  }
  std::size_t end = at;
  while (end < text.size() && !isBlank(text[end]) && !isLineEnd(text[end])) ++end;
  if (!isRealBareValue(text.substr(at, end - at)) || !lineEndsAt(text, end)) return std::nullopt;
  std::size_t valueEnd = end;
  // The secret itself: without a closing comma, brace or quote of what holds it.
  while (valueEnd > at && (text[valueEnd - 1] == ',' || text[valueEnd - 1] == '}' ||
                           isQuote(text[valueEnd - 1]))) {
    --valueEnd;
  }
  return SecretSpan{at, valueEnd};
}

// Each finder calls `found` with every secret of its shape until `found` answers true, and
// answers whether it did.
template <typename Found>
bool secretSettings(std::string_view text, Found& found) {
  for (std::size_t at = text.find_first_of("=:"); at != std::string_view::npos;
       at = text.find_first_of("=:", at + 1)) {
    if (!secretNameEndsBefore(text, at)) continue;
    if (const auto value = valueAfter(text, at); value && found(*value)) return true;
  }
  return false;
}

// "-----begin rsa private key-----", "-----begin openssh private key-----",
// "-----begin pgp private key block-----", to the end of its closing line (or of the text).
template <typename Found>
bool privateKeyBlocks(std::string_view text, Found& found) {
  constexpr std::string_view kOpening = "-----begin ";
  constexpr std::string_view kClosing = "-----end ";
  for (std::size_t at = text.find(kOpening); at != std::string_view::npos;
       at = text.find(kOpening, at + 1)) {
    const std::size_t labelStart = at + kOpening.size();
    const std::string_view label = text.substr(labelStart, kLongestKeyLabel);
    const std::size_t close = label.find("-----");
    if (close == std::string_view::npos) continue;
    const std::string_view words = label.substr(0, close);
    if (words.find_first_of("\r\n") != std::string_view::npos) continue;
    if (!words.ends_with("private key") && !words.ends_with("private key block")) continue;
    std::size_t end = text.find(kClosing, labelStart);
    if (end != std::string_view::npos) end = text.find("-----", end + kClosing.size());
    end = end == std::string_view::npos ? text.size() : end + 5;
    if (found(SecretSpan{at, end})) return true;
  }
  return false;
}

template <typename Found>
bool eachSecret(std::string_view text, Found found) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), asciiLower);
  if (privateKeyBlocks(lower, found)) return true;
  const auto foundToken = [&found](TokenShapes::TokenSpan token) {
    return found(SecretSpan{token.begin, token.end});
  };
  if (TokenShapes::eachToken(lower, foundToken)) return true;
  return secretSettings(lower, found);
}

}  // namespace

bool namesSecret(std::string_view name) {
  const std::string letters = compacted(name);
  return std::ranges::any_of(kSecretNameEndings, [&letters](std::string_view ending) {
    return letters.ends_with(ending);
  });
}

bool isPlaceholder(std::string_view value) {
  return !value.empty() && kPlaceholderStarts.find(value.front()) != std::string_view::npos;
}

bool holdsCredential(std::string_view text) {
  return eachSecret(text, [](const SecretSpan&) { return true; });
}

std::vector<SecretSpan> secretSpans(std::string_view text) {
  std::vector<SecretSpan> spans;
  eachSecret(text, [&spans](const SecretSpan& span) {
    spans.push_back(span);
    return false;
  });
  return spans;
}

}  // namespace mivora::CredentialText
