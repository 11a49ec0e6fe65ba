#include "core/understanding/RuleBasedPlanner.h"

#include <unicode/uchar.h>

#include <cstddef>
#include <string>

#include "core/understanding/QueryCharacters.h"

namespace mivora {
namespace {

using namespace query_characters;

constexpr std::size_t kMinIdentifierCharacters = 5;
constexpr std::size_t kMinHumps = 3;
constexpr std::size_t kMinLeadingLowercase = 2;

bool isUppercase(std::string_view character) {
  return u_isUUppercase(static_cast<UChar32>(firstCodePoint(character)));
}
bool isLowercase(std::string_view character) {
  return u_isULowercase(static_cast<UChar32>(firstCodePoint(character)));
}
bool isDigit(std::string_view character) {
  return u_isdigit(static_cast<UChar32>(firstCodePoint(character)));
}

bool isAsciiLower(char byte) { return byte >= 'a' && byte <= 'z'; }
bool isAsciiUpper(char byte) { return byte >= 'A' && byte <= 'Z'; }

std::string_view withoutBrackets(std::string_view token) {
  const auto isBracket = [](char byte) { return byte == '(' || byte == ')'; };
  while (!token.empty() && isBracket(token.front())) token.remove_prefix(1);
  while (!token.empty() && isBracket(token.back())) token.remove_suffix(1);
  return token;
}

bool isIdentifierShaped(const CharacterText& core) {
  if (core.size() < kMinIdentifierCharacters || !isLetter(core[0])) return false;
  for (std::size_t i = 0; i < core.size(); ++i) {
    if (core[i] != "_" && !isLetter(core[i]) && !isDigit(core[i])) return false;
  }
  return true;
}

bool hasLowercase(const CharacterText& core) {
  for (std::size_t i = 0; i < core.size(); ++i) {
    if (isLowercase(core[i])) return true;
  }
  return false;
}

// "^[a-z]{2,}[A-Z][a-z]": camel case that starts with a lower-case word, as in getUser.
bool startsLowerCamel(std::string_view core) {
  std::size_t lower = 0;
  while (lower < core.size() && isAsciiLower(core[lower])) ++lower;
  return lower >= kMinLeadingLowercase && lower + 1 < core.size() && isAsciiUpper(core[lower]) &&
         isAsciiLower(core[lower + 1]);
}

// Humps are upper-case characters that open the name or follow a lower-case one.
std::size_t humps(const CharacterText& core) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < core.size(); ++i) {
    if (isUppercase(core[i]) && (i == 0 || isLowercase(core[i - 1]))) ++count;
  }
  return count;
}

}  // namespace

bool RuleBasedPlanner::looksLikeIdentifier(std::string_view token) {
  const bool endsWithCall = token.ends_with("()");
  const std::string_view coreText = withoutBrackets(token);
  const CharacterText core = charactersOf(coreText);
  if (!isIdentifierShaped(core)) return false;
  if (endsWithCall) return true;
  if (coreText.find('_') != std::string_view::npos && hasLowercase(core)) return true;
  if (startsLowerCamel(core.bytes())) return true;
  return isUppercase(core[0]) && humps(core) >= kMinHumps;
}

}  // namespace mivora
