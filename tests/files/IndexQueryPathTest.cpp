#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <ranges>
#include <stop_token>

#include "core/files/IndexQueryPath.h"
#include "core/model/CharactersCut.h"
#include "core/understanding/analysis/CommonWords.h"
#include "core/understanding/planning/MivoraPlanBridge.h"
#include "files/FileQueryTestSupport.h"
#include "files/PdfFixture.h"
#include "platform/FileContents.h"
#include "probe/FrontDoorPlan.h"
#include "understanding/TemporalTestSupport.h"

namespace mivora {
namespace {

using filequerytest::FixtureHome;
using filequerytest::idsOf;
using filequerytest::intentFor;
using filequerytest::kBaseInstant;
using filequerytest::scoresByTitle;
using filequerytest::titlesOf;
using storetest::at;
using Titles = std::vector<std::string>;
namespace fs = std::filesystem;

constexpr double kPlainContentOnly = 0.45 * 0.85;    // weight × (0.35 + 0.5 × coverage 1)
constexpr double kProjectContentOnly = 0.75 * 0.85;
constexpr double kDay = 86'400;

class IndexQueryPathTest : public ::testing::Test {
 protected:
  std::vector<SearchCandidate> query(const SearchIntent& intent,
                                     const IndexPolicy& policy = IndexPolicy::defaultPolicy()) {
    return IndexQueryPath(fixture_.base.store, policy).candidates(intent);
  }

  // For the tests of requests of many unknown words: a file named by each of `kNamedWords`,
  // and what `counter` grows by over one request of `words` words one letter off them.
  void indexNamedWords();
  std::uint64_t growthOverRequest(std::size_t words, const std::function<std::uint64_t()>& counter);

