#include "core/model/SecretMasker.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/model/CredentialText.h"
#include "core/model/SecretCheckWork.h"
#include "core/model/SweepingSearch.h"
#include "core/model/TokenShapes.h"

namespace mivora::SecretMasker {
namespace {

using CredentialText::SecretSpan;
using Spans = std::vector<SecretSpan>;

// Beyond the settings of files (`CredentialText::namesSecret`), the ends of names of variables
// and options whose value is a secret, with '_', '-' and '.' left out ("GITHUB_TOKEN",
// "--private-key").
constexpr std::array<std::string_view, 2> kCommandSecretNameEndings = {"token", "privatekey"};
// Names whose value is a secret when it is a token: ending in a key ("MAILGUN_KEY",
// "--master-key"), a last piece "pat" ("GITLAB_PAT") or a piece "secret" ("SECRET_KEY_BASE").
constexpr std::string_view kKeyNameEnding = "key";
constexpr std::string_view kTokenNameLastPiece = "pat";
constexpr std::string_view kTokenNamePiece = "secret";
// The fewest characters of a token a key-like name holds; shorter values are names or words.
constexpr std::size_t kShortestToken = 16;
// "Authorization: <scheme> <credentials>"; the credentials of a known scheme run to the end of
// the header, and a single token without a scheme is the credentials.
constexpr std::array<std::string_view, 2> kAuthorizationHeaders = {"authorization",
                                                                   "proxy-authorization"};
constexpr std::array<std::string_view, 8> kAuthorizationSchemes = {
    "bearer", "basic", "token", "digest", "negotiate", "ntlm", "apikey", "aws4-hmac-sha256"};

// Query keys that carry a secret whole, and the last pieces of keys ("oauth_token",
// "X-Amz-Signature") that do.
constexpr std::array<std::string_view, 9> kTokenKeys = {
    "apikey", "pass", "sid", "jwt", "otp", "ticket", "sessionid", "privatekey", "clientsecret"};
constexpr std::array<std::string_view, 13> kTokenKeyPieces = {
    "token",     "key",  "password", "passwd",     "pwd",         "secret", "sig",
    "signature", "code", "auth",     "credential", "credentials", "session"};
// The ends of keys, also with their '_', '-' and '.' left out ("session_id", "JSESSIONID").
constexpr std::array<std::string_view, 5> kTokenKeyEndings = {"token", "secret", "password",
                                                              "sessionid", "sessid"};

template <std::size_t N>
constexpr std::size_t longestOf(const std::array<std::string_view, N>& table) {
  std::size_t longest = 0;
  for (const std::string_view word : table) longest = std::max(longest, word.size());
  return longest;
}
// How much of a key its judgement reads: the letters of a whole key of the table, its last
// piece, the letters of its end. A longer key is judged by its end alone.
constexpr std::size_t kLongestTokenKey = longestOf(kTokenKeys);
constexpr std::size_t kLongestTokenKeyPiece = longestOf(kTokenKeyPieces);
constexpr std::size_t kLongestTokenKeyEnding = longestOf(kTokenKeyEndings);

// Programs whose `-p` takes a password: attached (mysql's `-psecret`), or as the next word too.
constexpr std::array<std::string_view, 8> kMysqlPrograms = {
    "mysql",      "mysqldump",  "mysqladmin", "mysqlimport",
    "mysqlcheck", "mysqlshow",  "mariadb",    "mariadb-dump"};
constexpr std::array<std::string_view, 6> kLoginPrograms = {"docker", "podman", "buildah",
                                                            "skopeo", "nerdctl", "helm"};
constexpr std::array<std::string_view, 6> kCommandSeparators = {";", "&&", "||", "|", "&", "(" };
// openssl's options whose value names where a password comes from; "pass:<password>" is the
// password itself ("env:NAME", "file:path", "fd:3", "stdin" are not).
constexpr std::array<std::string_view, 4> kOpensslPasswordOptions = {"-pass", "-passin",
                                                                     "-passout", "-password"};
constexpr std::string_view kOpensslLiteralPassword = "pass:";
// Programs and builtins whose arguments are assignments: a quoted one holding blanks is one
// value ("env 'DB_PASSWORD=s3 cr3t' ./app"), where elsewhere it is a command
// ("sh -c 'PGPASSWORD=x psql'").
constexpr std::array<std::string_view, 6> kAssigningPrograms = {"env",   "export",   "declare",
                                                                "local", "readonly", "typeset"};
// How many levels of quoted commands are read ("ssh a \"ssh b 'mysql -p…'\"" is two); a
// deeper one is left as it is, which bounds the work on any text.
constexpr int kDeepestQuotedCommand = 3;

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isQuote(char c) { return c == '"' || c == '\''; }
bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}
bool isSeparator(char c) { return c == '_' || c == '-' || c == '.'; }

std::string lowered(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), asciiLower);
  return lower;
}

template <std::size_t N>
bool among(const std::array<std::string_view, N>& table, std::string_view word) {
  return std::ranges::find(table, word) != table.end();
}

// The name without its separators '_', '-' and '.'.
std::string withoutSeparators(std::string_view name) {
  std::string letters;
  for (const char c : name) {
    if (c != '_' && c != '-' && c != '.') letters += c;
  }
  return letters;
}

