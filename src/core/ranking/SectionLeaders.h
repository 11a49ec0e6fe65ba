#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/model/SearchCandidate.h"

// Within each section of a ranked list (as the launcher groups it), the files that answer
// the words most directly go first, whatever their scores: a file whose whole name, with or
// without its extension, reads exactly the words, then a file whose code declares the
// searched symbol. Every other row keeps its place, and no row moves to another section's
// place. Pure; any thread.
namespace mivora::SectionLeaders {

// Whether the candidate is a file whose name, or its name without the extension, is made of
// exactly these lower-cased words in this order ("report.pdf" for report, or for report
// and pdf).
bool isNamedByWords(const SearchCandidate& candidate, std::span<const std::string> words);

// Reorders `ranked` in place as described above; `words` are the query's lower-cased words.
void lead(std::vector<SearchCandidate>& ranked, std::span<const std::string> words);

// Moves the files and folders whose whole name reads exactly the words, when these are at
// least two different words, to the front of the whole list, in their ranked order: "tax
// returns" leads with the folder "Tax Returns" whatever section it sits in. A single word
// names too much (an application, a folder and a file may all be "Calculator").
void leadWithExactNames(std::vector<SearchCandidate>& ranked, std::span<const std::string> words);

}  // namespace mivora::SectionLeaders
