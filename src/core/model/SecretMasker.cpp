#include "core/model/SecretMasker.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/model/CredentialText.h"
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
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
bool isQuote(char c) { return c == '"' || c == '\''; }
bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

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

// The words of a command line between `at` and `end`, split at blanks outside quotes and not
// escaped by a backslash; a command separator ends the simple command it closes (the list
// holds one entry per simple command).
std::vector<std::vector<Word>> simpleCommands(std::string_view lower, std::size_t at,
                                              std::size_t end) {
  std::vector<std::vector<Word>> commands(1);
  while (at < end) {
    while (at < end && isBlank(lower[at])) ++at;
    if (at == end) break;
    const std::size_t begin = at;
    while (at < end && !isBlank(lower[at])) {
      if (lower[at] == '\\') {
        at = std::min(at + 2, end);
      } else {
        at = opensQuote(lower, at, end) ? pastQuoted(lower, at, end) : at + 1;
      }
    }
    std::string_view word = lower.substr(begin, at - begin);
    const bool closes = word.ends_with(';') && word.size() > 1;
    if (among(kCommandSeparators, word)) {
      commands.emplace_back();
      continue;
    }
    commands.back().push_back({begin, closes ? at - 1 : at});
    if (closes) commands.emplace_back();
  }
  return commands;
}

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