// What a variable's, option's or header's name (lower case) tells of its value.
enum class NamedValue {
  plain,
  secret,  // any literal value
  token,   // a value that is a token
};

bool hasPiece(std::string_view name, std::string_view wanted, bool lastOnly) {
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = std::min(name.find_first_of("_-.", begin), name.size());
    const std::string_view piece = name.substr(begin, end - begin);
    if (piece == wanted && (!lastOnly || end == name.size())) return true;
    if (end == name.size()) return false;
    begin = end + 1;
  }
}

NamedValue namedValue(std::string_view name) {
  const std::string letters = withoutSeparators(name);
  const auto endsWith = [&letters](std::string_view ending) { return letters.ends_with(ending); };
  if (CredentialText::namesSecret(name) ||
      std::ranges::any_of(kCommandSecretNameEndings, endsWith)) {
    return NamedValue::secret;
  }
  if (endsWith(kKeyNameEnding) || hasPiece(name, kTokenNameLastPiece, true) ||
      hasPiece(name, kTokenNamePiece, false)) {
    return NamedValue::token;
  }
  return NamedValue::plain;
}

// A word of a command line: from its first to past its last byte, quotes included.
struct Word {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Whether a quoted text starts at `at`: a quote, or bash's "$'" (ANSI-C quoting).
bool opensQuote(std::string_view lower, std::size_t at, std::size_t end) {
  return isQuote(lower[at]) || (lower[at] == '$' && at + 1 < end && lower[at + 1] == '\'');
}

// Past the quoted text that starts at `at`: past its closing quote, or `end`. A backslash
// escapes the next character in double quotes and in "$'…'" ("$'it\'s'").
std::size_t pastQuoted(std::string_view lower, std::size_t at, std::size_t end) {
  const bool ansiC = lower[at] == '$';
  if (ansiC) ++at;
  const char quote = lower[at];
  const bool escapes = ansiC || quote == '"';
  for (++at; at < end; ++at) {
    if (escapes && lower[at] == '\\') {
      ++at;
    } else if (lower[at] == quote) {
      return at + 1;
    }
  }
  return end;
}

// The words of one simple command of a command line, read one at a time from where it starts:
// split at blanks outside quotes and not escaped by a backslash, and ended by a command
// separator (";", "&&", "|", …, not a word of it) or a word ending in ';' (its last word). A
// simple command is read again for each thing looked for in it, so that no table of the words
// of a large text is ever made.
class SimpleCommand {
 public:
  SimpleCommand(std::string_view lower, std::size_t from, std::size_t end)
      : lower_(lower), at_(from), end_(end) {}

  // Its next word; nothing past its last.
  std::optional<Word> next() {
    if (ended_) return std::nullopt;
    const std::size_t from = at_;
    while (at_ < end_ && isBlank(lower_[at_])) ++at_;
    const std::size_t begin = at_;
    while (at_ < end_ && !isBlank(lower_[at_])) {
      if (lower_[at_] == '\\') {
        at_ = std::min(at_ + 2, end_);
      } else {
        at_ = opensQuote(lower_, at_, end_) ? pastQuoted(lower_, at_, end_) : at_ + 1;
      }
    }
    SecretCheckWork::examined(at_ - from);
    const std::string_view word = lower_.substr(begin, at_ - begin);
    if (word.empty() || among(kCommandSeparators, word)) {
      ended_ = true;
      return std::nullopt;
    }
    if (word.ends_with(';') && word.size() > 1) {
      ended_ = true;
      return Word{begin, at_ - 1};
    }
    return Word{begin, at_};
  }

  // Where the next simple command starts, once `next` has answered nothing.
  std::size_t after() const { return at_; }