  FixtureHome fixture_;
};

TEST_F(IndexQueryPathTest, findsAWordByExactPrefixAndNearWordLookups) {
  fixture_.index({fixture_.file("Documents/notes.txt", "quarterly revenue figures"),
                  fixture_.file("Documents/other.txt", "unrelated words")});
  struct Case {
    const char* name;
    std::vector<std::string> keywords;
  };
  const Case cases[] = {
      {"exact word", {"revenue"}},
      {"prefix of the last term", {"reven"}},
      {"one edit away", {"revenye"}},
      {"case is ignored", {"REVENUE"}},
  };
  for (const Case& c : cases) {
    const auto found = query(intentFor(c.keywords));
    EXPECT_EQ(titlesOf(found), Titles{"notes.txt"}) << c.name;
    EXPECT_NEAR(scoresByTitle(found)["notes.txt"], kPlainContentOnly, 1e-9) << c.name;
  }
}

TEST_F(IndexQueryPathTest, contentOnlyHitsScoreByTheWeightOfWhatTheRecordIs) {
  auto plain = fixture_.file("Documents/alpha.txt", "zephyr");
  auto inProject = fixture_.file("code/app/beta.txt", "zephyr");
  inProject.record.projectRoot = fixture_.path("code/app");
  auto described = fixture_.file("Documents/gamma.txt", "zephyr");
  described.record.projectDescription = "notes";
  auto folder = fixture_.folder("Documents/delta");
  folder.text.content = "zephyr";
  auto projectFolder = fixture_.folder("code/epsilon");
  projectFolder.text.content = "zephyr";
  projectFolder.record.projectRoot = projectFolder.record.path;
  fixture_.index({plain, inProject, described, folder, projectFolder});

  auto scores = scoresByTitle(query(intentFor({"zephyr"})));
  struct Case {
    const char* title;
    double score;
  };
  const Case cases[] = {
      {"alpha.txt", kPlainContentOnly},
      {"beta.txt", kProjectContentOnly},
      {"gamma.txt", kProjectContentOnly},
      {"delta", kProjectContentOnly},
      {"epsilon", kProjectContentOnly * 1.35},
  };
  for (const Case& c : cases) EXPECT_NEAR(scores[c.title], c.score, 1e-9) << c.title;
}

TEST_F(IndexQueryPathTest, nameHitScoresAtLeastTheNameFloorAndRanksFirst) {
  fixture_.index({fixture_.file("Documents/Tetris Game.txt", ""),
                  fixture_.file("Documents/manual.txt", "how to play tetris")});
  const auto found = query(intentFor({"tetris"}));
  EXPECT_EQ(titlesOf(found), (Titles{"Tetris Game.txt", "manual.txt"}));
  EXPECT_GE(scoresByTitle(found)["Tetris Game.txt"], 0.92);
}

TEST_F(IndexQueryPathTest, keywordsFoundNowhereListTheFilteredRecordsNeverBelowOneHalf) {
  fixture_.index({fixture_.file("Documents/a.txt", "apples"),
                  fixture_.file("Documents/b.txt", "pears")});
  SearchIntent hinted = intentFor({"qqxxzz"});
  hinted.folderHint = "Documents";
  const auto found = query(hinted);
  ASSERT_EQ(found.size(), 2u);
  for (const auto& [title, score] : scoresByTitle(found)) EXPECT_GE(score, 0.5) << title;
}

TEST_F(IndexQueryPathTest, keywordsFoundNowhereWithoutAFilterKeepOnlyNamesCloseToThem) {
  fixture_.index({fixture_.file("Documents/quarterly-report.pdf"),   // scores 0.58
                  fixture_.file("Documents/aquarterlyxreport.txt"),  // scores 0.49
                  fixture_.file("Documents/notes.txt")});            // scores 0
  const auto found = query(intentFor({"qrtrly", "rprt"}));
  ASSERT_EQ(titlesOf(found), Titles{"quarterly-report.pdf"});
  EXPECT_GT(scoresByTitle(found)["quarterly-report.pdf"], 0.55);
  EXPECT_FALSE(found[0].metadataValue("contentHit"));
}

// A small home as a user keeps it, crawled: documents, PDFs made the way a PDF writer makes
// them, a folder of projects.
class CrawledHomeTest : public IndexQueryPathTest {
 protected:
  void SetUp() override {
    write("Documents/report.pdf", pdffixture::document({"Quarterly revenue summary"}));
    write("Documents/meeting-notes.txt", "agenda and budget review");
    write("Documents/Budget/summary.txt", "numbers for the year");
    write("Documents/budget-2024.txt", "spreadsheet export");
    write("Downloads/invoice-march.pdf", pdffixture::document({"Invoice total due"}));
    write("Projects/site/notes.md", "launch checklist");
    write("Projects/site/deploy.py", "print('deployed')");
    write("Projects/site/menu.js", "console.log('menu');");
    fixture_.base.crawl();
  }
  void write(const std::string& relative, const std::string& content) {
    indexertest::writeFile(fixture_.path(relative), content);
  }
};

SearchIntent typed(std::string rawQuery, std::vector<std::string> keywords,
                   std::optional<ResourceType> resource = std::nullopt) {
  SearchIntent intent = intentFor(std::move(keywords), resource);
  intent.rawQuery = std::move(rawQuery);
  return intent;
}

TEST_F(CrawledHomeTest, wordsFoundNowhereAnswerNothingUnlessATimeOrFolderChoseTheRecords) {
  SearchIntent inDocuments = typed("qqq in documents", {"qqq"});
  inDocuments.folderHint = "Documents";
  SearchIntent today = typed("qqq today", {"qqq"});
  today.timeRange = DateInterval{Date::clock::now() - std::chrono::hours(1),
                                 Date::clock::now() + std::chrono::hours(1)};
  struct Case {
    const char* name;
    SearchIntent intent;
    Titles expected;  // sorted
  };
  const Case cases[] = {
      {"letters found nowhere", typed("qqqzzzvvv", {"qqqzzzvvv"}), {}},
      {"two words found nowhere", typed("xylophone quartz", {"xylophone", "quartz"}), {}},
      {"symbols understood as no words", typed("%%%", {}), {}},
      {"question marks", typed("???", {}), {}},
      {"symbols kept as a word", typed("%%%", {"%%%"}), {}},
      {"a kind never stands in for the words",
       typed("pdf qqq", {"qqq"}, ResourceType::file(FileCategory::pdf)), {}},
      {"nor does the extension typed after a name",
       typed("qqq.pdf", {"qqq", "pdf"}, ResourceType::file(FileCategory::pdf)), {}},
      {"a name typed with its extension", typed("report.pdf", {"report", "pdf"},
                                                ResourceType::file(FileCategory::pdf)),
       {"report.pdf"}},
      {"nor does a code kind", typed("qqq code", {"qqq"}, ResourceType::file(FileCategory::code)),
       {}},
      {"a language beside a code kind chooses its files",
       typed("python scripts", {"python"}, ResourceType::file(FileCategory::code)), {"deploy.py"}},
      {"a folder chose the records", inDocuments,
       {"Budget", "budget-2024.txt", "meeting-notes.txt", "report.pdf", "summary.txt"}},
  };
  for (const Case& c : cases) {
    auto titles = titlesOf(query(c.intent));
    std::ranges::sort(titles);
    EXPECT_EQ(titles, c.expected) << c.name;
  }
  const auto listed = query(today);
  EXPECT_GE(listed.size(), 6u) << "a time range chose the records";
  for (const auto& candidate : listed) EXPECT_FALSE(candidate.metadataValue("contentHit"));
}

TEST_F(CrawledHomeTest, onlyAWordFoundInTheTextIsAContentHit) {
  const auto found = query(intentFor({"budget"}));
  std::map<std::string, bool> contentHit;
  for (const auto& candidate : found) {
    contentHit[candidate.title()] = candidate.metadataValue("contentHit") == "true";
  }
  EXPECT_EQ(contentHit, (std::map<std::string, bool>{{"meeting-notes.txt", true},
                                                     {"Budget", false},
                                                     {"budget-2024.txt", false},
                                                     {"summary.txt", false}}));
}

TEST_F(CrawledHomeTest, listingWithoutWordsOrKindHoldsFilesNewestFirst) {
  indexertest::setModified(fixture_.path("Documents/meeting-notes.txt"), kBaseInstant + 30);
  indexertest::setModified(fixture_.path("Downloads/invoice-march.pdf"), kBaseInstant + 20);
  indexertest::setModified(fixture_.path("Projects/site/notes.md"), kBaseInstant + 10);
  for (const char* file : {"Documents/report.pdf", "Documents/Budget/summary.txt",
                           "Documents/budget-2024.txt", "Projects/site/deploy.py",
                           "Projects/site/menu.js"}) {
    indexertest::setModified(fixture_.path(file), kBaseInstant);
  }
  fixture_.base.crawl();
  SearchIntent recent = typed("recent files", {}, ResourceType::file());
  recent.newestFirst = true;
  const auto found = query(recent);
  ASSERT_EQ(found.size(), 8u);
  for (const auto& candidate : found) EXPECT_EQ(candidate.metadataValue("isDir"), "false");
  const Titles titles = titlesOf(found);
  EXPECT_EQ(Titles(titles.begin(), titles.begin() + 3),
            (Titles{"meeting-notes.txt", "invoice-march.pdf", "notes.md"}));
  const auto folders = query(typed("folders", {}, ResourceType::file(FileCategory::folder)));
  EXPECT_EQ(folders.size(), 5u) << "a request for folders still lists them";
  for (const auto& candidate : folders) EXPECT_EQ(candidate.metadataValue("isDir"), "true");
}

// Office files of both families beside plain texts and a PDF, crawled; requests are planned
// from their text as the launcher plans them.
class OfficeFilesHomeTest : public IndexQueryPathTest {
 protected:
  void SetUp() override {
    CommonWords::setShared(CommonWords::load(testing_support::shippedBundle()));
    const auto letter =
        fileContents(fs::path(MIVORA_TEST_FIXTURES) / "store/extraction/kickoff.docx");
    ASSERT_TRUE(letter);
    write("Documents/letter.docx", *letter);
    write("Documents/report.pdf", pdffixture::document({"Quarterly report"}));
    for (const char* name : {"minutes.odt", "budget.ods", "budget.xlsx", "deck.pptx",
                             "todo.txt", "word-list.txt", "notes.txt"}) {
      write(std::string("Documents/") + name, "");
    }
    fixture_.base.crawl();
  }
  void TearDown() override { CommonWords::setShared(std::nullopt); }

