#pragma once

#include <string>
#include <vector>

namespace mivora::bench {

// One request of the typing benchmark: a name for the report and the text typed, one
// character at a time.
struct TypingRequest {
  std::string id;
  std::string text;
};

// The fixed requests: two-letter prefixes, misspellings, words in the text of most files, date
// listings, names of files every generated home holds (bench/generate-home.py puts the same
// files first at every size), and application and window words.
inline const std::vector<TypingRequest>& typingRequests() {
  static const std::vector<TypingRequest> requests = {
      {"prefix-co", "co"},
      {"prefix-re", "re"},
      {"prefix-in", "in"},
      {"prefix-de", "de"},
      {"prefix-pr", "pr"},
      {"prefix-li", "li"},
      {"typo-licnese", "licnese"},
      {"typo-documnet", "documnet"},
      {"typo-pyhton", "pyhton"},
      {"typo-confgiure", "confgiure"},
      {"typo-copyrigth", "copyrigth"},
      {"typo-retrun", "retrun"},
      {"word-license", "license"},
      {"word-include", "include"},
      {"word-return", "return"},
      {"word-copyright", "copyright"},
      {"word-version", "version"},
      {"word-software", "software"},
      {"date-documents-today", "documents from today"},
      {"date-files-week", "files this week"},
      {"date-downloads-yesterday", "yesterday's downloads"},
      {"date-pdfs-month", "pdfs from last month"},
      {"date-modified-today", "files modified today"},
      {"name-readme", "README"},
      {"name-changelog", "changelog"},
      {"name-qlineedit", "QLineEdit-40"},
      {"name-smallptrset", "SmallPtrSet-90.h"},
      {"name-console-py", "console-52.py"},
      {"name-part-folder", "Part 17"},
      {"name-archive-folder", "Archive 3"},
      {"app-terminal", "terminal"},
      {"app-settings", "settings"},
      {"app-text-editor", "text editor"},
      {"window-browser", "firefox window"},
      {"app-calculator", "calculator"},
  };
  return requests;
}

}  // namespace mivora::bench