 private:
  std::string_view lower_;
  std::size_t at_;
  std::size_t end_;
  bool ended_ = false;
};

// The word's bytes without surrounding quotes ('…', "…" or $'…').
SecretSpan unquoted(std::string_view lower, SecretSpan span) {
  const std::size_t size = span.end - span.begin;
  if (size >= 3 && lower[span.begin] == '$' && lower[span.begin + 1] == '\'' &&
      lower[span.end - 1] == '\'') {
    return {span.begin + 2, span.end - 1};
  }
  if (size >= 2 && isQuote(lower[span.begin]) && lower[span.end - 1] == lower[span.begin]) {
    return {span.begin + 1, span.end - 1};
  }
  return span;
}

std::string_view textOf(std::string_view lower, SecretSpan span) {
  return lower.substr(span.begin, span.end - span.begin);
}

// A literal value: not empty, no reference to a variable or a placeholder to fill in.
bool isLiteral(std::string_view lower, SecretSpan value) {
  return value.end > value.begin && !CredentialText::isPlaceholder(textOf(lower, value));
}

// A path or an address ("~/.ssh/id_ed25519", "certs/server.key", "https://…").
bool isPathOrAddress(std::string_view value) {
  if (value.starts_with('/') || value.starts_with('~') || value.starts_with('.') ||
      value.find("://") != std::string_view::npos) {
    return true;
  }
  const std::size_t slash = value.rfind('/');
  return slash != std::string_view::npos && value.find('.', slash) != std::string_view::npos;
}

// A token: a literal word of at least 16 characters that is no path or address.
bool isToken(std::string_view lower, SecretSpan value) {
  const std::string_view text = textOf(lower, value);
  return isLiteral(lower, value) && text.size() >= kShortestToken &&
         std::ranges::none_of(text, isBlank) && !isPathOrAddress(text);
}

void addValue(std::string_view lower, SecretSpan value, Spans& spans) {
  value = unquoted(lower, value);
  if (isLiteral(lower, value)) spans.push_back(value);
}

// The value of a name as the name tells (`kind`): any literal one, a token, or none.
void addValueNamed(std::string_view lower, NamedValue kind, SecretSpan value, Spans& spans) {
  value = unquoted(lower, value);
  if ((kind == NamedValue::secret && isLiteral(lower, value)) ||
      (kind == NamedValue::token && isToken(lower, value))) {
    spans.push_back(value);
  }
}

void addNamedValue(std::string_view lower, std::string_view name, SecretSpan value,
                   Spans& spans) {
  addValueNamed(lower, namedValue(name), value, spans);
}

// The part of "user:password" after its first colon.
void addAfterColon(std::string_view lower, SecretSpan value, Spans& spans) {
  value = unquoted(lower, value);
  const std::size_t colon = lower.substr(value.begin, value.end - value.begin).find(':');
  if (colon == std::string_view::npos) return;
  addValue(lower, {value.begin + colon + 1, value.end}, spans);
}

// openssl's "pass:<password>"; nothing for the other sources of a password.
void addOpensslPassword(std::string_view lower, SecretSpan value, Spans& spans) {
  value = unquoted(lower, value);
  if (!textOf(lower, value).starts_with(kOpensslLiteralPassword)) return;
  addValue(lower, {value.begin + kOpensslLiteralPassword.size(), value.end}, spans);
}

std::string_view programName(std::string_view word) {
  const std::size_t slash = word.rfind('/');
  return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

// What the program of a simple command is known for, from its words.
struct Programs {
  bool mysql = false;
  bool sshpass = false;
  bool login = false;  // `docker login` and its kin
  bool curl = false;
  bool redis = false;    // redis-cli: `-a <password>`, `--pass <password>`
  bool openssl = false;  // `-k <password>`, `-pass pass:<password>`
  bool fishSet = false;
  bool assigns = false;  // `env`, `export` and their kin
};

Programs programsOf(std::string_view lower, SimpleCommand words) {
  Programs programs;
  bool loginTool = false;
  for (std::size_t index = 0; const auto at = words.next(); ++index) {
    const std::string_view word = lower.substr(at->begin, at->end - at->begin);
    const std::string_view name = programName(word);
    programs.mysql = programs.mysql || among(kMysqlPrograms, name);
    programs.sshpass = programs.sshpass || name == "sshpass";
    programs.curl = programs.curl || name == "curl";
    programs.redis = programs.redis || name == "redis-cli";
    programs.openssl = programs.openssl || name == "openssl";
    loginTool = loginTool || among(kLoginPrograms, name);
    programs.login = programs.login || (loginTool && word == "login");
    programs.fishSet = programs.fishSet || (index == 0 && word == "set");
    programs.assigns = programs.assigns || among(kAssigningPrograms, name);
  }
  return programs;
}

// "NAME=value" and "--name=value" naming a secret, also quoted whole: a word ("'NAME=value'"),
// or words given to a program taking assignments ("env 'NAME=two words'"); curl's
// "--user=user:password".
bool addAssignment(std::string_view lower, const Word& word, const Programs& programs,
                   Spans& spans) {
  SecretSpan inside = unquoted(lower, {word.begin, word.end});
  if (!programs.assigns && std::ranges::any_of(textOf(lower, inside), isBlank)) {
    inside = {word.begin, word.end};
  }
  const std::string_view text = textOf(lower, inside);
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return false;
  std::string_view name = text.substr(0, equals);
  while (name.starts_with('-')) name.remove_prefix(1);
  if (name.empty() || !std::ranges::all_of(name, isNameCharacter)) return false;
  const SecretSpan value{inside.begin + equals + 1, inside.end};
  if (programs.curl && (name == "user" || name == "proxy-user")) {
    addAfterColon(lower, value, spans);
  } else {
    addNamedValue(lower, name, value, spans);
  }
  return true;
}

// A header naming a secret given as one quoted word: "X-Api-Key: x" ("Authorization: …" is
// found wherever it stands, by `addAuthorizations`). A value of several words is prose
// ("password: must be 8 characters long").
void addHeader(std::string_view lower, const Word& word, Spans& spans) {
  const SecretSpan inside = unquoted(lower, {word.begin, word.end});
  const std::string_view text = textOf(lower, inside);
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return;
  const std::string_view name = text.substr(0, colon);
  if (!std::ranges::all_of(name, isNameCharacter)) return;
  std::size_t value = colon + 1;
  while (value < text.size() && isBlank(text[value])) ++value;
  if (std::ranges::any_of(text.substr(value), isBlank)) return;
  addNamedValue(lower, name, {inside.begin + value, inside.end}, spans);
}

// The value of an option that takes its secret as the next word, or attached to a short one.
void addOptionValues(std::string_view lower, SimpleCommand words, const Programs& programs,
                     Spans& spans) {
  for (std::optional<Word> at = words.next(), next = words.next(); at;
       at = next, next = words.next()) {
    const Word& word = *at;
    const std::string_view text = lower.substr(word.begin, word.end - word.begin);
    const auto nextValue = [&] { return SecretSpan{next->begin, next->end}; };
    if (addAssignment(lower, word, programs, spans)) continue;
    addHeader(lower, word, spans);
    if (text.starts_with("--")) {
      const std::string_view name = text.substr(2);
      if (!next || name.starts_with("no-")) continue;
      if (programs.curl && (name == "user" || name == "proxy-user")) {
        addAfterColon(lower, nextValue(), spans);
      } else if (programs.redis && name == "pass") {
        addValue(lower, nextValue(), spans);
      } else {
        addNamedValue(lower, name, nextValue(), spans);
      }
    } else if (next && ((programs.redis && text == "-a") || (programs.openssl && text == "-k"))) {
      addValue(lower, nextValue(), spans);
    } else if (next && programs.openssl && among(kOpensslPasswordOptions, text)) {
      addOpensslPassword(lower, nextValue(), spans);
    } else if (text.starts_with("-p") && (programs.mysql || programs.sshpass)) {
      if (text.size() > 2) addValue(lower, {word.begin + 2, word.end}, spans);
      else if (programs.sshpass && next) addValue(lower, nextValue(), spans);
    } else if (text == "-p" && programs.login && next) {
      addValue(lower, nextValue(), spans);
    } else if (programs.curl && (text.starts_with("-u") || text.starts_with("-U"))) {
      if (text.size() > 2) addAfterColon(lower, {word.begin + 2, word.end}, spans);
      else if (next) addAfterColon(lower, nextValue(), spans);
    }
  }
}

// fish's "set [-gx…] NAME value…": every value of a variable naming a secret.
void addFishVariable(std::string_view lower, SimpleCommand words, Spans& spans) {
  words.next();
  std::optional<Word> name = words.next();
  while (name && lower[name->begin] == '-') name = words.next();
  if (!name) return;
  const NamedValue kind = namedValue(lower.substr(name->begin, name->end - name->begin));
  while (const auto value = words.next()) {
    addValueNamed(lower, kind, {value->begin, value->end}, spans);
  }
}

// A quoted word holding blanks: a command or a setting one level down ("sh -c '…'",
// "ssh host \"…\"", "watch '…'", "bash -c $'…'", "echo 'key = value'"). Nothing for any other
// word.
std::optional<SecretSpan> quotedCommand(std::string_view lower, const Word& word) {
  const SecretSpan inside = unquoted(lower, {word.begin, word.end});
  if (inside.begin == word.begin) return std::nullopt;
  if (std::ranges::none_of(textOf(lower, inside), isBlank)) return std::nullopt;
  return inside;
}

// The secrets of the commands in `range` of `text` (`lower` is its lower-case copy), which
// stand `depth` levels of quoted commands down; their own quoted words are read as commands
// and settings too, down to `kDeepestQuotedCommand`.
void addCommandSecrets(std::string_view text, std::string_view lower, SecretSpan range,
                       int depth, Spans& spans) {
  for (std::size_t at = range.begin; at < range.end;) {
    const SimpleCommand words(lower, at, range.end);
    SimpleCommand reading = words;
    if (!reading.next()) {
      at = reading.after();
      continue;
    }
    while (reading.next()) {}
    at = reading.after();
    const Programs programs = programsOf(lower, words);
    addOptionValues(lower, words, programs, spans);
    if (programs.fishSet) addFishVariable(lower, words, spans);
    if (depth == kDeepestQuotedCommand) continue;
    for (SimpleCommand quoting = words; const auto word = quoting.next();) {
      const auto inside = quotedCommand(lower, *word);
      if (!inside) continue;
      for (const SecretSpan& span : CredentialText::secretSpans(textOf(text, *inside))) {
        spans.push_back({inside->begin + span.begin, inside->begin + span.end});
      }
      addCommandSecrets(text, lower, *inside, depth + 1, spans);
    }
  }
}

// The values of the "Authorization:" headers of one text, judged at rising positions. A line
// may hold many ("Authorization:Authorization:…"); what their values share, where the line
// ends and what stands at its end, is read once for the line.
class HeaderValues {
 public:
  explicit HeaderValues(std::string_view lower)
      : lower_(lower), ends_(lower, "\n\r\"'"), blanks_(lower, " \t") {}

  // Where the value that starts at `value` ends: at the end of its line or a quote, without
  // the blanks before it.
  std::size_t end(std::size_t value) {
    const std::size_t end = ends_.next(value, lower_.size());
    if (end != lineEnd_) {
      lineEnd_ = end;
      trimmedEnd_ = end;
      while (trimmedEnd_ > 0 && isBlank(lower_[trimmedEnd_ - 1])) --trimmedEnd_;
      SecretCheckWork::examined(end - trimmedEnd_);
      slashSoughtFrom_ = trimmedEnd_;
      slash_ = std::string_view::npos;
      dotAfterSlash_.reset();
    }
    return std::max(value, trimmedEnd_);
  }

  // The first blank of the value [value, end), or `end`.
  std::size_t firstBlank(std::size_t value, std::size_t end) { return blanks_.next(value, end); }

  // Whether the value [value, end), one word that `end` just ended, is a token: a literal of
  // 16 or more characters that is no path or address (as `isToken` judges).
  bool isToken(std::size_t value, std::size_t end) {
    const std::string_view text = lower_.substr(value, end - value);
    if (!isLiteral(lower_, {value, end}) || text.size() < kShortestToken) return false;
    if (text.starts_with('/') || text.starts_with('~') || text.starts_with('.')) return false;
    if (!addressMark_ || (*addressMark_ != std::string_view::npos && *addressMark_ < value)) {
      addressMark_ = SecretCheckWork::searched(lower_, value, lower_.find("://", value));
    }
    if (*addressMark_ != std::string_view::npos && *addressMark_ + 3 <= end) return false;
    // The last slash before the end, looked for back from it as far as any value asked.
    const std::size_t sought = slashSoughtFrom_;
    while (slash_ == std::string_view::npos && slashSoughtFrom_ > value) {
      if (lower_[--slashSoughtFrom_] == '/') slash_ = slashSoughtFrom_;
    }
    SecretCheckWork::examined(sought - slashSoughtFrom_);
    if (slash_ == std::string_view::npos || slash_ < value) return true;
    if (!dotAfterSlash_) {
      const std::string_view afterSlash = lower_.substr(slash_, end - slash_);
      const std::size_t dot = SecretCheckWork::searched(afterSlash, 0, afterSlash.find('.'));
      dotAfterSlash_ = dot != std::string_view::npos;
    }
    return !*dotAfterSlash_;
  }

 private:
  std::string_view lower_;
  SweepingSearch ends_;
  SweepingSearch blanks_;
  // Of the line last asked: where it ends, and where without its trailing blanks.
  std::size_t lineEnd_ = std::string_view::npos;
  std::size_t trimmedEnd_ = 0;
  // Its last slash (npos: none at or after `slashSoughtFrom_`), and whether a dot follows it.
  std::size_t slashSoughtFrom_ = 0;
  std::size_t slash_ = std::string_view::npos;
  std::optional<bool> dotAfterSlash_;
  // The first "://" at or after the last value asked (npos: none).
  std::optional<std::size_t> addressMark_;
};

// "Authorization: <scheme> <credentials>" wherever it stands: a header line, a copied line, a
// quoted argument of curl's -H. The credentials run to the end of the line or the closing quote;
// a value without a scheme is the credentials when it is a token ("Authorization: required for
// every call" is prose).
void addAuthorizations(std::string_view lower, Spans& spans) {
  constexpr std::string_view kName = "authorization:";
  HeaderValues values(lower);
  for (std::size_t at = SecretCheckWork::searched(lower, 0, lower.find(kName));
       at != std::string_view::npos;
       at = SecretCheckWork::searched(lower, at + 1, lower.find(kName, at + 1))) {
    std::size_t nameStart = at;
    while (nameStart > 0 && isNameCharacter(lower[nameStart - 1])) --nameStart;
    const std::size_t colon = at + kName.size() - 1;
    SecretCheckWork::examined(at - nameStart);
    if (!among(kAuthorizationHeaders, lower.substr(nameStart, colon - nameStart))) continue;
    std::size_t value = colon + 1;
    while (value < lower.size() && (lower[value] == ' ' || lower[value] == '\t')) ++value;
    SecretCheckWork::examined(value - colon);
    const std::size_t end = values.end(value);
    const std::size_t blank = values.firstBlank(value, end);
    if (blank == end) {
      if (values.isToken(value, end)) spans.push_back({value, end});
      continue;
    }
    if (!among(kAuthorizationSchemes, lower.substr(value, blank - value))) continue;
    std::size_t credentials = blank;
    while (credentials < end && isBlank(lower[credentials])) ++credentials;
    SecretCheckWork::examined(credentials - blank);
    addValue(lower, {credentials, end}, spans);
  }
}

// The searches of one text that its addresses share. Each stops at the end of its address, and
// an address inside another ("…/login?next=https://…") reuses what was read for the outer one.
struct AddressSearches {
  explicit AddressSearches(std::string_view text)
      : ends(text, " \t\n\r\"'>)"),
        authorityEnds(text, "/?#"),
        queries(text, "?#"),
        parameterEnds(text, "&#"),
        pathParameters(text, ";"),
        pathParameterEnds(text, ";/"),
        equals(text, "=") {}

  SweepingSearch ends;               // an address ends at a blank, a quote, '>' or ')'
  SweepingSearch authorityEnds;      // its host ends where its path, query or fragment starts
  SweepingSearch queries;            // its query or fragment starts
  SweepingSearch parameterEnds;      // a parameter of its query or fragment ends
  SweepingSearch pathParameters;     // a parameter of its path starts (";jsessionid=…")
  SweepingSearch pathParameterEnds;  // and ends
  SweepingSearch equals;             // a parameter's key ends
};

// The value of the parameter [begin, stop) when its key is token-like ("access_token=…").
void addTokenParameter(std::string_view text, AddressSearches& searches, std::size_t begin,
                       std::size_t stop, Spans& spans) {
  const std::size_t equals = searches.equals.next(begin, stop);
  if (equals + 1 < stop && isTokenLikeKey(text.substr(begin, equals - begin))) {
    spans.push_back({equals + 1, stop});
  }
}

// The values of token-like parameters in "k=v&k=v" between `begin` and `end`, the query's and
// the fragment's alike ("#access_token=…"); of the first parameter only when `firstOnly`.
void addParameterValues(std::string_view text, AddressSearches& searches, std::size_t begin,
                        std::size_t end, bool firstOnly, Spans& spans) {
  while (begin < end) {
    const std::size_t stop = searches.parameterEnds.next(begin, end);
    addTokenParameter(text, searches, begin, stop, spans);
    if (firstOnly) return;
    begin = stop + 1;
  }
}

// The values of token-like parameters of the path between `begin` and `end`
// ("/cart;jsessionid=…/view").
void addPathParameterValues(std::string_view text, AddressSearches& searches, std::size_t begin,
                            std::size_t end, Spans& spans) {
  for (std::size_t at = searches.pathParameters.next(begin, end); at < end;
       at = searches.pathParameters.next(at + 1, end)) {
    addTokenParameter(text, searches, at + 1, searches.pathParameterEnds.next(at + 1, end),
                      spans);
  }
}

// The password of the address's "user:password@" between `authority` and `authorityEnd`.
void addUserPassword(std::string_view text, std::size_t authority, std::size_t authorityEnd,
                     Spans& spans) {
  const std::string_view host = text.substr(authority, authorityEnd - authority);
  SecretCheckWork::examined(host.size());
  const std::size_t userEnd = host.rfind('@');
  if (userEnd == std::string_view::npos) return;
  const std::size_t colon = host.substr(0, userEnd).find(':');
  if (colon != std::string_view::npos && colon + 1 < userEnd) {
    spans.push_back({authority + colon + 1, authority + userEnd});
  }
}

// In every address of the text: the password of "user:password@" and token-like parameters
// of its path, query and fragment. Addresses that end together, one inside the query or path
// of another ("https://a.example/?next=https://b.example/?next=…"), share their end and the
// rest of the text up to it: an inner one whose query starts where the last one's does has
// nothing of its own beyond its host, and one whose query starts later adds its own path and
// the first parameter of its query, the others being the outer query's.
void addAddressSecrets(std::string_view text, Spans& spans) {
  constexpr std::size_t kNone = std::string_view::npos;
  constexpr std::string_view kScheme = "://";
  AddressSearches searches(text);
  std::size_t sharedEnd = kNone;
  std::size_t lastQuery = kNone;  // where the last address's query starts, or its end
  bool queryRead = false;         // whether every parameter of a query up to the end was read
  for (std::size_t at = SecretCheckWork::searched(text, 0, text.find(kScheme)); at != kNone;
       at = SecretCheckWork::searched(text, at + 1, text.find(kScheme, at + kScheme.size()))) {
    const std::size_t authority = at + kScheme.size();
    const std::size_t end = searches.ends.next(authority, text.size());
    if (end != sharedEnd) {
      sharedEnd = end;
      lastQuery = kNone;
      queryRead = false;
    }
    const std::size_t authorityEnd = searches.authorityEnds.next(authority, end);
    addUserPassword(text, authority, authorityEnd, spans);
    const std::size_t query = searches.queries.next(authorityEnd, end);
    if (query == lastQuery) continue;
    lastQuery = query;
    addPathParameterValues(text, searches, authorityEnd, query, spans);
    if (query == end) continue;
    addParameterValues(text, searches, query + 1, end, queryRead, spans);
    queryRead = true;
  }
}

// The words (lower case) without one of which a text holds no secret of each shape: settings
// and options naming one, credential blocks and tokens (and the prefixes of `TokenShapes`),
// commands taking a password, addresses.
constexpr std::array<std::string_view, 6> kSecretNameWords = {"pass", "secret", "token",
                                                             "key",  "auth",   "_pat"};
constexpr std::string_view kKeyBlockWord = "-----begin";
constexpr std::array<std::string_view, 7> kPasswordCommandWords = {
    "mysql", "mariadb", "sshpass", "login", "curl", "redis", "openssl"};
constexpr std::string_view kAddressWord = "://";

bool containsAny(std::string_view lower, std::span<const std::string_view> words) {
  return std::ranges::any_of(words, [lower](std::string_view word) {
    return SecretCheckWork::searched(lower, 0, lower.find(word)) != std::string_view::npos;
  });
}

// Whether the text may hold a credential of a file's shapes: a key block or a token.
bool mayHoldCredential(std::string_view lower) {
  return lower.find(kKeyBlockWord) != std::string_view::npos ||
         containsAny(lower, TokenShapes::prefixes());
}

// The two letters at `at` (lower case) as one number.
unsigned pairAt(std::string_view text, std::size_t at) {
  return static_cast<unsigned>(static_cast<unsigned char>(asciiLower(text[at]))) << 8 |
         static_cast<unsigned char>(asciiLower(text[at + 1]));
}

// Whether `word` (lower case) starts the text at `at`, in any case.
bool startsAt(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t index = 0; index < word.size(); ++index) {
    if (asciiLower(text[at + index]) != word[index]) return false;
  }
  return true;
}

// Whether the text holds, in any case, one of the words some shape of secret needs: one pass
// over the text, without a copy. Most commands hold none.
bool holdsSecretWord(std::string_view text) {
  // The words by their first two letters as one number, and those pairs as one bit each of
  // 65,536: the letters of most positions in a text start some word ("s", "t", "a"…), their
  // pairs rarely do.
  using PairedWord = std::pair<unsigned, std::string_view>;
  static const auto kWords = [] {
    std::vector<std::string_view> texts(kSecretNameWords.begin(), kSecretNameWords.end());
    texts.insert(texts.end(), kPasswordCommandWords.begin(), kPasswordCommandWords.end());
    const auto tokenPrefixes = TokenShapes::prefixes();
    texts.insert(texts.end(), tokenPrefixes.begin(), tokenPrefixes.end());
    texts.push_back(kKeyBlockWord);
    texts.push_back(kAddressWord);
    std::vector<PairedWord> words;
    for (const std::string_view word : texts) words.emplace_back(pairAt(word, 0), word);
    std::ranges::sort(words);
    return words;
  }();
  static const auto kFirstPairs = [] {
    std::array<std::uint64_t, 1024> bits{};
    for (const auto& [pair, word] : kWords) bits[pair >> 6] |= std::uint64_t{1} << (pair & 63);
    return bits;
  }();
  for (std::size_t at = 0; at + 1 < text.size(); ++at) {
    const unsigned pair = pairAt(text, at);
    if ((kFirstPairs[pair >> 6] >> (pair & 63) & 1) == 0) continue;
    for (auto word = std::ranges::lower_bound(kWords, pair, {}, &PairedWord::first);
         word != kWords.end() && word->first == pair; ++word) {
      if (startsAt(text, at, word->second)) {
        SecretCheckWork::examined(at + 1);
        return true;
      }
    }
  }
  SecretCheckWork::examined(text.size());
  return false;
}

// Every secret of the text, of every shape; may overlap. A shape is looked for only when the
// text holds a word it needs ("pass", "token", "curl", "://", …): most commands hold none,
// and a history has a million of them.
Spans secretSpans(std::string_view text) {
  if (!holdsSecretWord(text)) return {};
  // The lower-case copy is kept for the next text of a thread, unless it is large: a history's
  // million commands reuse it, a large copy's memory is given back.
  constexpr std::size_t kLargestKeptCopy = std::size_t{64} << 10;
  thread_local std::string lower;
  lower.assign(text);
  std::ranges::transform(lower, lower.begin(), asciiLower);
  SecretCheckWork::examined(lower.size());
  const bool namesSecret = containsAny(lower, kSecretNameWords);
  Spans spans;
  if (namesSecret || mayHoldCredential(lower)) spans = CredentialText::secretSpans(text);
  if (namesSecret || containsAny(lower, kPasswordCommandWords)) {
    addCommandSecrets(text, lower, {0, lower.size()}, 0, spans);
  }
  if (SecretCheckWork::searched(lower, 0, lower.find("authorization:")) != std::string::npos) {
    addAuthorizations(lower, spans);
  }
  if (SecretCheckWork::searched(lower, 0, lower.find(kAddressWord)) != std::string::npos) {
    addAddressSecrets(lower, spans);
  }
  if (lower.capacity() > kLargestKeptCopy) std::string().swap(lower);
  return spans;
}

// Where the tokens of well-known shapes lie in an address, in any case: in the order they
// start, each with the furthest end of it and those before it, so that whether a range holds
// a token is one binary search, however many parameters ask.
class Tokens {
 public:
  explicit Tokens(std::string_view address) {
    TokenShapes::eachToken(lowered(address), [this](TokenShapes::TokenSpan token) {
      spans_.push_back({token.begin, token.end});
      const std::size_t furthest = furthestEnds_.empty() ? 0 : furthestEnds_.back();
      furthestEnds_.push_back(std::max(token.end, furthest));
      return false;
    });
  }

