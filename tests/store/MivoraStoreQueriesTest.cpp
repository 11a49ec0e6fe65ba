#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <string>
#include <stop_token>

#include "core/model/FuzzyMatcher.h"
#include "core/store/MivoraStore.h"
#include "core/store/NearSpellings.h"
#include "store/StoreTestSupport.h"

namespace mivora {
namespace {

using storetest::at;
using storetest::entry;
using storetest::folderEntry;
using storetest::freshFolder;
using storetest::pathsOf;
using Paths = std::vector<std::string>;

// A term typed as a prefix and the paths of the rows it must find, in path order.
struct TermCase {
  const char* name;
  std::string term;
  Paths expected;
};

Paths sorted(Paths paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(MivoraStoreMatches, prefixFlagMakesTheTermAPrefix) {
  MivoraStore store(std::nullopt);
  store.upsert({entry("/docs/march.pdf", "invoices for march")}, 1);
  EXPECT_EQ(pathsOf(store, store.matches("invoi", true, 10)), Paths{"/docs/march.pdf"});
  EXPECT_TRUE(store.matches("invoi", false, 10).empty());
  EXPECT_TRUE(store.matches("\"\"\"", true, 10).empty());
}

TEST(MivoraStoreMatches, queryTextIsAlwaysAPhraseNeverSyntax) {
  MivoraStore store(std::nullopt);
  store.upsert({entry("/t/alpha.txt", "beta gamma"), entry("/t/beta.txt", "alpha or beta"),
                entry("/t/c.txt", "name beta")},
               1);
  struct Case {
    const char* name;
    std::string term;
    bool prefix;
    Paths expected;
  };
  const std::vector<Case> cases = {
      {"quotes cannot close the phrase", "alpha\" OR \"beta", false, {"/t/beta.txt"}},
      {"a colon is no column filter", "name:beta", false, {"/t/c.txt"}},
      {"a star inside joins two words", "beta*gamma", false, {"/t/alpha.txt"}},
      {"operator words are plain words", "OR beta", false, {"/t/beta.txt"}},
      {"carets and parentheses separate words", "^(alpha)", false, {"/t/alpha.txt", "/t/beta.txt"}},
      {"punctuation alone finds nothing", "*:-(", true, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sorted(pathsOf(store, store.matches(c.term, c.prefix, 10))), c.expected) << c.name;
  }
  EXPECT_EQ(pathsOf(store, store.matchesAll({"name:\"", "be*ta\""}, 10)), Paths{})
      << "hostile terms in AND";
}

TEST(MivoraStoreMatches, matchesAllNeedsEveryTermAndOnlyTheLastIsAPrefix) {
  MivoraStore store(std::nullopt);
  store.upsert({entry("/m/a.txt", "tax report"), entry("/m/b.txt", "taxes report")}, 1);
  EXPECT_EQ(pathsOf(store, store.matchesAll({"tax", "rep"}, 10)), Paths{"/m/a.txt"});
  EXPECT_TRUE(store.matchesAll({"tax"}, 10).empty());
  EXPECT_TRUE(store.matchesAll({"tax", "\"\""}, 10).empty());
}

TEST(MivoraStoreMatches, nameHitRanksAboveContentHit) {
  MivoraStore store(std::nullopt);
  store.upsert({entry("/r/notes.txt", "budget"), entry("/r/budget.txt", "nothing here")}, 1);
  EXPECT_EQ(pathsOf(store, store.matches("budget", false, 10)),
            (Paths{"/r/budget.txt", "/r/notes.txt"}));
}

TEST(MivoraStoreMatches, prefixListsWholeWordNamesThenLongerWordsThenFoldersThenOtherHits) {
  MivoraStore store(std::nullopt);
  store.upsert({entry("/p/notes.txt", "the license text"), entry("/p/licenses-2024.txt"),
                entry("/p/my-license.md", "license"), entry("/license/readme.txt"),
                entry("/p/LICENSE"), entry("/p/licensed.txt")},
               1);
  EXPECT_EQ(pathsOf(store, store.matches("license", true, 10)),
            (Paths{"/p/LICENSE", "/p/my-license.md", "/p/licensed.txt", "/p/licenses-2024.txt",
                   "/license/readme.txt", "/p/notes.txt"}));
  EXPECT_EQ(pathsOf(store, store.matches("license", false, 10)),
            (Paths{"/p/LICENSE", "/p/my-license.md", "/license/readme.txt", "/p/notes.txt"}));
  EXPECT_EQ(store.matches("license", true, 3).size(), 3u) << "the limit counts every hit";
}

// A one-character last word is looked up through its two-character prefixes: every word it
// begins must still be found, whatever its second character.
TEST(MivoraStoreMatches, aOneCharacterLastWordFindsEveryWordItBegins) {
  MivoraStore store(std::nullopt);
  store.upsert({entry("/w/p.txt"), entry("/w/paris.txt"), entry("/w/p9.txt"),
                entry("/w/p\u00f8l.txt"), entry("/w/p\u2081.txt"), entry("/w/notes-plan.txt"),
                entry("/w/q.txt"), entry("/w/ap.txt"), entry("/w/notes.txt", "see page 4")},
               1);
  const Paths allP = {"/w/notes-plan.txt", "/w/notes.txt", "/w/p.txt", "/w/p9.txt",
                      "/w/paris.txt", "/w/p\u00f8l.txt", "/w/p\u2081.txt"};
  const std::vector<TermCase> cases = {
      {"the letter alone, any second character", "p", allP},
      {"in capitals", "P", allP},
      {"after other words", "notes p", {"/w/notes-plan.txt"}},
      {"after a separator", "notes-p", {"/w/notes-plan.txt"}},
      {"a digit", "4", {"/w/notes.txt"}},
      {"two characters read as before", "ap", {"/w/ap.txt"}},
  };
  for (const TermCase& c : cases) {
    EXPECT_EQ(sorted(pathsOf(store, store.matches(c.term, true, 10))), c.expected) << c.name;
  }
  EXPECT_EQ(sorted(pathsOf(store, store.matchesAll({"notes", "p"}, 10))),
            (Paths{"/w/notes-plan.txt", "/w/notes.txt"}));
  EXPECT_EQ(store.matches("p", true, 2).size(), 2u) << "the limit still counts every hit";
}

// A last word of four or more letters is looked up in every column through the index's words
// that begin it, while they are few: the rows must be those of the prefix itself, with phrases,
// capitals, words beyond ASCII, and words too many to list.
TEST(MivoraStoreMatches, aLongerLastWordFindsTheRowsOfItsPrefix) {
  MivoraStore store(freshFolder() / "index.sqlite");
  std::vector<IndexEntry> entries = {
      entry("/c/return.txt", "return value"),   entry("/c/returned.md", "it returned"),
      entry("/c/notes.txt", "notes return home"), entry("/c/other.txt", "return notes"),
      entry("/c/retu\u00df.txt"),                 entry("/c/ret.txt", "retu"),
      entry("/c/retired.txt", "retire"),          entry("/c/jp.txt", "retu\u65e5\u672c words"),
      entry("/c/accent.txt", "r\u00e9tuner"),      entry("/d/report-2024-final.txt"),
      entry("/d/x.txt", "20245"),                 entry("/d/y.txt", "1202"),
  };
  Paths quarry;
  Paths vintage;
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    entries.push_back(entry("/q/file-" + n + ".txt", "quarry" + n));
    quarry.push_back("/q/file-" + n + ".txt");
    if (i < 40) {
      entries.push_back(entry("/v/file-" + n + ".txt", "vintage" + n + " vintage"));
      vintage.push_back("/v/file-" + n + ".txt");
    }
  }
  store.upsert(entries, 1);
  const Paths retu = sorted({"/c/accent.txt", "/c/jp.txt", "/c/notes.txt", "/c/other.txt",
                             "/c/ret.txt", "/c/retu\u00df.txt", "/c/return.txt", "/c/returned.md"});
  const std::vector<TermCase> cases = {
      {"every word it begins, beyond ASCII too", "retu", retu},
      {"in capitals", "RETUR", {"/c/notes.txt", "/c/other.txt", "/c/return.txt", "/c/returned.md"}},
      {"a phrase keeps its order", "notes retu", {"/c/notes.txt"}},
      {"after a separator", "notes-return", {"/c/notes.txt"}},
      {"typed beyond ASCII", "r\u00e9tu", retu},
      {"a last word beyond ASCII", "retu\u00df", {"/c/retu\u00df.txt"}},
      {"digits", "2024", {"/d/report-2024-final.txt", "/d/x.txt"}},
      {"a shorter prefix, as before", "202",
       {"/d/report-2024-final.txt", "/d/x.txt", "/q/file-202.txt"}},
      {"no word under it", "retz", {}},
      {"more words than are listed", "quarr", sorted(quarry)},
      {"many rows of few words", "vint", sorted(vintage)},
  };
  for (const TermCase& c : cases) {
    EXPECT_EQ(sorted(pathsOf(store, store.matches(c.term, true, 500))), c.expected) << c.name;
  }
  EXPECT_EQ(sorted(pathsOf(store, store.matchesAll({"notes", "retu"}, 10))),
            (Paths{"/c/notes.txt", "/c/other.txt"}));
  EXPECT_EQ(pathsOf(store, store.matchesAll({"value", "retu"}, 10)), Paths{"/c/return.txt"});
  EXPECT_EQ(pathsOf(store, store.matchesAll({"value", "retz"}, 10)), Paths{});
  for (const std::string term : {"quarr", "vint"}) {
    const auto all = store.matches(term, true, 500);
    EXPECT_EQ(store.matches(term, true, 5), std::vector(all.begin(), all.begin() + 5))
        << term << ": the newest rows within the limit";
  }
}

// Read on the file's own read connection, which a stop request interrupts mid-statement.
TEST(MivoraStoreMatches, aStoppedSearchEndsEarlyAndTheNextOneRunsWhole) {
  MivoraStore store(freshFolder() / "index.sqlite");
  std::vector<IndexEntry> entries;
  for (int i = 0; i < 3000; ++i) {
    entries.push_back(entry("/many/report-" + std::to_string(i) + ".txt", "quarterly report"));
  }
  store.upsert(entries, 1);
  std::stop_source replaced;
  replaced.request_stop();
  const auto all = store.matches("report", true, 3000);
  ASSERT_EQ(all.size(), 3000u);
  EXPECT_LT(store.matches("report", true, 3000, replaced.get_token()).size(), 3000u);
  EXPECT_LT(store.records(all, replaced.get_token()).size(), 3000u);
  EXPECT_EQ(store.records(all).size(), 3000u);
}

TEST(MivoraStoreVocabulary, findsIndexedWordsOneEditAwayMostFrequentFirst) {
  MivoraStore store(std::nullopt);
  store.upsert({entry("/v/1", "invoke invoke invoke invoice invoice invoices"),
                entry("/v/2", "report rebut depot reports")},
               1);
  struct Case {
    const char* name;
    std::string term;
    int limit;
    Paths expected;
  };
  const std::vector<Case> cases = {
      {"a typo finds both neighbours, most frequent first", "invoce", 10, {"invoke", "invoice"}},
      {"the limit stops the scan early", "invoce", 1, {"invoke"}},
      {"the term itself is not offered", "invoice", 10, {"invoices"}},
      {"distance two and another first letter are left out", "repot", 10, {"report"}},
      {"three characters are too short", "inv", 10, {}},
      {"index words are case-folded, the term is not", "Invoce", 10, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(store.vocabulary(c.term, c.limit), c.expected) << c.name;
}

// Near words taken from a budget are those found without one while the term's spellings fit
// in what is left, each spelling one look-up; a term whose spellings do not fit looks up none.
TEST(MivoraStoreVocabulary, aBudgetGivesTheSameWordsWhileTheTermsSpellingsFitInIt) {
  MivoraStore store(std::nullopt);
  store.upsert({entry("/v/1", "invoke invoke invoke invoice invoice invoices"),
                entry("/v/2", "report rebut depot reports привет")},
               1);
  struct Case {
    std::string term;
    Paths expected;
  };
  const std::vector<Case> cases = {{"invoce", {"invoke", "invoice"}},
                                   {"repot", {"report"}},
                                   {"привот", {"привет"}},
                                   {"zzzz", {}}};
  constexpr std::size_t kPlenty = 1'000'000;
  for (const Case& c : cases) {
    MivoraStore::NearWordBudget budget{kPlenty};
    const std::uint64_t before = store.statementsRead();
    EXPECT_EQ(store.vocabulary(c.term, 10, budget), c.expected) << c.term;
    const std::size_t spellings = kPlenty - budget.spellings;
    // Two words or more are counted to be ordered.
    const std::size_t counted = c.expected.size() >= 2 ? c.expected.size() : 0;
    // The look-ups are one read of the file: its beginning and its end are two statements more.
    constexpr std::size_t kOneRead = 2;
    EXPECT_EQ(store.statementsRead() - before, spellings + counted + kOneRead) << c.term;
    EXPECT_EQ(store.vocabulary(c.term, 10), c.expected) << c.term;

    MivoraStore::NearWordBudget exactly{spellings};
    EXPECT_EQ(store.vocabulary(c.term, 10, exactly), c.expected) << c.term;
    EXPECT_EQ(exactly.spellings, 0u) << c.term;

    MivoraStore::NearWordBudget tooFew{spellings - 1};
    const std::uint64_t beforeShort = store.statementsRead();
    EXPECT_EQ(store.vocabulary(c.term, 10, tooFew), Paths{}) << c.term;
    EXPECT_EQ(tooFew.spellings, spellings - 1) << c.term;
    EXPECT_EQ(store.statementsRead(), beforeShort) << c.term;
  }
}

TEST(MivoraStoreVocabulary, wordsBeyondAsciiAreFoundOneEditAway) {
  MivoraStore store(std::nullopt);
  store.upsert({entry("/v/1", "привет привет приветы")}, 1);
  EXPECT_EQ(store.vocabulary("привот", 10), Paths{"привет"});
}

// A word the length of a pasted hash or token has no near words, whatever the index holds: its
// one-edit spellings alone would take memory that grows with the square of its length.
TEST(MivoraStoreVocabulary, aWordPastTheLongestNearSpelledOneHasNoNearWords) {
  const auto typoOf = [](std::string word) {
    word[word.size() / 2] = word[word.size() / 2] == 'x' ? 'y' : 'x';
    return word;
  };
  const std::string atBound = "q" + std::string(kLongestNearSpelledWord - 1, 'a');
  const std::string pastBound = atBound + "a";
  MivoraStore store(std::nullopt);
  store.upsert({entry("/v/1", atBound), entry("/v/2", pastBound)}, 1);
  struct Case {
    const char* name;
    std::string term;
    Paths expected;
  };
  const std::vector<Case> cases = {
      {"a word as long as the bound", typoOf(atBound), {atBound}},
      {"a word one byte longer", typoOf(pastBound), {}},
      {"a pasted word", std::string(100'000, 'a'), {}},
      {"a pasted word beyond ASCII", [] {
         std::string word;
         for (int i = 0; i < 50'000; ++i) word += "\u0436";
         return word;
       }(), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(store.vocabulary(c.term, 10), c.expected) << c.name;
}

TEST(NearSpellings, endAtTheLongestNearSpelledWord) {
  struct Case {
    std::size_t bytes;
    bool spelled;
  };
  for (const Case c : {Case{1, true}, Case{kLongestNearSpelledWord, true},
                       Case{kLongestNearSpelledWord + 1, false}, Case{100'000, false}}) {
    EXPECT_EQ(nearSpellings(std::string(c.bytes, 'a')).empty(), !c.spelled) << c.bytes;
  }
}

// The look-up of each spelling one edit away answers as a scan of every indexed word would:
// the words at one edit with the term's first letter and a length within one, most frequent
// first (ties alphabetically).
TEST(MivoraStoreVocabulary, agreesWithAScanOfEveryIndexedWord) {
  std::mt19937 random(7);
  const std::string letters = "abcde";
  std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
  std::uniform_int_distribution<int> length(4, 7);
  const auto randomWord = [&] {
    std::string word;
    for (int n = length(random); n > 0; --n) word += letters[letter(random)];
    return word;
  };
  std::map<std::string, int> occurrences;
  std::vector<IndexEntry> entries;
  for (int file = 0; file < 200; ++file) {
    std::string content;
    for (int n = 0; n < 6; ++n) {
      const std::string word = randomWord();
      ++occurrences[word];
      content += word + " ";
    }
    entries.push_back(entry("/v/" + std::to_string(file), content));
  }
  MivoraStore store(std::nullopt);
  store.upsert(entries, 1);
  for (int query = 0; query < 60; ++query) {
    const std::string term = randomWord();
    std::vector<std::pair<int, std::string>> scanned;
    for (const auto& [word, count] : occurrences) {
      if (word == term || word.front() != term.front()) continue;
      if (word.size() + 1 < term.size() || word.size() > term.size() + 1) continue;
      if (FuzzyMatcher::editDistance(word, term) > 1) continue;
      scanned.emplace_back(-count, word);
    }
    std::ranges::sort(scanned);
    Paths expected;
    for (const auto& [count, word] : scanned) expected.push_back(word);
    EXPECT_EQ(store.vocabulary(term, 1000), expected) << term;
  }
}

TEST(MivoraStoreRecords, manyIdsAreReadInBatchesAndUnknownIdsAreLeftOut) {
  MivoraStore store(std::nullopt);
  std::vector<IndexEntry> entries;
  for (int i = 0; i < 1001; ++i) entries.push_back(entry("/many/" + std::to_string(i)));
  store.upsert(entries, 1);
  std::vector<std::int64_t> ids;
  for (const auto& found : store.recent({.limit = 5000})) ids.push_back(found.id);
  ASSERT_EQ(ids.size(), 1001u);
  ids.push_back(-7);
  const auto records = store.records(ids);
  EXPECT_EQ(records.size(), 1001u);
  for (const auto& found : store.recent({.limit = 5000}))
    EXPECT_EQ(records.at(found.id), found.record);
  EXPECT_TRUE(store.records({}).empty());
}

class MivoraStoreRecentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IndexEntry project = folderEntry("/x/Projects", at(10));
    project.record.projectRoot = "/x/Projects";
    IndexEntry created = entry("/x/projects-old/b.txt", "", at(40));
    created.record.added = at(47);
    store.upsert({project, entry("/x/Projects/a.txt", "", at(50)), created,
                  entry("/x/myprojects.txt", "", at(30)), folderEntry("/h/docs", at(20)),
                  entry("/h/docs/report.pdf", "", at(60)), entry("/h/docs/sub/deep.PDF"),
                  entry("/h/Docs/other.pdf", "", at(70)), entry("/h/docs2/x.pdf", "", at(80)),
                  entry("/w/axb/f.txt", "", at(5))},
                 1);
  }

  Paths recent(MivoraStore::RecentQuery query) {
    Paths paths;
    for (const auto& found : store.recent(query)) paths.push_back(found.record.path);
    return paths;
  }

  MivoraStore store{std::nullopt};
};

TEST_F(MivoraStoreRecentTest, filtersCombineAndRowsComeNewestFirst) {
  struct Case {
    const char* name;
    MivoraStore::RecentQuery query;
    Paths expected;
  };
  const std::vector<Case> cases = {
      {"no filter: newest first, undated last",
       {.limit = 3},
       {"/h/docs2/x.pdf", "/h/Docs/other.pdf", "/h/docs/report.pdf"}},
      {"project folders only", {.projectsOnly = true, .limit = 10}, {"/x/Projects"}},
      {"a folder's whole name above the entry, ignoring case",
       {.pathContaining = "projects", .limit = 10},
       {"/x/Projects/a.txt"}},
      {"an underscore in the folder name is literal", {.pathContaining = "a_b", .limit = 10}, {}},
      {"strictly below a folder, case-sensitive",
       {.under = Paths{"/h/docs"}, .limit = 10},
       {"/h/docs/report.pdf", "/h/docs/sub/deep.PDF"}},
      {"below any of several folders",
       {.under = Paths{"/h/docs", "/x/Projects"}, .limit = 10},
       {"/h/docs/report.pdf", "/x/Projects/a.txt", "/h/docs/sub/deep.PDF"}},
      {"an empty extension set is no filter",
       {.extensions = std::set<std::string>{}, .limit = 1},
       {"/h/docs2/x.pdf"}},
      {"extensions compare with the lower-cased stored extension",
       {.extensions = std::set<std::string>{"pdf", "zip"}, .under = Paths{"/h/docs"}, .limit = 10},
       {"/h/docs/report.pdf", "/h/docs/sub/deep.PDF"}},
      {"folders only", {.directoriesOnly = true, .limit = 10}, {"/h/docs", "/x/Projects"}},
      {"files only",
       {.directoriesOnly = false, .under = Paths{"/x"}, .limit = 10},
       {"/x/Projects/a.txt", "/x/projects-old/b.txt", "/x/myprojects.txt"}},
      {"named with a prefix in any case, or below a folder",
       {.namedOrBelow = MivoraStore::RecentQuery::NamedOrBelow{"my", {"/h/docs"}}, .limit = 10},
       {"/h/docs/report.pdf", "/x/myprojects.txt", "/h/docs/sub/deep.PDF"}},
      {"the name prefix is literal",
       {.namedOrBelow = MivoraStore::RecentQuery::NamedOrBelow{"_y", {}}, .limit = 10},
       {}},
      {"modified, created or added within the interval",
       {.modifiedIn = DateInterval{at(45), at(65)}, .limit = 10},
       {"/h/docs/report.pdf", "/x/Projects/a.txt", "/x/projects-old/b.txt"}},
  };
  for (const Case& c : cases) EXPECT_EQ(recent(c.query), c.expected) << c.name;
}

// However a listing finds its entries (by extension, by name, by time, or newest first when a
// filter holds many entries for the rows asked for), the rows and their order are the filters'.
TEST_F(MivoraStoreRecentTest, combinedFiltersKeepNewestFirstAcrossExtensionsNamesAndDates) {
  using NamedOrBelow = MivoraStore::RecentQuery::NamedOrBelow;
  const DateInterval longRange{at(45), at(45) + std::chrono::days(40)};
  struct Case {
    const char* name;
    MivoraStore::RecentQuery query;
    Paths expected;
  };
  const std::vector<Case> cases = {
      {"several extensions interleave newest first up to the limit",
       {.extensions = std::set<std::string>{"pdf", "txt"}, .limit = 4},
       {"/h/docs2/x.pdf", "/h/Docs/other.pdf", "/h/docs/report.pdf", "/x/Projects/a.txt"}},
      {"many with the extensions for the rows asked for",
       {.extensions = std::set<std::string>{"pdf", "txt"}, .limit = 1},
       {"/h/docs2/x.pdf"}},
      {"a long time range still finds an entry added within it",
       {.modifiedIn = longRange, .limit = 10},
       {"/h/docs2/x.pdf", "/h/Docs/other.pdf", "/h/docs/report.pdf", "/x/Projects/a.txt",
        "/x/projects-old/b.txt"}},
      {"many within the time range for the rows asked for",
       {.modifiedIn = longRange, .limit = 1},
       {"/h/docs2/x.pdf"}},
      {"a short time range with an extension",
       {.extensions = std::set<std::string>{"txt"},
        .modifiedIn = DateInterval{at(45), at(65)},
        .limit = 10},
       {"/x/Projects/a.txt", "/x/projects-old/b.txt"}},
      {"a short time range with a name prefix or folder",
       {.modifiedIn = DateInterval{at(25), at(65)},
        .namedOrBelow = NamedOrBelow{"MY", {"/h/docs"}},
        .limit = 10},
       {"/h/docs/report.pdf", "/x/myprojects.txt"}},
      {"a name prefix or folder with an extension",
       {.extensions = std::set<std::string>{"pdf"},
        .namedOrBelow = NamedOrBelow{"my", {"/h/docs"}},
        .limit = 10},
       {"/h/docs/report.pdf", "/h/docs/sub/deep.PDF"}},
  };
  for (const Case& c : cases) EXPECT_EQ(recent(c.query), c.expected) << c.name;
}

// Files copied today keep their old modification dates and are born today: when they are many
// for the rows asked for but a small share of the index, a listing of today still gives the
// filters' rows, newest modification first.
TEST(MivoraStoreRecentCopiesTest, manyBornInRangeKeepTheFiltersRowsNewestModifiedFirst) {
  MivoraStore store{std::nullopt};
  const DateInterval today{at(100'000), at(186'400)};
  std::vector<IndexEntry> entries;
  for (int n = 0; n < 80; ++n) {
    IndexEntry old = entry("/h/old/" + std::to_string(n) + ".txt", "", at(1000 + n));
    old.record.created = at(500);
    entries.push_back(std::move(old));
  }
  for (int n = 0; n < 6; ++n) {
    IndexEntry copied = entry("/h/copied/" + std::to_string(n) + ".txt", "", at(2000 + 7 * n % 5));
    copied.record.created = at(100'500 + n);
    entries.push_back(std::move(copied));
  }
  IndexEntry folder = folderEntry("/h/copied", at(900));
  folder.record.created = at(100'400);
  entries.push_back(std::move(folder));
  store.upsert(entries, 1);

  const auto paths = [&](MivoraStore::RecentQuery query) {
    Paths found;
    for (const auto& listed : store.recent(query)) found.push_back(listed.record.path);
    return found;
  };
  EXPECT_EQ(paths({.directoriesOnly = true, .modifiedIn = today, .limit = 1}),
            Paths{"/h/copied"});
  EXPECT_EQ(paths({.directoriesOnly = false, .modifiedIn = today, .limit = 3}),
            (Paths{"/h/copied/2.txt", "/h/copied/4.txt", "/h/copied/1.txt"}));
  EXPECT_EQ(paths({.modifiedIn = today, .pathContaining = "copied", .limit = 2}),
            (Paths{"/h/copied/2.txt", "/h/copied/4.txt"}));
}

// A time range holding few entries for the rows asked for is read through the date indexes:
// the listing reads the entries in range, not the whole index newest first (which, when none
// of them is in range, means every entry). Its rows and their order are those of the filters,
// entries modified at the same moment in the modification-time index's order (files before
// folders, then by path).
TEST(MivoraStoreRecentDatesTest, aShortTimeRangeReadsOnlyItsEntriesInTheListingsOrder) {
  MivoraStore store{std::nullopt};
  std::vector<IndexEntry> entries;
  for (int n = 0; n < 60; ++n) entries.push_back(entry("/h/old/" + std::to_string(n) + ".txt",
                                                       "", at(1000 + n)));
  IndexEntry added = entry("/h/Downloads/added.pdf", "", at(900));
  added.record.added = at(5050);
  entries.push_back(std::move(added));
  for (const char* path : {"/h/Downloads/b.pdf", "/h/Downloads/a.txt", "/h/x/c.pdf"})
    entries.push_back(entry(path, "", at(5000)));
  entries.push_back(folderEntry("/h/Downloads", at(5000)));
  store.upsert(entries, 1);

  const DateInterval range{at(4000), at(6000)};
  const DateInterval empty{at(8000), at(9000)};
  struct Case {
    const char* name;
    MivoraStore::RecentQuery query;
    Paths expected;
  };
  const std::vector<Case> cases = {
      {"files in a range holding no entry",
       {.directoriesOnly = false, .modifiedIn = empty, .limit = 10},
       {}},
      {"same moment: files before folders, then by path; added within the range",
       {.modifiedIn = range, .limit = 10},
       {"/h/Downloads/a.txt", "/h/Downloads/b.pdf", "/h/x/c.pdf", "/h/Downloads",
        "/h/Downloads/added.pdf"}},
      {"files only, in a folder",
       {.directoriesOnly = false, .modifiedIn = range, .pathContaining = "downloads",
        .limit = 10},
       {"/h/Downloads/a.txt", "/h/Downloads/b.pdf", "/h/Downloads/added.pdf"}},
      {"with an extension, up to the limit",
       {.extensions = std::set<std::string>{"pdf"}, .modifiedIn = range, .limit = 2},
       {"/h/Downloads/b.pdf", "/h/x/c.pdf"}},
  };
  for (const Case& c : cases) {
    Paths found;
    for (const auto& listed : store.recent(c.query)) found.push_back(listed.record.path);
    EXPECT_EQ(found, c.expected) << c.name;
    for (const std::string& line : store.recentPlan(c.query)) {
      EXPECT_FALSE(line.starts_with("SCAN")) << c.name << ": " << line;
    }
  }
}

// Dated and undated entries, files and folders, several extensions, a project, and entries
// modified at the same moment.
std::vector<IndexEntry> listedEntries() {
  std::vector<IndexEntry> entries;
  for (int n = 0; n < 30; ++n) {
    entries.push_back(entry("/h/old/" + std::to_string(n) + (n % 2 ? ".txt" : ".pdf"), "",
                            at(1000 + n)));
  }
  IndexEntry project = folderEntry("/x/Projects", at(10));
  project.record.projectRoot = "/x/Projects";
  IndexEntry added = entry("/h/Downloads/added.pdf", "", at(900));
  added.record.added = at(5050);
  IndexEntry born = entry("/h/copied/born.txt", "", at(800));
  born.record.created = at(5100);
  for (const IndexEntry& made : {project, added, born, entry("/h/Downloads/b.pdf", "", at(5000)),
                           entry("/h/Downloads/a.txt", "", at(5000)), entry("/h/x/c.pdf", "", at(5000)),
                           folderEntry("/h/Downloads", at(5000)), entry("/h/docs/sub/deep.PDF"),
                           entry("/h/docs/my-notes.md", "", at(3000))}) {
    entries.push_back(made);
  }
  return entries;
}

// A first crawl builds the date, extension and name indexes only at its end; meanwhile a
// listing reads the table and gives the rows the indexes give, in the same order.
TEST(MivoraStoreRecentDeferredTest, aListingWhileAFirstCrawlDefersItsIndexesGivesTheIndexedRows) {
  using NamedOrBelow = MivoraStore::RecentQuery::NamedOrBelow;
  MivoraStore indexed{std::nullopt};
  MivoraStore deferred{std::nullopt};
  ASSERT_TRUE(deferred.deferLookupIndexes());
  indexed.upsert(listedEntries(), 1);
  deferred.upsert(listedEntries(), 1);
  const DateInterval range{at(4000), at(6000)};
  const DateInterval wide{at(0), at(6000)};
  struct Case {
    const char* name;
    MivoraStore::RecentQuery query;
  };
  const std::vector<Case> cases = {
      {"newest first, undated last", {.limit = 100}},
      {"folders only", {.directoriesOnly = true, .limit = 10}},
      {"extensions", {.extensions = std::set<std::string>{"pdf", "md"}, .limit = 5}},
      {"one extension, modified at the same moment", {.extensions = std::set<std::string>{"pdf"},
                                                      .modifiedIn = range, .limit = 10}},
      {"a short time range", {.modifiedIn = range, .limit = 10}},
      {"a wide time range, files only",
       {.directoriesOnly = false, .modifiedIn = wide, .limit = 8}},
      {"in a folder", {.modifiedIn = range, .pathContaining = "downloads", .limit = 10}},
      {"below a folder", {.under = Paths{"/h/Downloads", "/h/docs"}, .limit = 10}},
      {"a name prefix or folder", {.namedOrBelow = NamedOrBelow{"MY", {"/h/x"}}, .limit = 10}},
      {"projects", {.projectsOnly = true, .limit = 10}},
  };
  const auto paths = [](MivoraStore& store, const MivoraStore::RecentQuery& query) {
    Paths found;
    for (const auto& listed : store.recent(query)) found.push_back(listed.record.path);
    return found;
  };
  for (const Case& c : cases) {
    const Paths expected = paths(indexed, c.query);
    EXPECT_FALSE(expected.empty()) << c.name;
    EXPECT_EQ(paths(deferred, c.query), expected) << c.name;
    EXPECT_EQ(deferred.recentPlan(c.query).front(), "SCAN files") << c.name;
  }

  deferred.buildLookupIndexes();

  for (const Case& c : cases) {
    EXPECT_EQ(deferred.recentPlan(c.query), indexed.recentPlan(c.query)) << c.name;
  }
}

TEST_F(MivoraStoreRecentTest, allRecordsListsEverythingNewestFirst) {
  const auto records = store.allRecords(100);
  ASSERT_EQ(records.size(), 10u);
  EXPECT_EQ(records.front().path, "/h/docs2/x.pdf");
  EXPECT_EQ(records.back().path, "/h/docs/sub/deep.PDF");
}

TEST_F(MivoraStoreRecentTest, aVisitorIsHandedTheListingInOrderUntilItStops) {
  Paths visited;
  store.recent({.limit = 100}, [&](MivoraStore::IndexedRecord&& listed) {
    visited.push_back(listed.record.path);
    return visited.size() < 3;
  });
  const Paths whole = recent({.limit = 100});
  EXPECT_EQ(visited, Paths(whole.begin(), whole.begin() + 3));
  EXPECT_EQ(whole.back(), "/h/docs/sub/deep.PDF") << "the entry without a date comes last";
  EXPECT_TRUE(store.hasUndatedEntries());
  MivoraStore dated{std::nullopt};
  dated.upsert({entry("/x/a.txt", "", at(1))}, 1);
  EXPECT_FALSE(dated.hasUndatedEntries());
}

TEST_F(MivoraStoreRecentTest, singlePathLookUpsUseTheCanonicalPath) {
  const auto found = store.record("/h/./docs/sub/../report.pdf");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, "/h/docs/report.pdf");
  EXPECT_EQ(found->modified, at(60));
  EXPECT_EQ(store.record("/h/docs/none.pdf"), std::nullopt);
}

TEST(MivoraStoreContent, storedTextIsAbsentWhenEmptyOrMissing) {
  MivoraStore store(std::nullopt);
  store.upsert({entry("/c/full.txt", "hello there"), entry("/c/empty.txt")}, 1);
  EXPECT_EQ(store.content("/c/full.txt"), "hello there");
  EXPECT_EQ(store.content("/c/empty.txt"), std::nullopt);
  EXPECT_EQ(store.content("/c/missing.txt"), std::nullopt);
}

TEST(MivoraStoreSenders, newestMatchingFilesUpToTheLimit) {
  MivoraStore store(std::nullopt);
  std::vector<IndexEntry> entries;
  for (int i = 1; i <= 5; ++i) {
    entries.push_back(entry("/dl/ada" + std::to_string(i) + ".pdf", "", at(i)));
    entries.back().record.sender = "Ada Lovelace <ada@example.org>";
  }
  entries.push_back(entry("/dl/bob.pdf", "", at(10)));
  entries.back().record.sender = "Bob Stone <bob@example.org>";
  entries.push_back(entry("/dl/nobody.pdf", "", at(20)));
  store.upsert(entries, 1);
  const auto paths = [](const std::vector<FileRecord>& records) {
    Paths found;
    for (const FileRecord& record : records) found.push_back(record.path);
    return found;
  };
  EXPECT_EQ(paths(store.files({"ada"}, 3)),
            (Paths{"/dl/ada5.pdf", "/dl/ada4.pdf", "/dl/ada3.pdf"}));
  EXPECT_EQ(paths(store.files({"carol", "bob stone"}, 10)), Paths{"/dl/bob.pdf"});
  EXPECT_TRUE(store.files({}, 10).empty());
}

TEST(MivoraStoreSenders, limitCountsOnlyFilesTheFilterAdmits) {
  MivoraStore store(std::nullopt);
  std::vector<IndexEntry> entries;
  for (int i = 1; i <= 5; ++i) {
    entries.push_back(entry("/dl/ada" + std::to_string(i) + ".pdf", "", at(i)));
    entries.back().record.sender = "ada@example.org";
  }
  store.upsert(entries, 1);
  const auto paths = [](const std::vector<FileRecord>& records) {
    Paths found;
    for (const FileRecord& record : records) found.push_back(record.path);
    return found;
  };
  const auto odd = [](const FileRecord& record) {
    return record.path != "/dl/ada4.pdf" && record.path != "/dl/ada2.pdf";
  };
  EXPECT_EQ(paths(store.files({"ada"}, 2, odd)), (Paths{"/dl/ada5.pdf", "/dl/ada3.pdf"}));
  EXPECT_TRUE(store.files({"ada"}, 0).empty()) << "a limit of 0 returns nothing";
}

CodeChunk definition(const std::string& symbol, bool isTest) {
  return CodeChunk{.language = "swift",
                   .kind = CodeChunk::Kind::function,
                   .symbol = symbol,
                   .signature = "func " + symbol + "(text: String)",
                   .startLine = 4,
                   .endLine = 9,
                   .isTest = isTest,
                   .symbolText = symbol,
                   .identifiers = "text string tokens",
                   .body = "func " + symbol + "(text: String) { tokens }"};
}

IndexEntry sourceFile(const std::string& path, std::vector<CodeChunk> chunks) {
  IndexEntry made = entry(path);
  made.record.projectRoot = "/p";
  made.code = std::move(chunks);
  return made;
}

TEST(MivoraStoreCode, definitionsIgnoreCaseAndListNonTestChunksFirst) {
  MivoraStore store(std::nullopt);
  store.upsert({sourceFile("/p/Tests/ParserTests.swift", {definition("parse", true)}),
                sourceFile("/p/Sources/Parser.swift",
                           {definition("parse", false), definition("parser", false)})},
               1);
  const auto hits = store.codeDefinitions("Parse", 10);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].path, "/p/Sources/Parser.swift");
  EXPECT_FALSE(hits[0].isTest);
  EXPECT_EQ(hits[1].path, "/p/Tests/ParserTests.swift");
  EXPECT_TRUE(hits[1].isTest);
  EXPECT_EQ(hits[0], (CodeHit{.id = hits[0].id,
                              .path = "/p/Sources/Parser.swift",
                              .projectRoot = "/p",
                              .language = "swift",
                              .kind = CodeChunk::Kind::function,
                              .symbol = "parse",
                              .signature = "func parse(text: String)",
                              .startLine = 4,
                              .endLine = 9,
                              .isTest = false,
                              .rank = 0,
                              .body = "func parse(text: String) { tokens }"}));
}

TEST(MivoraStoreCode, matchesRankByRelevanceFilterByLanguageAndSurviveBadExpressions) {
  MivoraStore store(std::nullopt);
  CodeChunk python = definition("tokens", false);
  python.language = "python";
  store.upsert(
      {sourceFile("/p/a.swift", {definition("tokens", false)}), sourceFile("/p/b.py", {python})},
      1);
  const auto all = store.codeMatches("tokens", std::nullopt, 10);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_LT(all[0].rank, 0.0) << "bm25 is negative for a match";
  const auto swiftOnly = store.codeMatches("tokens", std::string("swift"), 10);
  ASSERT_EQ(swiftOnly.size(), 1u);
  EXPECT_EQ(swiftOnly[0].path, "/p/a.swift");
  EXPECT_TRUE(store.codeMatches("\"unclosed AND (", std::nullopt, 10).empty());
  EXPECT_EQ(store.codeChunkCount(), 2);
}

TEST(MivoraStoreCode, unknownStoredKindReadsAsBlock) {
  const auto file = freshFolder() / "mivora-index.sqlite";
  MivoraStore store(file);
  store.upsert({sourceFile("/p/a.swift", {definition("parse", false)})}, 1);
  SQLiteDatabase(file.string()).execute("UPDATE code_chunks SET kind = 'lambda'");
  const auto hits = store.codeDefinitions("parse", 10);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].kind, CodeChunk::Kind::block);
}

}  // namespace
}  // namespace mivora
