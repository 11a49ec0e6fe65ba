// Full-text look-ups of the file index: a term, several terms, and the index's words near a
// misspelled one. Every query keeps the rows it read before a failure.
#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <ranges>
#include <string_view>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "core/runtime/Text.h"
#include "core/store/MivoraStoreReading.h"
#include "core/store/NearSpellings.h"

namespace mivora {
namespace {

using Row = SQLiteDatabase::Row;

// Full-text hits in the index's own order, newest entry first: no statement ranks every match
// (a common word or a short prefix matches most of the index), so each stops at its limit.
// The name look-up reads the name and path, to rank its hits by how closely they hold the term,
// from the table of records, which is far smaller than the stored text.
constexpr const char* kNameMatches =
    "SELECT files.id, files.name, files.path FROM files_fts "
    "JOIN files ON files.id = files_fts.rowid "
    "WHERE files_fts MATCH ? ORDER BY files_fts.rowid DESC LIMIT ?";
constexpr const char* kMatchIds =
    "SELECT rowid FROM files_fts WHERE files_fts MATCH ? ORDER BY rowid DESC LIMIT ?";
// One word's number of occurrences: the vocabulary table finds a single word through the index,
// while a range of words costs a count of every word in it (every word under one letter).
constexpr const char* kVocabularyCount = "SELECT cnt FROM files_vocab WHERE term = ?";
// Whether any row holds a word: its list's first row, without reading the rest.
constexpr const char* kAnyRowHolding =
    "SELECT rowid FROM files_fts WHERE files_fts MATCH ? LIMIT 1";

// The index's words each with its first occurrence, a table of this connection only: reading
// the first occurrence under a bound finds the next word without reading its list of rows,
// where the vocabulary table counts every occurrence of every word it passes.
constexpr const char* kWordOccurrences =
    "CREATE VIRTUAL TABLE IF NOT EXISTS temp.files_word_occurrences "
    "USING fts5vocab(main, files_fts, instance)";
// The first word at or after a bound and below another; the table gives its rows in word order.
constexpr const char* kFirstOccurringWordBetween =
    "SELECT term FROM temp.files_word_occurrences WHERE term >= ? AND term < ? LIMIT 1";

// A last word this long or longer has no prefix index of its own (it holds prefixes of two and
// three characters); a prefix look-up of it merges the lists of every word under it first.
constexpr std::size_t kShortestUnindexedPrefix = 4;
// More index words under such a prefix than this and the plain prefix look-up is used.
constexpr std::size_t kMostCompletions = 128;

// The word characters the tokenizer keeps in ASCII, folded: a word's second character is one of
// these, or a character beyond ASCII.
constexpr std::string_view kAsciiWordCharacters = "0123456789abcdefghijklmnopqrstuvwxyz";
// UTF-8 of U+0080, the first character beyond ASCII, and of U+10FFFF, the last character.
constexpr std::string_view kFirstBeyondAscii = "\xC2\x80";
constexpr std::string_view kLastCharacter = "\xF4\x8F\xBF\xBF";
// More second characters beyond ASCII than this and the plain prefix look-up is used.
constexpr std::size_t kMostSecondCharacters = 64;

constexpr std::size_t kShortestTypoTerm = 4;
constexpr std::size_t kMaxTypoDistance = 1;

// An FTS5 string holding the term as a phrase of its words: with its double quotes removed
// nothing in the term (operators, column filters, stars) is read as query syntax.
std::string withoutQuotes(std::string_view term) {
  std::string cleaned;
  cleaned.reserve(term.size());
  std::copy_if(term.begin(), term.end(), std::back_inserter(cleaned),
               [](char c) { return c != '"'; });
  return cleaned;
}

std::string phrase(const std::string& cleanedTerm, bool prefix) {
  return "\"" + cleanedTerm + "\"" + (prefix ? "*" : "");
}

bool isAsciiWordCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The last word of the term, folded, when it is a single ASCII character the tokenizer reads as
// a word of its own (the term's first character, or one after an ASCII separator).
std::optional<char> singleCharacterLastWord(const std::string& cleanedTerm) {
  const std::size_t size = cleanedTerm.size();
  if (size == 0 || !isAsciiWordCharacter(cleanedTerm[size - 1])) return std::nullopt;
  if (size >= 2) {
    const char before = cleanedTerm[size - 2];
    if (static_cast<unsigned char>(before) >= 0x80 || isAsciiWordCharacter(before)) {
      return std::nullopt;
    }
  }
  const char last = cleanedTerm[size - 1];
  return last >= 'A' && last <= 'Z' ? static_cast<char>(last - 'A' + 'a') : last;
}

std::size_t utf8Length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The first index word at or after `lower` and below `upper`, from the table of first
// occurrences (kWordOccurrences must have been run on the connection).
std::optional<std::string> firstWordBetween(SQLiteDatabase& database, const std::string& lower,
                                            const std::string& upper) {
  std::optional<std::string> word;
  database.query(kFirstOccurringWordBetween, {lower, upper}, [&](const Row& row) {
    word = row.string(0);
    return false;
  });
  return word;
}

// The second characters beyond ASCII of the index's words that begin with `first`, each
// read as the first word of its own range; nothing when there are too many to list.
std::optional<std::vector<std::string>> secondCharactersBeyondAscii(SQLiteDatabase& database,
                                                                   char first) {
  database.execute(kWordOccurrences);
  const std::string prefix(1, first);
  const std::string upper = prefix + std::string(kLastCharacter);
  std::string lower = prefix + std::string(kFirstBeyondAscii);
  std::vector<std::string> found;
  while (found.size() <= kMostSecondCharacters) {
    const std::optional<std::string> word = firstWordBetween(database, lower, upper);
    if (!word || word->size() < 2) return found;
    std::string second = word->substr(1, utf8Length(static_cast<unsigned char>((*word)[1])));
    lower = prefix + second + std::string(kLastCharacter);
    found.push_back(std::move(second));
  }
  return std::nullopt;
}

// The length of the term's last word when it is of ASCII letters and digits only and the
// tokenizer reads it as a word of its own (it begins the term or follows an ASCII separator).
std::size_t asciiLastWordLength(const std::string& cleanedTerm) {
  const auto reversed = cleanedTerm | std::views::reverse;
  const auto end = std::ranges::find_if_not(reversed, isAsciiWordCharacter);
  if (end != reversed.end() && static_cast<unsigned char>(*end) >= 0x80) return 0;
  return static_cast<std::size_t>(std::ranges::distance(reversed.begin(), end));
}

std::string foldedAscii(std::string_view word) {
  std::string folded(word);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// The index's words that begin with the ASCII prefix, in order; nothing when there are more
// than `most`. Each is read as the first word of its own range.
std::optional<std::vector<std::string>> wordsUnder(SQLiteDatabase& database,
                                                   const std::string& prefix, std::size_t most) {
  database.execute(kWordOccurrences);
  std::string upper = prefix;
  ++upper.back();  // an ASCII letter or digit: every word under the prefix sorts below this
  std::string lower = prefix;
  std::vector<std::string> words;
  while (words.size() <= most) {
    std::optional<std::string> word = firstWordBetween(database, lower, upper);
    if (!word) return words;
    // No word holds a control character, so none sorts between the word and this bound.
    lower = *word + '\x01';
    words.push_back(std::move(*word));
  }
  return std::nullopt;
}

// The term with a last word of `lastLength` ASCII characters as the OR of a phrase per index
// word that begins with it: the same rows as the prefix phrase, read lazily, newest first,
// where the prefix phrase merges every list under the prefix before its first row. Nothing
// when the words are too many to list or cannot be read.
std::optional<std::string> completionsExpression(SQLiteDatabase& database,
                                                 const std::string& cleanedTerm,
                                                 std::size_t lastLength) {
  const std::string head = cleanedTerm.substr(0, cleanedTerm.size() - lastLength);
  const std::string last = foldedAscii(std::string_view(cleanedTerm).substr(head.size()));
  const std::optional<std::vector<std::string>> words = answerFailure(
      MivoraStore::kReportName, [&] { return wordsUnder(database, last, kMostCompletions); },
      [] { return std::optional<std::vector<std::string>>(); });
  if (!words) return std::nullopt;
  // No word under the prefix: a phrase of the prefix itself finds nothing, as the prefix would.
  if (words->empty()) return phrase(cleanedTerm, false);
  std::vector<std::string> alternatives;
  for (const std::string& word : *words) alternatives.push_back(phrase(head + word, false));
  return "(" + text::joined(alternatives, " OR ") + ")";
}

// The term as a prefix phrase. A last word of one character has no prefix index of its own, so
// its look-up would merge the lists of every word that begins with it before giving the first
// row; the same words are the word itself or a word under one of its two-character prefixes,
// whose lists the prefix index holds whole, so the OR of those reads only the newest rows.
// A failed read of the vocabulary falls back to the plain prefix phrase.
std::string prefixExpression(SQLiteDatabase& database, const std::string& cleanedTerm) {
  const std::optional<char> last = singleCharacterLastWord(cleanedTerm);
  if (!last) return phrase(cleanedTerm, true);
  const std::optional<std::vector<std::string>> beyondAscii = answerFailure(
      MivoraStore::kReportName, [&] { return secondCharactersBeyondAscii(database, *last); },
      [] { return std::optional<std::vector<std::string>>(); });
  if (!beyondAscii) return phrase(cleanedTerm, true);
  std::vector<std::string> alternatives = {phrase(cleanedTerm, false)};
  for (const char second : kAsciiWordCharacters) {
    alternatives.push_back(phrase(cleanedTerm + second, true));
  }
  for (const std::string& second : *beyondAscii) {
    alternatives.push_back(phrase(cleanedTerm + second, true));
  }
  return "(" + text::joined(alternatives, " OR ") + ")";
}

// The prefix expression for the look-up in every column. Within one column the prefix phrase is
// quick, as the merge of the lists under the prefix keeps only that column's positions; in every
// column it keeps all of them, so a last word of four or more ASCII characters is asked there as
// the OR of its completions while they are few (see `completionsExpression`).
std::string anywhereExpression(SQLiteDatabase& database, const std::string& cleanedTerm,
                               const std::string& prefixed) {
  const std::size_t lastLength = asciiLastWordLength(cleanedTerm);
  if (lastLength < kShortestUnindexedPrefix) return prefixed;
  return completionsExpression(database, cleanedTerm, lastLength).value_or(prefixed);
}

// The spellings one edit away from a term of `length` characters that its near words are
// looked up by: those that keep its first character and a length within one of its own.
std::vector<std::string> spellingsLookedUp(std::string_view term, std::size_t length) {
  const std::string first = text::graphemePrefix(term, 1);
  std::vector<std::string> kept;
  for (std::string& spelling : nearSpellings(term)) {
    if (!spelling.starts_with(first)) continue;
    const std::size_t spellingLength = text::graphemeCount(spelling);
    if (spellingLength + kMaxTypoDistance < length || spellingLength > length + kMaxTypoDistance) {
      continue;
    }
    kept.push_back(std::move(spelling));
  }
  return kept;
}

// Whether the index holds the word, and, when `counted`, its number of occurrences (0 when
// only its presence was asked). A word of lowercase ASCII letters and digits is a single token
// the tokenizer keeps as it is, so its full-text look-up finds the rows holding it: the first
// of them answers, where the vocabulary counts every occurrence. Nothing when it is absent.
std::optional<std::int64_t> indexOccurrences(SQLiteDatabase& database, const std::string& word,
                                             bool counted) {
  const bool plainToken = !word.empty() && std::ranges::all_of(word, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
  });
  if (counted || !plainToken) return database.scalarInt(kVocabularyCount, {word});
  if (!database.scalarInt(kAnyRowHolding, {phrase(word, false)})) return std::nullopt;
  return 0;
}

// The expression limited to one column of files_fts.
std::string inColumn(const char* column, const std::string& expression) {
  return std::string("{") + column + "} : (" + expression + ")";
}

// Whether the words hold the wanted words one after another; with `lastAsPrefix`, the last of
// them may begin a longer word.
bool holdsWords(const std::vector<std::string>& words, const std::vector<std::string>& wanted,
                bool lastAsPrefix) {
  if (wanted.empty() || words.size() < wanted.size()) return false;
  for (std::size_t start = 0; start + wanted.size() <= words.size(); ++start) {
    bool held = true;
    for (std::size_t i = 0; i < wanted.size() && held; ++i) {
      const std::string& word = words[start + i];
      held = lastAsPrefix && i + 1 == wanted.size() ? word.starts_with(wanted[i])
                                                    : word == wanted[i];
    }
    if (held) return true;
  }
  return false;
}

// A name hit's rank, smaller first, much as a weighted full-text rank would order them: a name
// holding the whole term before one holding a longer word that begins with it (a prefix
// look-up); then an entry whose folder path holds the term too; then shorter names and paths,
// where the term says more about the entry.
struct NameHit {
  bool longerWord;
  bool notInPath;
  std::size_t nameWords;
  std::size_t pathWords;
  std::int64_t id;