  const Spans& spans() const { return spans_; }

  // Whether a token overlaps the range.
  bool within(SecretSpan range) const {
    const auto startingBefore =
        std::ranges::lower_bound(spans_, range.end, {}, &SecretSpan::begin) - spans_.begin();
    return startingBefore > 0 && furthestEnds_[startingBefore - 1] > range.begin;
  }

 private:
  Spans spans_;
  std::vector<std::size_t> furthestEnds_;
};

bool holdsToken(const Tokens& tokens, SecretSpan range) { return tokens.within(range); }

// The kept parameters of "k=v&k=v" in `range` of the address, joined with '&': those whose key
// is not token-like and whose value holds no token.
std::string keptParameters(std::string_view address, SecretSpan range, const Tokens& tokens) {
  std::string kept;
  for (std::size_t begin = range.begin; begin <= range.end;) {
    const std::size_t stop = std::min(address.find('&', begin), range.end);
    const std::string_view parameter = address.substr(begin, stop - begin);
    const std::string_view key = parameter.substr(0, parameter.find('='));
    if (!parameter.empty() && !isTokenLikeKey(key) && !holdsToken(tokens, {begin, stop})) {
      if (!kept.empty()) kept += '&';
      kept += parameter;
    }
    begin = stop + 1;
  }
  return kept;
}

// The authority without the password of its user part, and without a user part that is a
// token ("https://glpat-…@gitlab.example.org").
std::string storableAuthority(std::string_view address, SecretSpan authority,
                              const Tokens& tokens) {
  const std::string_view host = textOf(address, authority);
  const std::size_t userEnd = host.rfind('@');
  if (userEnd == std::string_view::npos) return std::string(host);
  if (holdsToken(tokens, {authority.begin, authority.begin + userEnd})) {
    return std::string(host.substr(userEnd + 1));
  }
  const std::size_t colon = host.substr(0, userEnd).find(':');
  if (colon == std::string_view::npos) return std::string(host);
  return std::string(host.substr(0, colon)) + std::string(host.substr(userEnd));
}

// Where the path is cut: before the first of its pieces that holds a token
// ("/services/T0/B0/x" → "/services/"), or at its end.
std::size_t pathCut(std::string_view address, SecretSpan path, const Tokens& tokens) {
  std::size_t end = path.end;
  for (const SecretSpan& token : tokens.spans()) {
    if (token.begin >= end || token.end <= path.begin) continue;
    const std::size_t slash = address.rfind('/', std::max(token.begin, path.begin));
    end = slash == std::string_view::npos || slash < path.begin ? path.begin : slash + 1;
  }
  return end;
}

// The path without its token-like parameters ("/cart;jsessionid=…" → "/cart") and without
// what follows a token in it.
std::string storablePath(std::string_view address, SecretSpan path, const Tokens& tokens) {
  const std::size_t end = pathCut(address, path, tokens);
  std::string kept;
  for (std::size_t at = path.begin; at < end;) {
    const std::size_t semicolon = std::min(address.find(';', at), end);
    kept += address.substr(at, semicolon - at);
    if (semicolon == end) break;
    const std::size_t stop = std::min(address.find_first_of(";/", semicolon + 1), end);
    const std::string_view parameter = address.substr(semicolon + 1, stop - semicolon - 1);
    if (!isTokenLikeKey(parameter.substr(0, parameter.find('=')))) {
      kept += address.substr(semicolon, stop - semicolon);
    }
    at = stop;
  }
  return kept;
}

// The fragment as it may be stored: its kept parameters, or, when it is no list of
// parameters, itself unless it holds a token.
std::string storableFragment(std::string_view address, SecretSpan fragment,
                             const Tokens& tokens) {
  const std::string_view text = textOf(address, fragment);
  if (text.find('=') != std::string_view::npos) return keptParameters(address, fragment, tokens);
  return holdsToken(tokens, fragment) ? std::string() : std::string(text);
}

}  // namespace

