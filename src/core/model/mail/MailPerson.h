#pragma once

#include <string>
#include <string_view>

namespace mivora {

// One person of a mail address header: the decoded display name and the address as written.
struct MailPerson {
  std::string name;   // empty when the address had no display name
  std::string email;  // letter case unchanged; empty for an empty pair of angle brackets

  // The name when there is one, else the address.
  const std::string& display() const { return name.empty() ? email : name; }

  // True when every word of `query` equals a word of the name or address, or, from three
  // characters on, begins one. Words are compared folded (case- and
  // accent-blind); a query without words matches nobody.
  bool matches(std::string_view query) const;

  bool operator==(const MailPerson&) const = default;
};

}  // namespace mivora
