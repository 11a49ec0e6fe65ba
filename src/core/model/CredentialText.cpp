#include "core/model/CredentialText.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "core/model/SecretCheckWork.h"
#include "core/model/SweepingSearch.h"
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
constexpr std::size_t kLongestSecretName = [] {
  std::size_t longest = 0;
  for (const std::string_view name : kSecretNameEndings) longest = std::max(longest, name.size());
  return longest;
}();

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
  const std::size_t separator = at;
  while (at > 0 && isBlank(text[at - 1])) --at;
  if (at > 0 && isQuote(text[at - 1])) --at;
  const std::size_t end = at;
  const std::size_t stop = at > kLongestKeyName ? at - kLongestKeyName : 0;
  while (at > stop && isNameCharacter(text[at - 1])) --at;
  SecretCheckWork::examined(separator - at + 1);
  if (at > 0 && isNameCharacter(text[at - 1])) return false;  // longer than any setting name
  return namesSecret(text.substr(at, end - at));
}

bool isIdentifierCharacter(char c) { return isAlnum(c) || c == '_' || c == '$'; }

// How many characters of a name of code start the text. Read no further than the first that
// is none, as the checks of a value read it: a value of a million characters is judged by its
// opening when that is no name.
std::size_t identifierRun(std::string_view text) {
  std::size_t run = 0;
  while (run < text.size() && isIdentifierCharacter(text[run])) ++run;
  SecretCheckWork::examined(run + 1);
  return run;
}

// A name of code: identifier characters, not starting with a digit.
bool isIdentifier(std::string_view piece) {
  return !piece.empty() && isIdentifierStart(piece.front()) &&
         identifierRun(piece) == piece.size();
}

// A dotted name ("args.password", "self.config.secret"): identifiers joined by dots.
bool isDottedName(std::string_view value) {
  std::size_t pieces = 0;
  for (std::size_t at = 0;; ++at) {
    if (at == value.size() || !isIdentifierStart(value[at])) return false;
    ++pieces;
    at += identifierRun(value.substr(at));
    if (at == value.size()) return pieces > 1;
    if (value[at] != '.') return false;
  }
}

// A variable named after the setting, in words of letters joined by '_' ("new_password",
// "hashed_api_key").
bool isSettingVariable(std::string_view value) {
  std::size_t run = 0;
  while (run < value.size() && ((value[run] >= 'a' && value[run] <= 'z') || value[run] == '_')) {
    ++run;
  }
  SecretCheckWork::examined(run + 1);
  if (run < value.size() || value.find('_') == std::string_view::npos) return false;
  const std::string letters = compacted(value);
  SecretCheckWork::examined(2 * value.size());
  return std::ranges::any_of(kSecretNameEndings, [&letters](std::string_view name) {
    return letters.find(name) != std::string::npos;
  });
}