std::string masked(std::string text) {
  Spans spans = secretSpans(text);
  if (spans.empty()) return text;
  std::ranges::sort(spans, {}, &SecretSpan::begin);
  std::string result;
  result.reserve(text.size());
  std::size_t copied = 0;
  for (const SecretSpan& span : spans) {
    if (span.end <= copied) continue;
    if (span.begin >= copied) {
      result.append(text, copied, span.begin - copied);
      result += kMask;
    }
    copied = span.end;
  }
  result.append(text, copied);
  return result;
}

bool holdsSecret(std::string_view text) { return !secretSpans(text).empty(); }

std::string storableAddress(std::string_view address) {
  const std::size_t scheme = address.find("://");
  if (scheme == std::string_view::npos) return std::string(address);
  const std::size_t authority = scheme + 3;
  const std::size_t authorityEnd =
      std::min(address.find_first_of("/?#", authority), address.size());
  const std::size_t fragment = std::min(address.find('#', authorityEnd), address.size());
  const std::size_t query = std::min(address.find('?', authorityEnd), fragment);
  const Tokens tokens(address);
  std::string result(address.substr(0, authority));
  result += storableAuthority(address, {authority, authorityEnd}, tokens);
  result += storablePath(address, {authorityEnd, query}, tokens);
  if (query < fragment) {
    const std::string kept = keptParameters(address, {query + 1, fragment}, tokens);
    if (!kept.empty()) result += "?" + kept;
  }
  if (fragment < address.size()) {
    const std::string kept = storableFragment(address, {fragment + 1, address.size()}, tokens);
    if (!kept.empty()) result += "#" + kept;
  }
  return result;
}

