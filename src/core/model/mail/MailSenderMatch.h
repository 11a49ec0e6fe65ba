#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mivora {

// Whether a recorded mail sender ("Name <address>", a bare address or a bare name) is one
// of the people: true when, for some entry of `people`, every word of the entry matches a
// word of the sender's name or address (MailPerson::matches). An empty list, an entry
// without words, or a sender without name and address match nothing.
bool senderMatches(std::string_view sender, const std::vector<std::string>& people);

}  // namespace mivora