// The value of a name as the name tells: any literal one, a token, or none.
void addNamedValue(std::string_view lower, std::string_view name, SecretSpan value,
                   Spans& spans) {
  const NamedValue kind = namedValue(name);
  value = unquoted(lower, value);
  if ((kind == NamedValue::secret && isLiteral(lower, value)) ||
      (kind == NamedValue::token && isToken(lower, value))) {
    spans.push_back(value);
  }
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

Programs programsOf(std::string_view lower, const std::vector<Word>& words) {
  Programs programs;
  bool loginTool = false;
  for (std::size_t index = 0; index < words.size(); ++index) {
    const Word& at = words[index];
    const std::string_view word = lower.substr(at.begin, at.end - at.begin);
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
void addOptionValues(std::string_view lower, const std::vector<Word>& words,
                     const Programs& programs, Spans& spans) {
  for (std::size_t index = 0; index < words.size(); ++index) {
    const Word& word = words[index];
    const std::string_view text = lower.substr(word.begin, word.end - word.begin);
    const Word* next = index + 1 < words.size() ? &words[index + 1] : nullptr;
    const auto nextValue = [&] { return SecretSpan{next->begin, next->end}; };
    if (addAssignment(lower, word, programs, spans)) continue;
    addHeader(lower, word, spans);
    if (text.starts_with("--")) {
      const std::string_view name = text.substr(2);
      if (next == nullptr || name.starts_with("no-")) continue;
      if (programs.curl && (name == "user" || name == "proxy-user")) {
        addAfterColon(lower, nextValue(), spans);
      } else if (programs.redis && name == "pass") {
        addValue(lower, nextValue(), spans);
      } else {
        addNamedValue(lower, name, nextValue(), spans);
      }
    } else if (next != nullptr && ((programs.redis && text == "-a") ||
                                   (programs.openssl && text == "-k"))) {
      addValue(lower, nextValue(), spans);
    } else if (next != nullptr && programs.openssl && among(kOpensslPasswordOptions, text)) {
      addOpensslPassword(lower, nextValue(), spans);
    } else if (text.starts_with("-p") && (programs.mysql || programs.sshpass)) {
      if (text.size() > 2) addValue(lower, {word.begin + 2, word.end}, spans);
      else if (programs.sshpass && next != nullptr) addValue(lower, nextValue(), spans);
    } else if (text == "-p" && programs.login && next != nullptr) {
      addValue(lower, nextValue(), spans);
    } else if (programs.curl && (text.starts_with("-u") || text.starts_with("-U"))) {
      if (text.size() > 2) addAfterColon(lower, {word.begin + 2, word.end}, spans);
      else if (next != nullptr) addAfterColon(lower, nextValue(), spans);
    }
  }
}

// fish's "set [-gx…] NAME value…": every value of a variable naming a secret.
void addFishVariable(std::string_view lower, const std::vector<Word>& words, Spans& spans) {
  std::size_t index = 1;
  while (index < words.size() && lower[words[index].begin] == '-') ++index;
  if (index + 1 >= words.size()) return;
  const Word& name = words[index];
  const std::string_view nameText = lower.substr(name.begin, name.end - name.begin);
  for (++index; index < words.size(); ++index) {
    addNamedValue(lower, nameText, {words[index].begin, words[index].end}, spans);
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
  for (const std::vector<Word>& words : simpleCommands(lower, range.begin, range.end)) {
    if (words.empty()) continue;
    const Programs programs = programsOf(lower, words);
    addOptionValues(lower, words, programs, spans);
    if (programs.fishSet) addFishVariable(lower, words, spans);
    if (depth == kDeepestQuotedCommand) continue;
    for (const Word& word : words) {
      const auto inside = quotedCommand(lower, word);
      if (!inside) continue;
      for (const SecretSpan& span : CredentialText::secretSpans(textOf(text, *inside))) {
        spans.push_back({inside->begin + span.begin, inside->begin + span.end});
      }
      addCommandSecrets(text, lower, *inside, depth + 1, spans);
    }
  }
}

// "Authorization: <scheme> <credentials>" wherever it stands: a header line, a copied line, a
// quoted argument of curl's -H. The credentials run to the end of the line or the closing quote;
// a value without a scheme is the credentials when it is a token ("Authorization: required for
// every call" is prose).
void addAuthorizations(std::string_view lower, Spans& spans) {
  constexpr std::string_view kName = "authorization:";
  for (std::size_t at = lower.find(kName); at != std::string_view::npos;
       at = lower.find(kName, at + 1)) {
    std::size_t nameStart = at;
    while (nameStart > 0 && isNameCharacter(lower[nameStart - 1])) --nameStart;
    const std::size_t colon = at + kName.size() - 1;
    if (!among(kAuthorizationHeaders, lower.substr(nameStart, colon - nameStart))) continue;
    std::size_t value = colon + 1;
    while (value < lower.size() && (lower[value] == ' ' || lower[value] == '\t')) ++value;
    std::size_t end = value;
    while (end < lower.size() && !isLineEnd(lower[end]) && !isQuote(lower[end])) ++end;
    while (end > value && isBlank(lower[end - 1])) --end;
    const std::string_view header = lower.substr(value, end - value);
    const std::size_t blank = header.find_first_of(" \t");
    if (blank == std::string_view::npos) {
      if (isToken(lower, {value, end})) spans.push_back({value, end});
      continue;
    }
    if (!among(kAuthorizationSchemes, header.substr(0, blank))) continue;
    std::size_t credentials = value + blank;
    while (credentials < end && isBlank(lower[credentials])) ++credentials;
    addValue(lower, {credentials, end}, spans);
  }
}

// Where an address that starts at `begin` ends: at a blank, a quote or the end.
std::size_t addressEnd(std::string_view text, std::size_t begin) {
  std::size_t end = begin;
  while (end < text.size() && !isBlank(text[end]) && !isQuote(text[end]) && text[end] != '>' &&
         text[end] != ')') {
    ++end;
  }
  return end;
}

// The values of token-like parameters in "k=v&k=v" between `begin` and `end`, the query's and
// the fragment's alike ("#access_token=…").
void addParameterValues(std::string_view text, std::size_t begin, std::size_t end, Spans& spans) {
  while (begin < end) {
    const std::size_t stop = std::min(text.find_first_of("&#", begin), end);
    const std::string_view parameter = text.substr(begin, stop - begin);
    const std::size_t equals = parameter.find('=');
    if (equals != std::string_view::npos && equals + 1 < parameter.size() &&
        isTokenLikeKey(parameter.substr(0, equals))) {
      spans.push_back({begin + equals + 1, stop});
    }
    begin = stop + 1;
  }
}

// The values of token-like parameters of the path between `begin` and `end`
// ("/cart;jsessionid=…/view").
void addPathParameterValues(std::string_view text, std::size_t begin, std::size_t end,
                            Spans& spans) {
  for (std::size_t at = text.find(';', begin); at < end; at = text.find(';', at + 1)) {
    const std::size_t stop = std::min(text.find_first_of(";/", at + 1), end);
    const std::string_view parameter = text.substr(at + 1, stop - at - 1);
    const std::size_t equals = parameter.find('=');
    if (equals != std::string_view::npos && equals + 1 < parameter.size() &&
        isTokenLikeKey(parameter.substr(0, equals))) {
      spans.push_back({at + 1 + equals + 1, stop});
    }
  }
}

// In every address of the text: the password of "user:password@" and token-like parameters
// of its path, query and fragment.
void addAddressSecrets(std::string_view text, Spans& spans) {
  for (std::size_t at = text.find("://"); at != std::string_view::npos;
       at = text.find("://", at + 3)) {
    const std::size_t authority = at + 3;
    const std::size_t end = addressEnd(text, authority);
    const std::size_t authorityEnd = std::min(text.find_first_of("/?#", authority), end);
    const std::size_t userEnd = text.substr(authority, authorityEnd - authority).rfind('@');
    if (userEnd != std::string_view::npos) {
      const std::size_t colon = text.substr(authority, userEnd).find(':');
      if (colon != std::string_view::npos && colon + 1 < userEnd) {
        spans.push_back({authority + colon + 1, authority + userEnd});
      }
    }
    const std::size_t query =
        std::min(text.substr(authorityEnd, end - authorityEnd).find_first_of("?#"),
                 end - authorityEnd);
    addPathParameterValues(text, authorityEnd, authorityEnd + query, spans);
    if (authorityEnd + query < end) addParameterValues(text, authorityEnd + query + 1, end, spans);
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
    return lower.find(word) != std::string_view::npos;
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
      if (startsAt(text, at, word->second)) return true;
    }
  }
  return false;
}

// Every secret of the text, of every shape; may overlap. A shape is looked for only when the
// text holds a word it needs ("pass", "token", "curl", "://", …): most commands hold none,
// and a history has a million of them.
Spans secretSpans(std::string_view text) {
  if (!holdsSecretWord(text)) return {};
  thread_local std::string lower;
  lower.assign(text);
  std::ranges::transform(lower, lower.begin(), asciiLower);
  const bool namesSecret = containsAny(lower, kSecretNameWords);
  Spans spans;
  if (namesSecret || mayHoldCredential(lower)) spans = CredentialText::secretSpans(text);
  if (namesSecret || containsAny(lower, kPasswordCommandWords)) {
    addCommandSecrets(text, lower, {0, lower.size()}, 0, spans);
  }
  if (lower.find("authorization:") != std::string::npos) addAuthorizations(lower, spans);
  if (lower.find(kAddressWord) != std::string::npos) addAddressSecrets(lower, spans);
  return spans;
}

// Where the tokens of well-known shapes lie in an address, in any case.
Spans tokensOf(std::string_view address) {
  Spans tokens;
  TokenShapes::eachToken(lowered(address), [&tokens](TokenShapes::TokenSpan token) {
    tokens.push_back({token.begin, token.end});
    return false;
  });
  return tokens;
}

bool holdsToken(const Spans& tokens, SecretSpan range) {
  return std::ranges::any_of(tokens, [range](const SecretSpan& token) {
    return token.begin < range.end && token.end > range.begin;
  });
}

// The kept parameters of "k=v&k=v" in `range` of the address, joined with '&': those whose key
// is not token-like and whose value holds no token.
std::string keptParameters(std::string_view address, SecretSpan range, const Spans& tokens) {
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
                              const Spans& tokens) {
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
std::size_t pathCut(std::string_view address, SecretSpan path, const Spans& tokens) {
  std::size_t end = path.end;
  for (const SecretSpan& token : tokens) {
    if (token.begin >= end || token.end <= path.begin) continue;
    const std::size_t slash = address.rfind('/', std::max(token.begin, path.begin));
    end = slash == std::string_view::npos || slash < path.begin ? path.begin : slash + 1;
  }
  return end;
}

// The path without its token-like parameters ("/cart;jsessionid=…" → "/cart") and without
// what follows a token in it.
std::string storablePath(std::string_view address, SecretSpan path, const Spans& tokens) {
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
                             const Spans& tokens) {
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
  const Spans tokens = tokensOf(address);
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

bool isTokenLikeKey(std::string_view key) {
  std::string lower = lowered(key);
  if (lower.ends_with("[]")) lower.resize(lower.size() - 2);
  if (lower.empty()) return false;
  const std::size_t pieceStart = lower.find_last_of("_-.");
  const std::string_view whole(lower);
  const std::string_view piece =
      pieceStart == std::string::npos ? whole : whole.substr(pieceStart + 1);
  // "session_id" is judged whole: its last piece, "id", names nothing secret.
  const std::string letters = withoutSeparators(lower);
  return among(kTokenKeys, lower) || among(kTokenKeys, letters) || among(kTokenKeyPieces, piece) ||
         std::ranges::any_of(kTokenKeyEndings, [&letters](std::string_view ending) {
           return letters.ends_with(ending);
         });
}

}  // namespace mivora::SecretMasker