// A key is read from its two ends only as far as the words of the tables reach (its separators
// aside), however long it is: a parameter that runs on for a megabyte costs what a short one does.
bool isTokenLikeKey(std::string_view key) {
  if (key.ends_with("[]")) key.remove_suffix(2);
  if (key.empty()) return false;
  // The whole key without its separators, when it is no longer than a key of the table
  // ("apiKey", "client_secret"); the keys of the table hold no separator.
  std::string letters;
  std::size_t at = 0;
  for (; at < key.size() && letters.size() <= kLongestTokenKey; ++at) {
    if (!isSeparator(key[at])) letters += asciiLower(key[at]);
  }
  SecretCheckWork::examined(at);
  if (letters.size() <= kLongestTokenKey && among(kTokenKeys, letters)) return true;
  // Its last piece ("oauth_token", "X-Amz-Signature"), when no longer than a piece of the table.
  std::size_t piece = 0;
  while (piece < key.size() && piece <= kLongestTokenKeyPiece &&
         !isSeparator(key[key.size() - 1 - piece])) {
    ++piece;
  }
  if (piece <= kLongestTokenKeyPiece &&
      among(kTokenKeyPieces, lowered(key.substr(key.size() - piece)))) {
    return true;
  }
  // The letters of its end ("JSESSIONID"): "session_id" is judged so, its last piece, "id",
  // naming nothing secret.
  std::string ending;
  for (at = key.size(); at > 0 && ending.size() < kLongestTokenKeyEnding; --at) {
    if (!isSeparator(key[at - 1])) ending.insert(ending.begin(), asciiLower(key[at - 1]));
  }
  SecretCheckWork::examined(key.size() - at);
  return std::ranges::any_of(kTokenKeyEndings, [&ending](std::string_view wanted) {
    return ending.ends_with(wanted);
  });
}

}  // namespace mivora::SecretMasker
