#include "core/model/mail/MailSenderMatch.h"

#include <algorithm>
#include <utility>

#include "core/model/mail/MailPerson.h"
#include "core/model/mail/MailText.h"

namespace mivora {
namespace {

// A sender without an at sign is a display name only: it stands for one person of that name
// with no address, so no made-up address words can take part in matching.
std::vector<MailPerson> personsOf(std::string_view sender) {
  if (sender.find('@') != std::string_view::npos) return MailText::parseAddresses(sender);
  MailPerson person{.name = MailText::decodeWords(sender), .email = {}};
  if (MailText::tokens(person.name).empty()) return {};
  return {std::move(person)};
}

}  // namespace

bool senderMatches(std::string_view sender, const std::vector<std::string>& people) {
  if (people.empty()) return false;
  const std::vector<MailPerson> persons = personsOf(sender);
  return std::any_of(persons.begin(), persons.end(), [&](const MailPerson& person) {
    return std::any_of(people.begin(), people.end(),
                       [&](const std::string& entry) { return person.matches(entry); });
  });
}

}  // namespace mivora
