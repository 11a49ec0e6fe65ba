#include "core/model/mail/MailPerson.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/model/mail/MailText.h"

namespace mivora {
namespace {

// Shorter query words must equal a word of the person: "al" would begin far too many.
constexpr std::size_t kMinimumPrefixLength = 3;

std::size_t characterCount(std::string_view utf8) {
  const auto isLeadByte = [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;  // not a continuation byte
  };
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), isLeadByte));
}

bool wordMatches(const std::string& queryWord, const std::vector<std::string>& personWords) {
  const bool mayBePrefix = characterCount(queryWord) >= kMinimumPrefixLength;
  return std::any_of(personWords.begin(), personWords.end(), [&](const std::string& word) {
    return word == queryWord || (mayBePrefix && word.starts_with(queryWord));
  });
}

}  // namespace

bool MailPerson::matches(std::string_view query) const {
  const std::vector<std::string> queryWords = MailText::tokens(query);
  if (queryWords.empty()) return false;
  // The at sign is not a letter, so the address splits into its local part and host words.
  std::vector<std::string> personWords = MailText::tokens(name);
  std::vector<std::string> addressWords = MailText::tokens(email);
  personWords.insert(personWords.end(), addressWords.begin(), addressWords.end());
  return std::all_of(queryWords.begin(), queryWords.end(),
                     [&](const std::string& word) { return wordMatches(word, personWords); });
}

}  // namespace mivora
