#pragma once

#include <string_view>
#include <unordered_set>

namespace mivora {

// The fixed word sets of the rule-based code-and-mail planner. Every entry is lower case and a
// query word belongs to a set when its lower-cased form equals an entry. Built once on first
// use; immutable and shared by all threads.
struct PlannerWords {
  using WordSet = std::unordered_set<std::string_view>;

  WordSet mail;
  WordSet messages;  // "messages" itself is too common a word to count
  WordSet screenshot;
  WordSet image;
  WordSet attachment;
  WordSet codeNouns;
  WordSet strongCodeNouns;  // the code nouns that name a function
  WordSet usage;
  WordSet filler;
  WordSet connectors;  // fillers that may sit inside a concept ("parse dates in utc")
  WordSet personMarkers;
  WordSet nameStops;  // words that end a name after a person marker
  WordSet self;       // the user speaking of themselves
  WordSet typeNouns;
  WordSet mailKind;  // mail words that ask for messages rather than a mailbox

  static const PlannerWords& shared();
};

}  // namespace mivora