  void write(const std::string& relative, const std::string& content) {
    indexertest::writeFile(fixture_.path(relative), content);
  }

  Titles listed(const std::string& typed) {
    const std::string fixtures = MIVORA_TEST_FIXTURES;
    const MivoraPlan plan =
        probe::planThroughFrontDoor(typed, {{"--apps", fixtures + "/understanding/router-apps.json"},
                                            {"--people", fixtures + "/understanding/router-people.json"}})
            .plan;
    Titles titles = titlesOf(query(searchIntent(plan)));
    std::ranges::sort(titles);
    return titles;
  }
};

TEST_F(OfficeFilesHomeTest, aNamedFormatListsOnlyItsFilesAndAKindEveryFileOfIt) {
  struct Case {
    const char* typed;
    Titles expected;  // sorted
  };
  const Case cases[] = {
      {"word documents", {"letter.docx", "minutes.odt"}},
      {"docx", {"letter.docx"}},
      {"spreadsheets", {"budget.ods", "budget.xlsx"}},
      {"xlsx", {"budget.xlsx"}},
      {"budget xlsx", {"budget.xlsx"}},
      {"budget spreadsheets", {"budget.ods", "budget.xlsx"}},
      {"slides", {"deck.pptx"}},
      {"documents",
       {"budget.ods", "budget.xlsx", "deck.pptx", "letter.docx", "minutes.odt", "notes.txt",
        "report.pdf", "todo.txt", "word-list.txt"}},
  };
  for (const Case& c : cases) EXPECT_EQ(listed(c.typed), c.expected) << c.typed;
}

TEST_F(IndexQueryPathTest, requestWithoutKeywordsListsTheCategoryNewestFirstAtNineTenths) {
  fixture_.index({fixture_.file("Documents/old.pdf", "", kBaseInstant),
                  fixture_.file("Documents/new.pdf", "", kBaseInstant + 10),
                  fixture_.file("Documents/notes.txt", "", kBaseInstant + 20)});
  const auto found = query(intentFor({}, ResourceType::file(FileCategory::pdf)));
  EXPECT_EQ(titlesOf(found), (Titles{"new.pdf", "old.pdf"}));
  for (const auto& [title, score] : scoresByTitle(found)) EXPECT_EQ(score, 0.9) << title;
}

TEST_F(IndexQueryPathTest, aPhotoLibraryNewerThanEveryScreenshotLeavesTheScreenshotsListed) {
  std::vector<IndexEntry> entries = {
      fixture_.file("Pictures/Screenshot from 2023-11-14 10-00-00.png", "", kBaseInstant)};
  for (int photo = 0; photo <= IndexQueryPath::kListingLimit; ++photo) {
    entries.push_back(storetest::entry(fixture_.path("Pictures/IMG_" + std::to_string(photo) + ".jpg"),
                                       "", storetest::at(kBaseInstant + 10 + photo)));
  }
  fixture_.index(entries);
  const auto found = query(intentFor({}, ResourceType::file(FileCategory::screenshot)));
  EXPECT_EQ(titlesOf(found), (Titles{"Screenshot from 2023-11-14 10-00-00.png"}));
}

TEST_F(IndexQueryPathTest, projectRequestAnswersWithTheProjectFolderOnce) {
  const std::string root = fixture_.path("code/tetris");
  auto rootRow = fixture_.folder("code/tetris");
  rootRow.record.projectRoot = root;
  rootRow.record.projectDescription = "Falling blocks";
  auto main = fixture_.file("code/tetris/src/main.cpp", "gravity", kBaseInstant + 20);
  main.record.projectRoot = root;
  auto board = fixture_.file("code/tetris/src/board.cpp", "gravity", kBaseInstant + 10);
  board.record.projectRoot = root;
  fixture_.index({rootRow, main, board, fixture_.file("Documents/loose.txt", "gravity")});
  const SearchIntent projects = intentFor({"gravity"}, ResourceType::file(FileCategory::project));

  const auto found = query(projects);
  ASSERT_EQ(idsOf(found), std::vector<std::string>{root});
  EXPECT_EQ(found[0].title(), "tetris");
  EXPECT_EQ(found[0].subtitle(), "Project \u00B7 matched main.cpp");
  EXPECT_EQ(found[0].metadataValue("matchedItem"), "main.cpp");
  EXPECT_EQ(found[0].metadataValue("description"), "Falling blocks");
  EXPECT_EQ(found[0].metadataValue("isDir"), "true");

  const auto byName = query(intentFor({"tetris"}, ResourceType::file(FileCategory::project)));
  ASSERT_EQ(idsOf(byName), std::vector<std::string>{root});
  EXPECT_EQ(byName[0].subtitle(), "Project \u00B7 " + fixture_.path("code"));
  EXPECT_FALSE(byName[0].metadataValue("matchedItem"));
}

TEST_F(IndexQueryPathTest, longRangeWithoutHitsIsRetriedWithTheYearAsKeyword) {
  fixture_.index({fixture_.file("Pictures-2019/photos 2019 trip.jpg", "", kBaseInstant)});
  const auto within = [](double startSeconds, double days) {
    return DateInterval{at(startSeconds), at(startSeconds + days * kDay)};
  };
  constexpr double k2019 = 1'546'300'800;  // 1 January 2019
  struct Case {
    const char* name;
    DateInterval range;
    std::string rawQuery;
    std::size_t expected;
  };
  const Case cases[] = {
      {"a year named in the query", within(k2019, 365), "photos 2019", 1},
      {"a range under 300 days", within(k2019, 299), "photos 2019", 0},
      {"no year in the query", within(k2019, 365), "photos last year", 0},
  };
  for (const Case& c : cases) {
    SearchIntent intent = intentFor({"photos"});
    intent.timeRange = c.range;
    intent.rawQuery = c.rawQuery;
    EXPECT_EQ(query(intent).size(), c.expected) << c.name;
  }
}

TEST(IndexQueryPathYearRetry, addsEachYearOnceAndDropsTheRange) {
  SearchIntent intent = intentFor({"photos", "2020"});
  intent.timeRange = DateInterval{at(0), at(400 * 86'400.0)};
  intent.rawQuery = "photos 2019 2020 1899 2101 20190 2019";
  const auto retry = IndexQueryPath::yearRetryIntent(intent);
  ASSERT_TRUE(retry);
  EXPECT_FALSE(retry->timeRange);
  EXPECT_EQ(retry->keywords, (std::vector<std::string>{"photos", "2020", "2019"}));
}

TEST_F(IndexQueryPathTest, filesGoneFromDiskAreNeverReturnedNorCountedAndLimitsDependOnNarrowing) {
  std::vector<IndexEntry> rows;
  for (int i = 0; i < 130; ++i) {
    rows.push_back(fixture_.file("Documents/memo-" + std::to_string(i) + ".txt", "budget",
                                 kBaseInstant + i));
  }
  fixture_.index(rows);
  for (int i = 125; i < 130; ++i) {
    std::filesystem::remove(fixture_.path("Documents/memo-" + std::to_string(i) + ".txt"));
  }
  SearchIntent hinted = intentFor({"budget"});
  hinted.folderHint = "Documents";
  SearchIntent ranged = intentFor({"budget"});
  ranged.timeRange = DateInterval{at(kBaseInstant - kDay), at(kBaseInstant + kDay)};
  struct Case {
    const char* name;
    SearchIntent intent;
    std::size_t expected;
  };
  const Case cases[] = {
      {"plain request", intentFor({"budget"}), 80},
      {"folder hint", hinted, 120},
      {"time range", ranged, 120},
  };
  for (const Case& c : cases) {
    const auto found = query(c.intent);
    EXPECT_EQ(found.size(), c.expected) << c.name;
    EXPECT_EQ(found.front().title(), "memo-124.txt") << c.name << ": newest still on disk first";
  }
}

// A listing without words is read only until enough of it would be shown; what it shows is
// what reading it whole shows: the newest still on disk, and an entry without a modification
// date placed by its creation date although the listing hands it over last.
TEST_F(IndexQueryPathTest, wordlessListingShowsTheNewestOnDiskAndAnUndatedEntryByItsBirth) {
  std::vector<IndexEntry> rows;
  for (int i = 0; i < 130; ++i) {
    rows.push_back(fixture_.file("Documents/memo-" + std::to_string(i) + ".txt", "",
                                 kBaseInstant + i));
  }
  fixture_.index(rows);
  for (int i = 120; i < 130; ++i) {
    std::filesystem::remove(fixture_.path("Documents/memo-" + std::to_string(i) + ".txt"));
  }
  const auto dated = titlesOf(query(intentFor({})));
  ASSERT_EQ(dated.size(), 80U);
  EXPECT_EQ(dated.front(), "memo-119.txt");
  EXPECT_EQ(dated.back(), "memo-40.txt");

  IndexEntry undated = fixture_.file("Documents/undated.txt");
  undated.record.modified.reset();
  undated.record.created = at(kBaseInstant + 64.5);
  fixture_.index({undated});
  const auto withUndated = titlesOf(query(intentFor({})));
  ASSERT_EQ(withUndated.size(), 80U);
  EXPECT_EQ(withUndated.front(), "memo-119.txt");
  EXPECT_EQ(withUndated[54], "memo-65.txt");
  EXPECT_EQ(withUndated[55], "undated.txt");
  EXPECT_EQ(withUndated[56], "memo-64.txt");
  EXPECT_EQ(withUndated.back(), "memo-41.txt");
}

TEST_F(IndexQueryPathTest, folderHintMatchesAWholePathComponentIgnoringCase) {
  fixture_.index({fixture_.file("Projects/x.txt", "kiwi"), fixture_.file("projects/y.txt", "kiwi"),
                  fixture_.file("MyProjects/z.txt", "kiwi")});
  SearchIntent intent = intentFor({"kiwi"});
  intent.folderHint = "Projects";
  auto titles = titlesOf(query(intent));
  std::ranges::sort(titles);
  EXPECT_EQ(titles, (Titles{"x.txt", "y.txt"}));
}

TEST_F(IndexQueryPathTest, pathsThePolicyNowExcludesAreNotReturned) {
  fixture_.index({fixture_.file("Documents/private/diary.txt", "mango"),
                  fixture_.file("Documents/public.txt", "mango")});
  const IndexPolicy policy({fixture_.path("Documents/private")}, {}, {});
  EXPECT_EQ(titlesOf(query(intentFor({"mango"}), policy)), Titles{"public.txt"});
}

// Each folder's canonical form is resolved once per search; a path through a link, or a link
// itself, still answers by where it leads.
TEST_F(IndexQueryPathTest, aPathLeadingIntoAnExcludedFolderOrNowhereIsNotReturned) {
  std::vector<IndexEntry> entries = {fixture_.file("Documents/private/diary.txt", "mango"),
                                     fixture_.file("Documents/private/notes.txt", "mango"),
                                     fixture_.file("Documents/public.txt", "mango"),
                                     fixture_.file("Documents/gone.txt", "mango")};
  fs::create_directory_symlink(fixture_.path("Documents/private"), fixture_.path("Linked"));
  fs::create_symlink(fixture_.path("Documents/private/notes.txt"),
                     fixture_.path("Documents/shortcut.txt"));
  fs::create_symlink(fixture_.path("Documents/gone.txt"), fixture_.path("Documents/dangling.txt"));
  fs::remove(fixture_.path("Documents/gone.txt"));
  for (const char* linked : {"Linked/diary.txt", "Documents/shortcut.txt", "Documents/dangling.txt"}) {
    entries.push_back(storetest::entry(fixture_.path(linked), "mango", at(kBaseInstant)));
  }
  fixture_.index(entries);
  const IndexPolicy policy({fixture_.path("Documents/private")}, {}, {});
  EXPECT_EQ(titlesOf(query(intentFor({"mango"}), policy)), Titles{"public.txt"});
  // Without the exclusion, what the links lead to is shown, and the dangling link is not.
  auto titles = titlesOf(query(intentFor({"mango"})));
  std::ranges::sort(titles);
  EXPECT_EQ(titles, (Titles{"diary.txt", "diary.txt", "notes.txt", "public.txt", "shortcut.txt"}));
}

// Files named by four-letter words, and a request of many different words each one letter off
// one of them: none is found by itself or as a prefix, so each asks for its near words.
const std::vector<std::string> kNamedWords = {"lake", "moon", "fern", "gold", "harp",
                                              "iris", "jade", "kite", "lamp", "mint",
                                              "nest", "opal", "pear", "reed", "sage",
                                              "tide", "vine", "wolf", "yarn", "dune"};

std::vector<std::string> nearMissWords(std::size_t count) {
  std::vector<std::string> words;
  for (const std::size_t position : {3, 2, 1}) {
    for (const char letter : std::string_view("qxzjvkw")) {
      for (const std::string& named : kNamedWords) {
        std::string word = named;
        word[position] = letter;
        if (words.size() < count && std::ranges::find(kNamedWords, word) == kNamedWords.end() &&
            std::ranges::find(words, word) == words.end()) {
          words.push_back(word);
        }
      }
    }
  }
  return words;
}

// About the 2,000 characters a search reads, and a quarter of that.
constexpr std::size_t kManyWords = 400;
constexpr std::size_t kFewerWords = 100;

void IndexQueryPathTest::indexNamedWords() {
  std::vector<IndexEntry> files;
  for (const std::string& word : kNamedWords) {
    files.push_back(fixture_.file("Documents/" + word + ".txt"));
  }
  fixture_.index(files);
}

std::uint64_t IndexQueryPathTest::growthOverRequest(std::size_t words,
                                                    const std::function<std::uint64_t()>& counter) {
  const std::uint64_t before = counter();
  const Titles found = titlesOf(query(intentFor(nearMissWords(words))));
  // The first words are still widened: the file the first is one letter off is found.
  EXPECT_NE(std::ranges::find(found, kNamedWords.front() + ".txt"), found.end()) << words;
  return counter() - before;
}

TEST_F(IndexQueryPathTest, manyUnknownWordsCostABoundedNumberOfIndexLookups) {
  indexNamedWords();
  // Each word's own look-ups, exact and as a prefix, are about ten statements.
  constexpr std::uint64_t kStatementsPerWord = 12;
  const auto statements = [&] { return fixture_.store().statementsRead(); };
  const std::uint64_t many = growthOverRequest(kManyWords, statements);
  const std::uint64_t fewer = growthOverRequest(kFewerWords, statements);
  ASSERT_EQ(nearMissWords(kManyWords).size(), kManyWords);
  // Three hundred more words cost their own look-ups, not their near words'.
  EXPECT_LE(many - fewer, (kManyWords - kFewerWords) * kStatementsPerWord)
      << many << " statements for " << kManyWords << " words, " << fewer << " for "
      << kFewerWords;
  EXPECT_LE(many, IndexQueryPath::kNearSpellingsPerRequest + kManyWords * kStatementsPerWord);
}

// Each loaded record's name is matched against each word of the request: every word and every
// name is made ready for matching once, so three hundred more words cost their own characters,
// not theirs times the names'.
TEST_F(IndexQueryPathTest, manyUnknownWordsAndTheNamesTheyAreMatchedAgainstAreEachPreparedOnce) {
  indexNamedWords();
  const std::uint64_t many = growthOverRequest(kManyWords, bytesCutIntoCharacters);
  const std::uint64_t fewer = growthOverRequest(kFewerWords, bytesCutIntoCharacters);
  std::size_t addedBytes = 0;
  for (const std::string& word : nearMissWords(kManyWords) | std::views::drop(kFewerWords)) {
    addedBytes += word.size();
  }
  // A word is cut into characters as given, as its letters and numbers, and word by word.
  constexpr std::uint64_t kCutsPerWord = 3;
  EXPECT_LE(many - fewer, kCutsPerWord * addedBytes)
      << many << " bytes cut for " << kManyWords << " words, " << fewer << " for " << kFewerWords;
}

TEST_F(IndexQueryPathTest, aFewMisspeltWordsAreEachWidenedByTheirNearWords) {
  fixture_.index({fixture_.file("Documents/harbour-lease-renewal.txt"),
                  fixture_.file("Documents/quarterly-figures.txt", "revenue and margins"),
                  fixture_.file("Documents/proposal-draft.md"),
                  fixture_.file("Documents/garden-notes.txt", "tomatoes, basil and a fig tree"),
                  fixture_.file("Documents/kite.txt")});
  struct Case {
    std::vector<std::string> keywords;
    Titles titles;
  };
  const Case cases[] = {
      {{"kitr"}, {"kite.txt"}},
      {{"harbuor"}, {"harbour-lease-renewal.txt"}},
      {{"quartrly", "revenye"}, {"quarterly-figures.txt"}},
      {{"proposl", "drafr"}, {"proposal-draft.md"}},
      {{"harbuor", "leese", "renewl"}, {"harbour-lease-renewal.txt"}},
      {{"gardne", "tomatos", "basli"}, {"garden-notes.txt"}},
      {{"harbuor", "kitr", "quartrly", "proposl", "gardne", "tomatos", "revenye", "basli"},
       {"garden-notes.txt", "quarterly-figures.txt", "harbour-lease-renewal.txt",
        "proposal-draft.md", "kite.txt"}},
  };
  for (const Case& c : cases) {
    const std::string request = testing::PrintToString(c.keywords);
    EXPECT_EQ(titlesOf(query(intentFor(c.keywords))), c.titles) << request;
  }
}

TEST_F(IndexQueryPathTest, cancelledQueryReturnsNothing) {
  fixture_.index({fixture_.file("Documents/plan.txt", "launch")});
  std::stop_source stop;
  stop.request_stop();
  const IndexQueryPath path(fixture_.base.store, IndexPolicy::defaultPolicy());
  EXPECT_TRUE(path.candidates(intentFor({"launch"}), stop.get_token()).empty());
  EXPECT_TRUE(path.indexedCandidates(intentFor({}), stop.get_token()).empty());
  EXPECT_EQ(path.candidates(intentFor({"launch"})).size(), 1u);
}

TEST_F(IndexQueryPathTest, answersFromWhatTheIndexerCrawled) {
  indexertest::writeFile(fixture_.path("Documents/plan.md"), "launch checklist for friday");
  indexertest::writeFile(fixture_.path("Documents/other.md"), "nothing to see");
  fixture_.base.crawl();
  EXPECT_EQ(titlesOf(query(intentFor({"checklist"}))), Titles{"plan.md"});
  EXPECT_EQ(titlesOf(query(intentFor({"plan"}))), Titles{"plan.md"});
}

}  // namespace
}  // namespace mivora