  auto key() const { return std::tie(longerWord, notInPath, nameWords, pathWords); }
};

// The words are folded as the full-text tokenizer folds them, near enough to tell a whole-word
// hit from a hit on a longer word.
NameHit nameHit(const Row& row, const std::vector<std::string>& termWords, bool prefix) {
  const std::vector<std::string> name =
      text::words(row.string(1).value_or(""), text::WordCase::folded);
  const std::string path = row.string(2).value_or("");
  const std::vector<std::string> folder =
      text::words(std::string_view(path).substr(0, path.rfind('/') + 1), text::WordCase::folded);
  const bool known = !termWords.empty();
  return NameHit{.longerWord = known && prefix && !holdsWords(name, termWords, false),
                 .notInPath = known && !holdsWords(folder, termWords, prefix),
                 .nameWords = name.size(),
                 .pathWords = folder.size(),
                 .id = row.int64(0)};
}

}  // namespace

std::vector<std::int64_t> MivoraStore::matches(std::string_view term, bool prefix, int limit,
                                               std::stop_token stop) {
  const std::string cleaned = withoutQuotes(term);
  if (cleaned.empty()) return {};
  return reading(stop, [&](SQLiteDatabase& database) {
    const std::string expression =
        prefix ? prefixExpression(database, cleaned) : phrase(cleaned, false);
    const auto anywhere = [&] {
      return prefix ? anywhereExpression(database, cleaned, expression) : expression;
    };
    return matchingIds(database, expression, anywhere,
                       text::words(cleaned, text::WordCase::folded), prefix, limit);
  });
}

std::vector<std::int64_t> MivoraStore::matchesAll(const std::vector<std::string>& terms,
                                                  int limit, std::stop_token stop) {
  std::vector<std::string> cleaned;
  for (const std::string& term : terms) {
    if (std::string text = withoutQuotes(term); !text.empty()) cleaned.push_back(std::move(text));
  }
  if (cleaned.size() < 2) return {};
  return reading(stop, [&](SQLiteDatabase& database) {
    std::string heads;
    for (std::size_t i = 0; i + 1 < cleaned.size(); ++i) {
      heads += phrase(cleaned[i], false) + " AND ";
    }
    const std::string last = prefixExpression(database, cleaned.back());
    const auto anywhere = [&] {
      return heads + anywhereExpression(database, cleaned.back(), last);
    };
    return matchingIds(database, heads + last, anywhere, {}, true, limit);
  });
}

// The name hits first, then the hits in the folder path, then the others, at most `limit` in
// all; within the last two, newest entry first. `expression` is asked within one column and
// `anywhere`'s expression (the same rows) in every column, made only when that look-up is
// needed. `termWords` are the words of a single term (none for several terms); `prefix` says
// the last of them may begin a longer word.
std::vector<std::int64_t> MivoraStore::matchingIds(SQLiteDatabase& database,
                                                   const std::string& expression,
                                                   const std::function<std::string()>& anywhere,
                                                   const std::vector<std::string>& termWords,
                                                   bool prefix, int limit) {
  const auto wanted = static_cast<std::size_t>(std::max(limit, 0));
  std::vector<NameHit> names;
  // After a failure the name hits read so far stand, and so do the hits the other look-ups find.
  answerFailure(kReportName, [&] {
    database.query(kNameMatches, {inColumn("name", expression), limit}, [&](const Row& row) {
      names.push_back(nameHit(row, termWords, prefix));
      return true;
    });
  });
  std::ranges::stable_sort(names, {}, &NameHit::key);
  std::vector<std::int64_t> ids;
  std::unordered_set<std::int64_t> listed;
  for (const NameHit& hit : names) {
    if (listed.insert(hit.id).second) ids.push_back(hit.id);
  }
  for (const bool inPath : {true, false}) {
    if (ids.size() >= wanted) break;
    const std::string scoped = inPath ? inColumn("path", expression) : anywhere();
    const bool read = answerFailure(
        kReportName,
        [&] {
          database.query(kMatchIds, {scoped, limit}, [&](const Row& row) {
            if (listed.insert(row.int64(0)).second) ids.push_back(row.int64(0));
            return ids.size() < wanted;
          });
          return true;
        },
        [] { return false; });
    if (!read) break;  // a stopped search stops here; the ids read so far stand
  }
  if (ids.size() > wanted) ids.resize(wanted);
  return ids;
}

std::vector<std::string> MivoraStore::vocabulary(std::string_view near, int limit,
                                                 std::stop_token stop) {
  NearWordBudget unbounded{std::numeric_limits<std::size_t>::max()};
  return vocabulary(near, limit, unbounded, std::move(stop));
}

// The index's words one edit away from the term, with its first character and a length within
// one of its own, most frequent first. Each spelling one edit away is looked up by itself, and
// the occurrences (a count over the word's whole list) are counted only to order two or more.
std::vector<std::string> MivoraStore::vocabulary(std::string_view near, int limit,
                                                 NearWordBudget& budget, std::stop_token stop) {
  const std::size_t length = text::graphemeCount(near);
  if (length < kShortestTypoTerm || limit <= 0) return {};
  std::vector<std::string> spellings = spellingsLookedUp(near, length);
  if (spellings.size() > budget.spellings) return {};
  budget.spellings -= spellings.size();
  struct Word {
    std::int64_t occurrences;
    std::string text;
  };
  std::vector<Word> found;
  // After a failure the words found so far stand.
  reading(stop, [&](SQLiteDatabase& database) {
    answerFailure(kReportName, [&] {
      // Hundreds of look-ups of a word each, within one read of the file.
      const SQLiteDatabase::ReadTransaction oneRead(database);
      for (std::string& spelling : spellings) {
        if (stop.stop_requested()) return;
        if (const auto occurrences = indexOccurrences(database, spelling, /*counted=*/false)) {
          found.push_back({*occurrences, std::move(spelling)});
        }
      }
      if (found.size() < 2) return;
      for (Word& word : found) {
        if (stop.stop_requested()) return;
        word.occurrences = indexOccurrences(database, word.text, /*counted=*/true).value_or(0);
      }
    });
  });
  std::ranges::sort(found, [](const Word& a, const Word& b) {
    return std::tie(b.occurrences, a.text) < std::tie(a.occurrences, b.text);
  });
  std::vector<std::string> words;
  for (Word& word : found) {
    if (words.size() >= static_cast<std::size_t>(limit)) break;
    words.push_back(std::move(word.text));
  }
  return words;
}

}  // namespace mivora