// A value that reads another one: a dotted name, a variable named after the setting, or a
// name called or looked into ("getpassword()", "os.environ[\"password\"]", "input()"). `open`
// is where its first '(' or '[' stands, npos without one.
bool isReference(std::string_view value, std::size_t open) {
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

// A value that is the setting's own name again, as a label ("password": "Password:"). Read no
// further than the letters of the longest such name.
bool isSettingName(std::string_view value) {
  std::string letters;
  std::size_t at = 0;
  for (; at < value.size() && letters.size() <= kLongestSecretName; ++at) {
    if (isAlnum(asciiLower(value[at]))) letters += asciiLower(value[at]);
  }
  SecretCheckWork::examined(at);
  return letters.size() <= kLongestSecretName &&
         std::ranges::find(kSecretNameEndings, letters) != kSecretNameEndings.end();
}

// A word that is a secret's value unless it is plainly no value (empty, unset, a switch or a
// type), a placeholder, a reference to another value or the setting's name. `open` is where
// its first '(' or '[' stands, npos without one.
bool isRealWord(std::string_view value, std::size_t open) {
  return !value.empty() && !isPlaceholder(value) &&
         std::ranges::find(kNonSecretValues, value) == kNonSecretValues.end() &&
         !isReference(value, open) && !isSettingName(value);
}

// A value of a secret setting is a secret unless it is plainly no value, a placeholder, a
// reference to another value, the setting's name, or prose or a label.
bool isRealValue(std::string_view value) {
  SecretCheckWork::examined(value.size());
  return isRealWord(value, value.find_first_of("([")) && !isProse(value);
}

// Whether nothing but blanks or a comment follows on the line from `at`.
bool lineEndsAt(std::string_view text, std::size_t at) {
  const std::size_t from = at;
  while (at < text.size() && isBlank(text[at])) ++at;
  SecretCheckWork::examined(at - from + 1);
  if (at == text.size() || isLineEnd(text[at]) || text[at] == '#') return true;
  return text.substr(at).starts_with("//");
}

// What the values of one text's settings share while it is read: settings in one word
// ("a=password=password=…") have bare values running to the same end, so where a word ends,
// what follows it on its line and what closes it are found once for the word.
class SettingValues {
 public:
  explicit SettingValues(std::string_view text)
      : text_(text), wordEnds_(text, " \t\r\n"), openings_(text, "([") {}

  // Where the value after the separator at `at` lies: a non-empty quoted text (inside its
  // quotes), or a single word that ends its line ("password: must be 8 characters long" is
  // prose, not a setting). Nothing when no real value follows.
  std::optional<SecretSpan> after(std::size_t at) {
    const std::size_t separator = at++;
    while (at < text_.size() && isBlank(text_[at])) ++at;
    SecretCheckWork::examined(at - separator);
    if (at == text_.size()) return std::nullopt;
    if (isQuote(text_[at])) return quotedValue(at);
    const std::size_t end = wordEnds_.next(at, text_.size());
    if (at == end) return std::nullopt;
    const WordEnd& word = wordEnd(end);
    if (!word.endsLine || !isRealBareValue(at, word)) return std::nullopt;
    return SecretSpan{at, std::max(at, word.secretEnd)};
  }

 private:
  // What every bare value running to one word's end shares.
  struct WordEnd {
    std::size_t end = std::string_view::npos;
    bool endsLine = false;          // nothing but blanks or a comment follows on the line
    std::size_t withoutClosing = 0;  // before the ',' and '}' ending the word
    std::size_t secretEnd = 0;       // before the ',', '}' and quotes ending the word
  };

  const WordEnd& wordEnd(std::size_t end) {
    if (word_.end == end) return word_;
    word_.end = end;
    word_.endsLine = lineEndsAt(text_, end);
    const auto closes = [](char c) { return c == ',' || c == '}'; };
    word_.withoutClosing = end;
    while (word_.withoutClosing > 0 && closes(text_[word_.withoutClosing - 1])) {
      --word_.withoutClosing;
    }
    word_.secretEnd = end;
    while (word_.secretEnd > 0 &&
           (closes(text_[word_.secretEnd - 1]) || isQuote(text_[word_.secretEnd - 1]))) {
      --word_.secretEnd;
    }
    SecretCheckWork::examined(2 * (end - std::min(word_.withoutClosing, word_.secretEnd)) + 2);
    return word_;
  }

  // A bare value in source code may end a statement ("password = pwd;"); a closing comma or
  // brace of JSON is left out. A bare value is one word: never prose.
  bool isRealBareValue(std::size_t at, const WordEnd& word) {
    if (text_[word.end - 1] == ';') return false;
    const std::size_t end = std::max(at, word.withoutClosing);
    const std::size_t open = openings_.next(at, end);
    return isRealWord(text_.substr(at, end - at),
                      open == end ? std::string_view::npos : open - at);
  }

  std::optional<SecretSpan> quotedValue(std::size_t at) const {
    const char quote = text_[at];
    const std::size_t start = at + 1;
    const std::size_t limit = std::min(text_.size(), start + kLongestQuotedValue);
    for (std::size_t end = start; end < limit && !isLineEnd(text_[end]); ++end) {
      if (text_[end] != quote) continue;
      SecretCheckWork::examined(end - start);
      std::size_t after = end + 1;
      while (after < text_.size() && isBlank(text_[after])) ++after;
      const bool ends = lineEndsAt(text_, after) ||
                        kAfterQuotedValue.find(text_[after]) != std::string_view::npos;
      if (!ends || !isRealValue(text_.substr(start, end - start))) return std::nullopt;
      return SecretSpan{start, end};
    }
    SecretCheckWork::examined(limit - start);
    return std::nullopt;
  }

  std::string_view text_;
  SweepingSearch wordEnds_;
  SweepingSearch openings_;
  WordEnd word_;
};

// Each finder calls `found` with every secret of its shape until `found` answers true, and
// answers whether it did.
template <typename Found>
bool secretSettings(std::string_view text, Found& found) {
  SettingValues values(text);
  for (std::size_t at = SecretCheckWork::searched(text, 0, text.find_first_of("=:"));
       at != std::string_view::npos;
       at = SecretCheckWork::searched(text, at + 1, text.find_first_of("=:", at + 1))) {
    if (!secretNameEndsBefore(text, at)) continue;
    if (const auto value = values.after(at); value && found(*value)) return true;
  }
  return false;
}

// "-----begin rsa private key-----", "-----begin openssh private key-----",
// "-----begin pgp private key block-----", to the end of its closing line (or of the text).
template <typename Found>
bool privateKeyBlocks(std::string_view text, Found& found) {
  constexpr std::string_view kOpening = "-----begin ";
  constexpr std::string_view kClosing = "-----end ";
  constexpr std::size_t kNone = std::string_view::npos;
  // The closing line after the last label and where it ends: every block opened before it
  // shares them.
  std::optional<std::size_t> closing;
  std::size_t blockEnd = text.size();
  for (std::size_t at = SecretCheckWork::searched(text, 0, text.find(kOpening)); at != kNone;
       at = SecretCheckWork::searched(text, at + 1, text.find(kOpening, at + 1))) {
    const std::size_t labelStart = at + kOpening.size();
    const std::string_view label = text.substr(labelStart, kLongestKeyLabel);
    SecretCheckWork::examined(label.size());
    const std::size_t close = label.find("-----");
    if (close == kNone) continue;
    const std::string_view words = label.substr(0, close);
    if (words.find_first_of("\r\n") != kNone) continue;
    if (!words.ends_with("private key") && !words.ends_with("private key block")) continue;
    if (!closing || (*closing != kNone && *closing < labelStart)) {
      closing = SecretCheckWork::searched(text, labelStart, text.find(kClosing, labelStart));
      std::size_t dashes = kNone;
      if (*closing != kNone) {
        const std::size_t from = *closing + kClosing.size();
        dashes = SecretCheckWork::searched(text, from, text.find("-----", from));
      }
      blockEnd = dashes == kNone ? text.size() : dashes + 5;
    }
    if (found(SecretSpan{at, blockEnd})) return true;
  }
  return false;
}

template <typename Found>
bool eachSecret(std::string_view text, Found found) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), asciiLower);
  SecretCheckWork::examined(lower.size());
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
