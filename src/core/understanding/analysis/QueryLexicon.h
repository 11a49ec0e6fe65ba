#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mivora {

// The words of the user's language that query understanding recognises: 30 word lists and
// maps read from the bundle's "lexicon/query-words.json". The words are data; which of them
// the file holds is up to the file. Readers compare with lower-cased query words.
//
// The file is one JSON object with a key per field below, named as the field. A word list is
// an array of strings, held as a set; a word map is an object of strings; a word-list map is
// an object of string arrays, each kept in order; a format map is an object of objects, each
// with a "kind" string and "words" and "extensions" string arrays. Eight keys are optional
// (calendarWords, calendarQuestions, terminalWords, appSources, sourceOnlyApps, messageWords,
// projectLanguages, fileFormats): absent or null, the field is empty. Map values that must name a task, relation, route or file kind are not checked
// here; each reader converts them and ignores what names nothing.
struct QueryLexicon {
  using WordSet = std::set<std::string, std::less<>>;
  using WordMap = std::map<std::string, std::string, std::less<>>;
  using WordListMap = std::map<std::string, std::vector<std::string>, std::less<>>;

  // A file format that a kind of file comes in ("word": docx, odt…): the words that name it
  // and the lower-case extensions its files carry.
  struct FileFormat {
    std::string kind;  // FileCategory text
    std::vector<std::string> words;
    std::vector<std::string> extensions;

    friend bool operator==(const FileFormat&, const FileFormat&) = default;
  };
  using FormatMap = std::map<std::string, FileFormat, std::less<>>;

  // The document is not a lexicon; `what()` names the first offending key.
  struct DecodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  WordSet functionWords;
  WordSet requestWords;
  WordMap taskVerbs;  // verb → MivoraPlan::Task text
  WordSet activityWords;
  WordSet codeGrammarWords;
  WordSet roleWords;
  WordSet openWithMarkers;
  WordSet sourceMarkers;
  WordMap relations;  // word or phrase → MivoraPlan::Relation text
  WordSet orderingWords;
  WordSet deixisWords;
  WordListMap kinds;  // FileCategory text → the words naming that kind
  WordSet kindWordsKeptAsKeywords;
  WordSet genericFileWords;
  WordSet webWords;
  WordSet calendarWords;   // optional
  // optional; phrases that, beside a time and nothing else to look for, ask what the calendar
  // holds ("what is on" friday), compared word by word with the query's words (in which
  // "what's" reads "what")
  WordSet calendarQuestions;
  WordSet terminalWords;   // optional
  WordMap appSources;      // optional; application name → MivoraPlan::Route text
  WordSet sourceOnlyApps;  // optional; application names as the catalog gives them
  WordMap standardFolders;
  WordSet webTLDs;
  WordSet kindContextWords;
  WordSet appContextWords;
  WordListMap webContentHosts;  // word → the hosts that replace it in a web search
  WordSet perceptionWords;
  WordSet eventWords;
  WordSet clipboardWords;
  WordSet tabWords;
  WordSet windowWords;  // optional; "window": the word names the window source, not a window
  WordSet messageWords;  // optional
  WordSet recentUseWords;
  // optional; a programming language's word → words of the file names that mark a project in
  // it ("rust" → "cargo"), which find such a project by its marker file
  WordListMap projectLanguages;
  // optional; a format's name → the format, which narrows its kind to the format's extensions
  FormatMap fileFormats;

  // Reads a lexicon document. A required key that is missing or null, or any known key with a
  // value of the wrong shape, fails the whole document; nothing is defaulted. Unknown keys are
  // ignored. Throws `DecodingError`.
  static QueryLexicon decode(std::string_view json);

  // The program's lexicon, read from the resource bundle at the first use, by one thread
  // however many ask at once, and immutable afterwards; any thread. A missing, unreadable or
  // invalid file is fatal: "lexicon/query-words.json is missing or invalid".
  static const QueryLexicon& shared();

  // Tests only: makes `shared()` answer with the given lexicon; nothing makes the next use
  // read the bundle again. References handed out earlier stay valid.
  static void setShared(std::optional<QueryLexicon> lexicon);

  friend bool operator==(const QueryLexicon&, const QueryLexicon&) = default;
};

}  // namespace mivora
